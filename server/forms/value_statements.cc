#include "server/forms/value_statements.h"

#include "platform/db/statement_set.h"

namespace talvex::forms {
namespace {

using db::otInteger;
using S = ValueStatements;

const db::StatementTable<ValueStatements> kStatements("forms", {
    {&S::qDocFInsertRefValue,
     {"qDocFInsertRefValue",
      "INSERT INTO doc_references (docsource_id, docpropsource_id, doctarget_id)"
      " VALUES (:DOCUMENT_ID, :DOCPROP_ID, :DOC_PROP_VALUE)",
      {{"DOCUMENT_ID", otInteger}, {"DOCPROP_ID", otInteger}, {"DOC_PROP_VALUE", otInteger}}}},
    {&S::qDocFDeleteCalcValues,
     {"qDocFDeleteCalcValues",
      "DELETE FROM doc_properties WHERE (document_id = :DOCUMENT_ID) and (repeat = :REPEAT)",
      {{"DOCUMENT_ID", otInteger}, {"REPEAT", otInteger}}}},
});

}  // namespace

ValueStatements::ValueStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> ValueStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::forms
