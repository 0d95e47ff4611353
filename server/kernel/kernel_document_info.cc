// What the document card shows of a formalized document, its history and its last change.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// The status a card for a document not yet written shows: 'created'.
constexpr int32_t kCreatedStatus = 3853;

}  // namespace

int32_t TKernel::DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id,
                                     std::string& document_name, std::string& dockind_namevar,
                                     std::string& dockind_name, int32_t& current_status,
                                     Variant& status_list, int32_t& document_locked,
                                     int32_t& document_eventid, double& document_eventdate,
                                     int32_t session_num, int32_t& doctree) {
  document_name.clear();
  dockind_name.clear();
  dockind_namevar.clear();
  current_status = -1;
  document_locked = 0;
  document_eventid = -1;
  document_eventdate = 0;
  status_list = Variant();
  doctree = 0;
  if (!Registered()) return kSqlEof;
  MarkActivity();
  AcquireNumberedSession(session_num);  // a session that fails stays as it was; logged there
  int32_t res = kSqlError;
  try {
    if (document_id < 1) {
      DocCGetKindInfo(dockind_id, dockind_name, dockind_namevar);
      current_status = kCreatedStatus;
    } else {
      db::Query& q = statements_.qDocFGetDocInfo;
      q.Close();
      q.SetVariable("DOCUMENT_ID", document_id);
      q.Execute();
      if (!q.Eof()) {
        document_name = q.Field("DOC_DESCR").AsString();
        dockind_name = q.Field("DOCKIND_DESCR").AsString();
        dockind_namevar = q.Field("DOCKIND_NAMEVAR").AsString();
        dockind_id = static_cast<int32_t>(q.Field("DOCKIND_ID").AsInteger());
        const std::string shown = document_name + "(" + dockind_name + ")";
        WriteUserProtocol("###Доступ к документу: №" + std::to_string(document_id) +
                          " Название: " + shown);
        FUsrMgr->LogUser(FUserNum, "Чтение информации о документе", document_id, q.GetSession(),
                         shown);
      }
      q.Close();
      DocFGetStatus(document_id, current_status);
      int32_t last_status = 0;
      DocFGetLastStatusEvent(document_id, last_status, document_eventid, document_eventdate);
    }
    const int32_t listed = DocFGetStatusList(document_id, dockind_id, current_status, status_list);
    if (listed == kSqlEof) {
      status_list = Variant::Null();
    } else if (listed != kOk) {
      res = kKernelFailure;
    }
    if (res != kKernelFailure) {
      db::Query& tree = statements_.QDocTreeKind;
      tree.Close();
      tree.SetVariable("DOCKIND_ID", dockind_id);
      tree.Execute();
      doctree = static_cast<int32_t>(tree.Field("DOCTREE").AsInteger());
      tree.Close();
      res = kOk;
    }
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("787. SQL ошибка при получении информации о документе : ") +
                      e.what());
    HandleSqlError(e.what());
    res = kSqlError;
  }
  AcquireNumberedSession(-1);
  return res;
}

int32_t TKernel::DocFGetHistory(int32_t document_id, Variant& list) {
  list = Variant();
  db::Query& q = statements_.qDocFGetHistory;
  q.SetVariable("DOCUMENT_ID", document_id);
  return Lookup(q, list,
                "768. SQL ошибка при получении списка встроенных функций для простых полей "
                "документа : ");
}

int32_t TKernel::DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id,
                                        int32_t& event_id, double& event_date) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    db::DateTime date;
    int docevent_id = 0;
    laststatus_id = Documents().DocfGetStatusLast(document_id, docevent_id, date);
    event_id = docevent_id;
    event_date = date.serial;
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("806. SQL ошибка при получении списка реквизитов справочника ресурсов : ") +
        e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info) {
  doc_info = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    core::TAnyArray changes = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akDateTime}, core::NullAware::kOn);
    if (!doc_list.IsEmpty() && !doc_list.IsNull()) {
      const core::TAnyArray ids =
          core::TAnyArray::CreateFromVariant(doc_list, true, core::NullAware::kOn);
      for (int32_t r = 0; r < ids.Count(); ++r) {
        const int32_t id = ids.GetValue(r, 0).ToInt32();
        int32_t status = 0, event_id = 0;
        double event_date = 0;
        if (DocFGetLastStatusEvent(id, status, event_id, event_date) != kOk) {
          WriteFmtProtocol("%s (получение информации об обновлении документа %d)",
                           {"808. SQL ошибка при получении информации об обновлении документов",
                            id});
          continue;
        }
        changes.AddRow({id, event_id, Variant::Date(event_date)});
      }
    }
    doc_info = changes.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("808. SQL ошибка при получении информации об обновлении документов : ") +
        e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
