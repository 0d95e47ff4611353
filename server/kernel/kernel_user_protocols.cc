// The client protocol files: one file's text, and the modification log rebuilt from the value
// and reference records of the files of a range of days, then queried with the client's own
// statement.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "platform/db/session.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/user_protocol.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/change_log_reader.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/list_rows.h"
#include "server/kernel/protocol_path.h"
#include "server/kernel/whole_file.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;

const db::StatementSet kChangeLog("change log", {
    {"DeleteLog", "delete from modification_log"},
    // One row of modification_log from the protocol texts.
    {"InsertLog",
     "insert into modification_log (date_modification,docprop_id,document_id,docprop_value,"
     " MODIFICATION_KIND)\n"
     "values(to_date(:date_str,'dd-mon-yyyy hh24:mi:ss'), :docprop_id$, :document_id$,"
     " :docprop_value$,:MODIFICATION_KIND)",
     {{"DATE_STR", db::otString}, {"DOCPROP_ID$", db::otInteger}, {"DOCUMENT_ID$", db::otInteger},
      {"DOCPROP_VALUE$", db::otString}, {"MODIFICATION_KIND", db::otString}}},
});

// The entries of `folder` in name order, so that a rebuild reads them in the same order on
// every run. Throws when the folder cannot be read.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), {});
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Whose protocol files a client may read: its own registrations' (user_log names each file as
// it was made, of this server's life and before), or every one for the administrators' role.
// Read on a guard session: only the guard's role writes user_log, and no client's SQL runs
// there (a row it inserted, or a temporary table of its session named so, would answer).
const db::StatementSet kGuardedProtocols("guarded user protocols", {
    {"OwnProtocol",
     "select count(*) from public.user_log where ct_item_id = :CT_ITEM_ID"
     " and file_name = :FILE_NAME",
     {{"CT_ITEM_ID", db::otInteger}, {"FILE_NAME", db::otString}}},
});

// The property ids of prop_list's first column; an empty table admits every property.
std::set<int64_t> PropertyFilter(const Variant& prop_list) {
  core::TAnyArray table =
      core::TAnyArray::CreateFromVariant(prop_list, true, core::NullAware::kOn);
  std::set<int64_t> ids;
  for (int32_t r = 0; r < table.Count(); ++r) ids.insert(table.GetValue(r, 0).ToInt32());
  return ids;
}

}  // namespace

int32_t TKernel::Get_UserLog(const std::string& file_name, std::string& logtext) {
  logtext.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    const std::optional<fs::path> file =
        FindProtocolFile(FUsrMgr->ProtocolRoot(), file_name);
    if (!file) return kSqlEof;
    if (UserRoleId() != kAdministratorsRole) {
      const bool own = core::OnGuardSession(Sessions(), FSchemaID, [&](db::Session& guard) {
        db::Query q(&guard);
        kGuardedProtocols.Define(q, "OwnProtocol");
        q.SetVariable("CT_ITEM_ID", FUserId);
        q.SetVariable("FILE_NAME", CreatedProtocolName(FUsrMgr->ProtocolRoot(), *file));
        q.Execute();
        return q.Field(0).AsInteger() > 0;
      });
      // Another user's file answers as a missing one: its name tells nothing.
      if (!own) return kSqlEof;
    }
    logtext = ReadTextForReply(*file);
    return kOk;
  } catch (const std::exception& e) {
    logtext.clear();
    WriteUserProtocol(std::string("Ошибка при получении протокола пользователя : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::MakeChangeLog(double fromdate, double todate, const Variant& prop_list) {
  if (!Registered()) return kSqlEof;
  int32_t res = kOk;
  db::Query del(FSession.get());
  kChangeLog.Define(del, "DeleteLog");
  del.Execute();  // committed with the first row inserted

  db::Query insert(FSession.get());
  kChangeLog.Define(insert, "InsertLog");

  // A prop_list that cannot be read fails every file, as reading it for each file would.
  std::optional<std::set<int64_t>> properties;
  std::string properties_error;
  try {
    properties = PropertyFilter(prop_list);
  } catch (const std::exception& e) {
    properties_error = e.what();
  }

  for (const fs::directory_entry& day : SortedEntries(FUsrMgr->ProtocolRoot())) {
    const std::optional<text::TDateTime> date = DayFolderDate(day.path().filename().string());
    if (!date || *date < fromdate || *date > todate || !day.is_directory()) continue;
    for (const fs::directory_entry& entry : SortedEntries(day.path())) {
      if (!entry.is_regular_file() || entry.is_symlink()) continue;
      try {
        if (!properties) throw std::runtime_error(properties_error);
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) throw std::runtime_error("Cannot open file \"" + entry.path().string() + "\"");
        ReadChangeRecords(in, [&](const ChangeRecord& record) {
          const int64_t property = std::stoll(record.docprop_id);
          if (!properties->empty() && !properties->contains(property)) return;
          insert.SetVariable("DATE_STR", record.date);
          insert.SetVariable("DOCPROP_ID$", property);
          insert.SetVariable("DOCUMENT_ID$", static_cast<int64_t>(std::stoll(record.document_id)));
          insert.SetVariable("DOCPROP_VALUE$", record.value);
          insert.SetVariable("MODIFICATION_KIND", record.kind);
          insert.Execute();
          FSession->Commit();
        });
      } catch (const std::exception& e) {
        res = kKernelFailure;
        FUsrMgr->WriteLineFmtLog(FUserNum, "Error during MakeChangeLog : %s", {e.what()}, ' ');
      }
    }
  }
  return res;
}

int32_t TKernel::GetChangeLog(const std::string& SQL, Variant& reslist) {
  reslist = Variant();
  if (!Registered()) return kSqlEof;
  db::Query q(&CurrentSession());
  try {
    q.SetSQL(SQL);
    q.SetReadOnly(true);  // the client's statement reads the log; it may not write
    return RowsToList(
        q,
        {core::akInteger, core::akInteger, core::akString, core::akString, core::akDateTime},
        [&q](core::TAnyArray& rows) {
          rows.AddRow({IntField(q, "DOCPROP_ID"), IntField(q, "DOCUMENT_ID"),
                       TextField(q, "DOCPROP_VALUE"), TextField(q, "MODIFICATION_KIND"),
                       DateField(q, "DATE_MODIFICATION")});
        },
        reslist);
  } catch (const std::exception& e) {
    FUsrMgr->SQLUser(FUserNum, std::string("Не могу получить лог модификаций : ") + e.what(), -1,
                     false);
    return kSqlError;
  }
}

}  // namespace talvex::kernel
