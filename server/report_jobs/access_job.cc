#include "server/report_jobs/access_job.h"

#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/archive/file_rows.h"
#include "server/immediate_reports/access_fill.h"
#include "server/immediate_reports/report_history.h"
#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

// The error number of a cancelled statement: its time bound's, the lock watch's, the worker's
// stop, the database's own statement timeout.
constexpr int kCancelled = 1013;

// The template, opened within its bound; none, and the reason every table then gets, when it
// cannot be.
void OpenTemplate(db::Session& session, double template_id, AccessFill& fill, std::string& error) {
  call::Charge stored_held;  // the packed template, until it is opened
  std::optional<db::Bytes> stored = archive::ReadFileContent(session, static_cast<int32_t>(template_id), stored_held);
  if (!stored) {
    error = "Шаблон отчета " + std::to_string(static_cast<int64_t>(template_id)) + " не найден: таблица не заполнена";
    return;
  }
  try {
    fill.file = immediate_reports::OpenTemplate(Variant::ByteArray(std::move(*stored)),
                                                static_cast<int64_t>(template_id), fill.held);
  } catch (const std::exception& e) {
    error = std::string("Шаблон отчета не открыт: ") + e.what();
  }
}

}  // namespace

AccessFill FillAccessTables(db::Session& session, int32_t job) {
  AccessFill fill;
  double template_id = -1;
  {
    db::Query list(&session);
    JobStatements().Define(list, "AccessTables");
    list.SetVariable("JOB", job);
    list.Execute();
    for (; !list.Eof(); list.Next()) {
      fill.tables.push_back({static_cast<int32_t>(list.Field("ORDER_NUM").AsInteger()),
                             list.Field("TABLE_NAME").AsString(), list.Field("QUERY_TEXT").AsString(), {}});
      fill.history_id = list.Field("HISTORY_ID").AsFloat();
      template_id = list.FieldIsNull("TEMPLATE_ID") ? -1 : list.Field("TEMPLATE_ID").AsFloat();
    }
  }
  if (fill.tables.empty()) return fill;

  std::string template_error;
  OpenTemplate(session, template_id, fill, template_error);
  for (AccessTable& table : fill.tables) {
    if (!fill.interrupted.empty()) {
      table.state = "Таблица не заполнена: задание прервано: " + fill.interrupted;
    } else if (!fill.file) {
      table.state = template_error;
    } else if (table.query.find_first_not_of(" \t\r\n") == std::string::npos) {
      table.state = "Нет текста запроса: таблица не заполнена";
    } else {
      try {
        db::Query query(&session);
        query.SetReadOnly(true);
        query.SetSQL(table.query);
        query.Execute();
        immediate_reports::FillTableFromQuery(*fill.file, table.table_name, query, fill.held);
        table.state = "Таблица заполнена: строк " + std::to_string(fill.file->Table(table.table_name).row_count);
      } catch (const db::OracleError& e) {
        // A session ended under its query (it went on after its cancels) ends the job too.
        if (e.ErrorCode() == kCancelled || session.ConnectionLost()) fill.interrupted = e.what();
        table.state = std::string("Таблица не заполнена: ") + e.what();
      } catch (const std::exception& e) {
        table.state = std::string("Таблица не заполнена: ") + e.what();
      }
    }
  }
  return fill;
}

void WriteAccessFill(db::Session& session, const AccessFill& fill) {
  for (const AccessTable& table : fill.tables) {
    db::Query update(&session);
    JobStatements().Define(update, "AccessTableState");
    update.SetVariable("STATE", table.state);
    update.SetVariable("HISTORY", fill.history_id);
    update.SetVariable("ORDER_NUM", table.order_num);
    update.Execute();
  }
  if (!fill.interrupted.empty()) {
    db::Query forget(&session);
    JobStatements().Define(forget, "ForgetHistory");
    forget.SetVariable("HISTORY", fill.history_id);
    forget.Execute();
    return;
  }
  if (!fill.file) return;
  immediate_reports::SaveReportBody(session, fill.history_id,
                                    immediate_reports::PackReportBody(fill.file->Image().Bytes()));
}

}  // namespace talvex::report_jobs
