#include "server/report_jobs/access_job.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/jet/jet_file.h"
#include "server/archive/file_rows.h"
#include "server/immediate_reports/access_fill.h"
#include "server/immediate_reports/report_history.h"
#include "server/report_jobs/job_statements.h"

namespace talvex::report_jobs {
namespace {

// The SQLSTATE of a cancelled statement: the statement timeout's, or the worker's stop.
constexpr const char* kCancelled = "57014";

struct AccessTable {
  int32_t order_num = 0;
  std::string table_name;
  std::string query;
  std::string state;
};

void SetState(db::Session& session, double history_id, const AccessTable& table) {
  db::Query update(&session);
  JobStatements().Define(update, "AccessTableState");
  update.SetVariable("STATE", table.state);
  update.SetVariable("HISTORY", history_id);
  update.SetVariable("ORDER_NUM", table.order_num);
  update.Execute();
}

}  // namespace

void FillAccessJob(db::Session& session, int32_t job) {
  std::vector<AccessTable> tables;
  double history_id = 0, template_id = -1;
  {
    db::Query list(&session);
    JobStatements().Define(list, "AccessTables");
    list.SetVariable("JOB", job);
    list.Execute();
    for (; !list.Eof(); list.Next()) {
      tables.push_back({static_cast<int32_t>(list.Field("ORDER_NUM").AsInteger()),
                        list.Field("TABLE_NAME").AsString(), list.Field("QUERY_TEXT").AsString(), {}});
      history_id = list.Field("HISTORY_ID").AsFloat();
      template_id = list.FieldIsNull("TEMPLATE_ID") ? -1 : list.Field("TEMPLATE_ID").AsFloat();
    }
  }
  if (tables.empty()) return;

  call::Charge held;  // the file, and what filling it takes, under the job's user
  std::optional<jet::JetFile> file;
  std::string template_error;
  {
    call::Charge stored_held;  // the packed template, until it is opened
    std::optional<db::Bytes> stored =
        archive::ReadFileContent(session, static_cast<int32_t>(template_id), stored_held);
    if (!stored) {
      template_error = "Шаблон отчета " + std::to_string(static_cast<int64_t>(template_id)) +
                       " не найден: таблица не заполнена";
    } else {
      try {
        file = immediate_reports::OpenTemplate(Variant::ByteArray(std::move(*stored)),
                                               static_cast<int64_t>(template_id), held);
      } catch (const std::exception& e) {
        template_error = std::string("Шаблон отчета не открыт: ") + e.what();
      }
    }
  }
  std::string cancel;  // the cancel that ended the job, once one did
  for (AccessTable& table : tables) {
    if (!cancel.empty()) {
      table.state = "Таблица не заполнена: задание прервано: " + cancel;
    } else if (!file) {
      table.state = template_error;
    } else if (table.query.find_first_not_of(" \t\r\n") == std::string::npos) {
      table.state = "Нет текста запроса: таблица не заполнена";
    } else {
      try {
        db::Query query(&session);
        query.SetReadOnly(true);
        query.SetSQL(table.query);
        query.Execute();
        immediate_reports::FillTableFromQuery(*file, table.table_name, query, held);
        table.state = "Таблица заполнена: строк " + std::to_string(file->Table(table.table_name).row_count);
      } catch (const db::OracleError& e) {
        if (e.SqlState() == kCancelled) cancel = e.what();
        table.state = std::string("Таблица не заполнена: ") + e.what();
      } catch (const std::exception& e) {
        table.state = std::string("Таблица не заполнена: ") + e.what();
      }
    }
    SetState(session, history_id, table);
  }
  if (!cancel.empty()) {
    db::Query forget(&session);
    JobStatements().Define(forget, "ForgetHistory");
    forget.SetVariable("HISTORY", history_id);
    forget.Execute();
    throw TablesInterrupted(cancel);
  }
  if (!file) return;
  immediate_reports::SaveReportBody(session, history_id,
                                    immediate_reports::PackReportBody(file->Image().Bytes()));
}

}  // namespace talvex::report_jobs
