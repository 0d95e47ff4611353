#include "server/core/packages/pkg_values.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_VALUES", false};

const PackageRoutine kDelDocList =
    kPackage.Function("DEL_DOC_LIST", kFloat,
                      {CallerObject("DOC_LIST", "T_NUMBER_LIST"), Out("ERR_MSG", kString),
                       In("CHECK_PERMISSIONS", kBoolean), In("STACK_FUNCTION", kBoolean)});
const PackageRoutine kDocfGetRefs = kPackage.ObjectFunction(
    "DOCF_GET_REFS", "T_DOCF_REF_QUERIES",
    {In("DOCUMENT_ID$", kFloat), CallerObject("DOCPROP_ID$", "T_NUMBER_LIST"),
     InOut("COUNT_OUTPUT", kFloat), In("FIRST_ELEMENT", kFloat), In("INTERVAL_ELEMENT", kFloat),
     In("CHECK_PERMISSIONS", kBoolean)});
const PackageRoutine kDocfGetValuesClob = kPackage.ObjectFunction(
    "DOCF_GET_VALUES_CLOB", "T_DOCF_PROP_VALUES",
    {In("DOCUMENT_ID$", kFloat), CallerObject("DOCPROP_ID$", "T_NUMBER_LIST"),
     NewObject("DOCF_VAR$", "T_DOCF_PROP_VAR_LIST"), In("CHECK_PERMISSIONS", kBoolean)});
const PackageRoutine kDocfGetViewField = kPackage.ObjectFunction(
    "DOCF_GET_VIEW_FIELD", "T_DOCF_PROP_VALUES",
    {In("DOCUMENT_ID$", kFloat), In("DOCPROP_ID$", kFloat), In("PLEVEL$", kFloat)});
const PackageRoutine kInsValClob = kPackage.Function(
    "INS_VAL_CLOB", kFloat,
    {CallerObject("DOCF_VALUES", "T_DOCF_PROP_VALUES"),
     CallerObject("DOCF_REFS", "T_DOCF_REF_VALUE_LIST"),
     CallerObject("DOCF_CLOB", "T_DOCF_PROP_VAR_LIST"), NewObject("DLIST", "T_NUMBER_LIST"),
     Out("ERR_MSG", kString), In("REPEAT$", kFloat), In("CHECK_PERMISSIONS", kBoolean),
     In("IDENTIFY", kBoolean)});
const PackageRoutine kInsValList = kPackage.Function(
    "INS_VAL_LIST", kFloat,
    {CallerObject("DOCF_VAL_LIST", "T_DOCF_NESTED_VAL_LIST"), NewObject("DLIST", "T_NUMBER_LIST"),
     Out("ERR_MSG", kString), In("REPEAT$", kFloat), In("CHECK_PERMISSIONS", kBoolean),
     In("STACK_FUNCTION", kBoolean), In("IDENTIFY", kBoolean)});

}  // namespace

std::vector<const PackageRoutine*> TPkgValues::Routines() {
  return {&kDelDocList,       &kDocfGetRefs, &kDocfGetValuesClob,
          &kDocfGetViewField, &kInsValClob,  &kInsValList};
}

}  // namespace talvex::core
