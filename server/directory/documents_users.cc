// The documents object's trees of users and permission owners, and the contacts the caller
// exchanged mail with, as a filter tree.
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/archive/permission_owners.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/documents.h"
#include "server/directory/documents_statements.h"

namespace talvex::directory {
namespace {

using core::akByte;
using core::akInteger;
using core::akString;

// The ids of the query's first column as an integer array's text; {-1} for none, so that the
// filter finds nothing.
std::string IdsOf(db::Query& q) {
  std::string text;
  for (q.Execute(); !q.Eof(); q.Next()) {
    text += (text.empty() ? "{" : ",") + std::to_string(q.Field(0).AsInteger());
  }
  return text.empty() ? "{-1}" : text + "}";
}

}  // namespace

int32_t TDocuments::GetUsersLevel(int32_t parent, Variant& list) {
  return Run({"Error during GetUsersLevel : "}, [&](db::Session& session) {
    db::Query q(&session);
    DocumentsStatements().Define(q, "QGetUsersLevel");
    q.SetVariable("PARENT", parent);
    const core::TAnyArray level = core::QueryToTable(q, {akInteger, akString, akByte});
    if (level.Count() == 0) return kNotFound;
    list = level.SaveToVariant(false);  // the one list of the object sent uncompressed
    return kOk;
  });
}

int32_t TDocuments::GetFiltredUserlist(char eventkind, double after_date, Variant& list) {
  const std::string failure =
      "Error during GetFiltredUserlist(" + std::to_string(static_cast<int>(eventkind)) + ") : ";
  return Run({failure.c_str()}, [&](db::Session& session) {
    const int32_t user = registration_.user_id();
    db::Query filter(&session);
    if (eventkind == 1) {  // the senders
      db::Query senders(&session);
      DocumentsStatements().Define(senders, "QGetInOutUsers");
      senders.SetVariable("USERCODE", user);
      senders.SetVariable("AFTER_DATE", db::DateTime{after_date});
      senders.SetVariable("EVENTID", package_->GetDoceventkindId("received"));
      DocumentsStatements().Define(filter, "QGetInboundFilter");
      filter.SetVariable("IDS", IdsOf(senders));
    } else if (eventkind == 2) {  // the recipients
      DocumentsStatements().Define(filter, "QGetSentFilter");
      filter.SetVariable("USERCODE", user);
      filter.SetVariable("AFTER_DATE", db::DateTime{after_date});
      filter.SetVariable("EVENTID", package_->GetDoceventkindId("sent"));
    } else {
      return kNotFound;
    }
    return ListOrNotFound(filter, {akInteger, akInteger, akByte, akString}, list);
  });
}

int32_t TDocuments::GetPermOwnersLevel(int32_t parent, Variant& list) {
  return Run({"Error during GetPermOwnersLevel : "}, [&](db::Session& session) {
    return archive::PermOwnersLevel(session, parent, list) == 0 ? kNotFound : kOk;
  });
}

}  // namespace talvex::directory
