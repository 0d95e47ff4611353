// The documents object's lists of a user's documents: a folder of the archive, the inbound
// and sent mail (dated after a point the client moves on), and the deleted documents.
#include <map>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/directory/documents.h"
#include "server/directory/documents_statements.h"

namespace talvex::directory {
namespace {

using core::akByte;
using core::akDateTime;
using core::akInteger;
using core::akNested;
using core::akString;

// The archive query's start line in the client's protocol: its name and its first word.
constexpr char kArchivedStart[] = "QGetArchived<SELECT>";

// A mail list of the caller's dated after `after_date`, as a table of `kinds`.
core::TAnyArray MailList(db::Session& session, const char* statement, int32_t user,
                         double after_date, const std::vector<uint8_t>& kinds) {
  db::Query q(&session);
  DocumentsStatements().Define(q, statement);
  q.SetVariable("USERCODE", user);
  q.SetVariable("AFTER_DATE", db::DateTime{after_date});
  return core::QueryToTable(q, kinds);
}

// after_date moved forward to the latest date of column `column`.
void MoveOn(const core::TAnyArray& list, int32_t column, double& after_date) {
  for (int32_t row = 0; row < list.Count(); ++row) {
    const Variant date = list.GetValue(row, column);
    if (!date.IsNull() && date.ToDate() > after_date) after_date = date.ToDate();
  }
}

}  // namespace

int32_t TDocuments::GetArchived(int32_t folder, Variant& list) {
  return Run({"Error during GetArchived : "}, [&](db::Session& session) {
    db::Query q(&session);
    DocumentsStatements().Define(q, "QGetArchived");
    q.SetVariable("USERCODE", registration_.user_id());
    q.SetVariable("DOCFOLDER_ID", folder);
    core::TUsers* users = core::UsrMgr();
    // The query's protocol: a start line that marks the client as executing, then the end
    // line with the time taken (a failure's line ends it instead).
    if (users != nullptr) users->SQLUser(registration_.user_num(), kArchivedStart, -1, true);
    const int32_t res = ListOrNotFound(
        q,
        {akInteger, akInteger, akInteger, akString, akString, akString, akString, akDateTime,
         akDateTime, akInteger, akInteger},
        list);
    if (users != nullptr) users->SQLUser(registration_.user_num(), "", -1, false);
    return res;
  });
}

int32_t TDocuments::GetInbound(double& after_date, Variant& list) {
  return Run({"Error during GetInbound : "}, [&](db::Session& session) {
    constexpr int32_t kReceiveDate = 5;
    const core::TAnyArray inbound =
        MailList(session, "QGetInbound", registration_.user_id(), after_date,
                 {akInteger, akInteger, akInteger, akString, akDateTime, akDateTime, akString,
                  akString, akString, akByte, akByte, akByte});
    if (inbound.Count() == 0) return kNotFound;
    list = inbound.SaveToVariant(true);
    MoveOn(inbound, kReceiveDate, after_date);
    return kOk;
  });
}

int32_t TDocuments::GetSent(double& after_date, Variant& list) {
  return Run({"Error during GetSent : "}, [&](db::Session& session) {
    const int32_t user = registration_.user_id();
    // The rows' columns but the recipients, which go in as column 2.
    const core::TAnyArray rows =
        MailList(session, "QGetSent", user, after_date,
                 {akInteger, akInteger, akDateTime, akString, akString, akString, akByte, akByte});
    if (rows.Count() == 0) return kNotFound;
    const std::vector<uint8_t> kinds = {akInteger, akInteger, akNested, akDateTime, akString,
                                        akString,  akString,  akByte,   akByte};
    core::TAnyArray sent = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
    std::map<int32_t, int32_t> row_of_event;
    for (int32_t row = 0; row < rows.Count(); ++row) {
      sent.SetCount(row + 1);
      for (int32_t col = 0, to = 0; col < rows.TypesCount(); ++col, ++to) {
        if (to == 2) ++to;
        sent.SetValue(row, to, rows.GetValue(row, col));
      }
      row_of_event[rows.GetValue(row, 0).ToInt32()] = row;
    }
    // The recipients of every row in one query; a row without any keeps an empty cell.
    db::Query q(&session);
    DocumentsStatements().Define(q, "QGetRecepients");
    q.SetVariable("USERCODE", user);
    q.SetVariable("AFTER_DATE", db::DateTime{after_date});
    for (q.Execute(); !q.Eof(); q.Next()) {
      const auto found = row_of_event.find(static_cast<int32_t>(q.Field(0).AsInteger()));
      if (found == row_of_event.end()) continue;  // a row sent since the list was read
      core::TAnyArray& recipients = sent.GetNested(found->second, 2);
      if (recipients.TypesCount() == 0) recipients.SetTypes({akInteger, akString});
      recipients.AddRow({static_cast<int32_t>(q.Field(1).AsInteger()), q.Field(2).AsString()});
    }
    list = sent.SaveToVariant(true);
    MoveOn(rows, 2, after_date);
    return kOk;
  });
}

int32_t TDocuments::GetDeleted(Variant& list) {
  return Run({"Error during GetDeleted : "}, [&](db::Session& session) {
    db::Query q(&session);
    DocumentsStatements().Define(q, "QGetDeleted");
    q.SetVariable("EVENT_USER", registration_.user_id());
    return ListOrNotFound(
        q, {akInteger, akString, akString, akString, akString, akDateTime, akString, akString},
        list);
  });
}

}  // namespace talvex::directory
