/*
 * Declares the PKG_VALUES routines and wraps each. The caller's collections go in as object
 * arguments. Objects the call creates come back in CallResult::objects and are moved into the
 * caller's variables or returned, and OUT messages come from outs. For the ObjectFunction routines
 * the returned object is the function result, so it takes objects[0], ahead of any NewObject
 * parameter.
 */
#include "server/core/packages/pkg_values.h"

namespace talvex::core {

namespace {

using db::otBoolean;
using db::otFloat;
using db::otString;

const PackageDecl kPackage{"PKG_VALUES", false};

// The BOOLEAN flags are taken as db::Value by the methods, so a caller may pass NULL as well as
// true or false.
const PackageRoutine kDelDocList =
    kPackage.Function("DEL_DOC_LIST", otFloat,
                      {CallerObject("DOC_LIST", "T_NUMBER_LIST"), Out("ERR_MSG", otString),
                       In("CHECK_PERMISSIONS", otBoolean), In("STACK_FUNCTION", otBoolean)});
// COUNT_OUTPUT is the only IN OUT or OUT plain value, so it comes back as outs[0].
const PackageRoutine kDocfGetRefs = kPackage.ObjectFunction(
    "DOCF_GET_REFS", "T_DOCF_REF_QUERIES",
    {In("DOCUMENT_ID$", otFloat), CallerObject("DOCPROP_ID$", "T_NUMBER_LIST"),
     InOut("COUNT_OUTPUT", otFloat), In("FIRST_ELEMENT", otFloat), In("INTERVAL_ELEMENT", otFloat),
     In("CHECK_PERMISSIONS", otBoolean)});
const PackageRoutine kDocfGetValuesClob = kPackage.ObjectFunction(
    "DOCF_GET_VALUES_CLOB", "T_DOCF_PROP_VALUES",
    {In("DOCUMENT_ID$", otFloat), CallerObject("DOCPROP_ID$", "T_NUMBER_LIST"),
     NewObject("DOCF_VAR$", "T_DOCF_PROP_VAR_LIST"), In("CHECK_PERMISSIONS", otBoolean)});
const PackageRoutine kDocfGetViewField = kPackage.ObjectFunction(
    "DOCF_GET_VIEW_FIELD", "T_DOCF_PROP_VALUES",
    {In("DOCUMENT_ID$", otFloat), In("DOCPROP_ID$", otFloat), In("PLEVEL$", otFloat)});
const PackageRoutine kInsValClob = kPackage.Function(
    "INS_VAL_CLOB", otFloat,
    {CallerObject("DOCF_VALUES", "T_DOCF_PROP_VALUES"),
     CallerObject("DOCF_REFS", "T_DOCF_REF_VALUE_LIST"),
     CallerObject("DOCF_CLOB", "T_DOCF_PROP_VAR_LIST"), NewObject("DLIST", "T_NUMBER_LIST"),
     Out("ERR_MSG", otString), In("REPEAT$", otFloat), In("CHECK_PERMISSIONS", otBoolean),
     In("IDENTIFY", otBoolean)});
const PackageRoutine kInsValList = kPackage.Function(
    "INS_VAL_LIST", otFloat,
    {CallerObject("DOCF_VAL_LIST", "T_DOCF_NESTED_VAL_LIST"), NewObject("DLIST", "T_NUMBER_LIST"),
     Out("ERR_MSG", otString), In("REPEAT$", otFloat), In("CHECK_PERMISSIONS", otBoolean),
     In("STACK_FUNCTION", otBoolean), In("IDENTIFY", otBoolean)});

}  // namespace

double TPkgValues::DelDocList(db::ObjectValue& doc_list, std::string& err_msg,
                              const db::Value& check_permissions, const db::Value& stack_function) {
  // ERR_MSG is OUT and takes no argument, so the two flags follow DOC_LIST directly.
  CallResult r = Call(kDelDocList, {doc_list, check_permissions, stack_function});
  err_msg = r.outs[0].AsString();
  return r.result.AsFloat();
}

db::ObjectValue TPkgValues::DocfGetRefs(double document_id, db::ObjectValue& docprop_id,
                                        double& count_output, double first_element,
                                        double interval_element,
                                        const db::Value& check_permissions) {
  // db::Value() fills COUNT_OUTPUT's IN slot, keeping first_element and interval_element aligned
  // with their parameters.
  CallResult r = Call(kDocfGetRefs, {document_id, docprop_id, db::Value(), first_element,
                                     interval_element, check_permissions});
  count_output = r.outs[0].AsFloat();
  // objects[0] is the T_DOCF_REF_QUERIES result; moving it out leaves r to be destroyed without
  // it.
  return std::move(r.objects[0]);
}

db::ObjectValue TPkgValues::DocfGetValuesClob(double document_id, db::ObjectValue& docprop_id,
                                              db::ObjectValue& docf_var,
                                              const db::Value& check_permissions) {
  // objects[0] is the function result and objects[1] the new DOCF_VAR$, matching the creation
  // order of result first, then parameters.
  CallResult r = Call(kDocfGetValuesClob, {document_id, docprop_id, check_permissions});
  docf_var = std::move(r.objects[1]);
  return std::move(r.objects[0]);
}

db::ObjectValue TPkgValues::DocfGetViewField(double document_id, double docprop_id, double plevel) {
  // The single object made is the function's own return value.
  return std::move(Call(kDocfGetViewField, {document_id, docprop_id, plevel}).objects[0]);
}

double TPkgValues::InsValClob(db::ObjectValue& docf_values, db::ObjectValue& docf_refs,
                              db::ObjectValue& docf_clob, db::ObjectValue& dlist,
                              std::string& err_msg, double repeat,
                              const db::Value& check_permissions, const db::Value& identify) {
  // Example: eight declared parameters, but DLIST is made by the call and ERR_MSG is OUT, so six
  // arguments remain, in declaration order.
  CallResult r =
      Call(kInsValClob, {docf_values, docf_refs, docf_clob, repeat, check_permissions, identify});
  // The result is a float, so DLIST is the only object made and ERR_MSG the only plain OUT.
  dlist = std::move(r.objects[0]);
  err_msg = r.outs[0].AsString();
  return r.result.AsFloat();
}

double TPkgValues::InsValList(db::ObjectValue& docf_val_list, db::ObjectValue& dlist,
                              std::string& err_msg, double repeat,
                              const db::Value& check_permissions, const db::Value& stack_function,
                              const db::Value& identify) {
  // Five arguments for seven parameters: DLIST and ERR_MSG take none.
  CallResult r =
      Call(kInsValList, {docf_val_list, repeat, check_permissions, stack_function, identify});
  dlist = std::move(r.objects[0]);
  err_msg = r.outs[0].AsString();
  return r.result.AsFloat();
}

std::vector<const PackageRoutine*> TPkgValues::Routines() {
  return {&kDelDocList,       &kDocfGetRefs, &kDocfGetValuesClob,
          &kDocfGetViewField, &kInsValClob,  &kInsValList};
}

}  // namespace talvex::core
