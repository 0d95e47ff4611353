#pragma once
// TPkgValues: the wrapper of PKG_VALUES, the values and references of formalized documents
// read and written as collections. Takes no lock: one thread at a time.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgValues : public PackageWrapper {
 public:
  // Deletes the documents of a T_NUMBER_LIST; err_msg: the package's message.
  double DelDocList(db::ObjectValue& doc_list, std::string& err_msg,
                    const db::Value& check_permissions, const db::Value& stack_function);
  // The references of the properties listed in a T_NUMBER_LIST, from first_element on, as a
  // new "T_DOCF_REF_QUERIES". COUNT_OUTPUT always goes as NULL; count_output gets the value
  // the function leaves in it.
  db::ObjectValue DocfGetRefs(double document_id, db::ObjectValue& docprop_id, double& count_output,
                              double first_element, double interval_element,
                              const db::Value& check_permissions);
  // The values of the listed properties as a new "T_DOCF_PROP_VALUES"; docf_var gets a new
  // "T_DOCF_PROP_VAR_LIST" with the pieces of long values.
  db::ObjectValue DocfGetValuesClob(double document_id, db::ObjectValue& docprop_id,
                                    db::ObjectValue& docf_var, const db::Value& check_permissions);
  db::ObjectValue DocfGetViewField(double document_id, double docprop_id, double plevel);
  // dlist gets a new "T_NUMBER_LIST" of the documents written.
  double InsValClob(db::ObjectValue& docf_values, db::ObjectValue& docf_refs,
                    db::ObjectValue& docf_clob, db::ObjectValue& dlist, std::string& err_msg,
                    double repeat, const db::Value& check_permissions, const db::Value& identify);
  double InsValList(db::ObjectValue& docf_val_list, db::ObjectValue& dlist, std::string& err_msg,
                    double repeat, const db::Value& check_permissions,
                    const db::Value& stack_function, const db::Value& identify);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
