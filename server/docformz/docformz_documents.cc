// Formalized documents: creation with the status "created", the link from the ordinary
// document, deletion, the card, the history and the load test Method1.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/packages/documents_package.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/documents.h"

namespace talvex::docformz {
namespace {

// What Method1 reads and answers for each row.
constexpr int kMethod1Repeats = 1001;
constexpr int32_t kMethod1Document = 43974, kMethod1Property = 8341;

}  // namespace

int32_t TDocFormz::DocFInsertDocument(int32_t dockind_id, int32_t& document_id,
                                      int32_t session_num) {
  if (!Registered()) return kSqlEof;
  AcquireNumberedSession(session_num);  // a session that fails leaves the current one; written
  // The session the document is written on, which a failure rolls back.
  const std::shared_ptr<db::Session> session = OwnerCurrentSession();
  int32_t res = kSqlError;
  try {
    document_id = forms::InsertDocument(statements_.documents.qDocFInsertDocument, dockind_id);
    db::Query& created = statements_.qDocFGetStatusByName;
    created.Close();
    created.SetVariable("STATUS_NAME", std::string("created"));
    created.Execute();
    if (created.Eof()) throw std::runtime_error("Doc_EventKind: нет статуса created");
    const int32_t status = static_cast<int32_t>(created.Field("STATUS_ID").AsInteger());
    created.Close();
    // A failed status step is the answer: the document exists, without its status.
    std::string err;
    res = DocFSetStatus(document_id, status, err, document_id, 1, session_num);
    if (res == kSqlError) {
      WriteUserProtocol(
          "775. SQL ошибка при добавлении документа в дерево документов(установка статуса "
          "\"создан\") : " +
          err);
    }
    // DocFSetStatus has put the object back on the main session.
    SetActionName(std::to_string(document_id) + ": Создан документ", CurrentSession());
  } catch (const std::exception& e) {
    try {
      if (session != nullptr) session->Rollback();
    } catch (const std::exception&) {
      // The line below tells the failure that matters.
    }
    res = kSqlError;
    WriteUserProtocol(
        std::string("775. SQL ошибка при добавлении документа в дерево документов : ") + e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

int32_t TDocFormz::DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id) {
  return Operation({.message = "776. SQL ошибка при чтении идентификатора документа : "}, [&] {
    return forms::FormzDocumentID(statements_.documents.qDocFGetFormzDocumentID, doc_parent,
                                  doc_id, dockind_id);
  });
}

int32_t TDocFormz::DocFUpdateDocument(int32_t doc_id, int32_t doc_parent) {
  return Operation({.message = "777. SQL ошибка при изменении родителя документа : "}, [&] {
    db::Query& q = statements_.qDocFUpdateRootDocument;
    q.Close();
    q.SetVariable("DOCFORMZ_ID", doc_id > 0 ? db::Value(doc_id) : db::Value());
    q.SetVariable("DOCUMENT_ID", doc_parent);
    q.Execute();
    q.GetSession()->Commit();
    return kOk;
  });
}

int32_t TDocFormz::DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                                      char immediate) {
  if (!Registered()) return kSqlEof;
  try {
    if (document_id <= 0) {
      // Never-saved documents the client let go of; an empty list deletes nothing.
      forms::DeleteNeverSaved(statements_.documents.qDeleteDocumentsNoSaved, document_id_list);
    } else {
      DocumentsPkg->DocfDelete(document_id, immediate != 0, false);
      CurrentSession().Commit();  // the session DOCUMENTS worked on
    }
    return kOk;
  } catch (const std::exception& e) {
    WriteFmtProtocol("%s DocFDeleteDocument(%d, %d) : %s",
                     {"794. SQL ошибка при удалении документа", document_id,
                      static_cast<int32_t>(immediate), std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id,
                                       std::string& document_name, std::string& dockind_namevar,
                                       std::string& dockind_name, int32_t& current_status,
                                       Variant& status_list, int32_t& document_locked,
                                       int32_t& document_eventid, double& document_eventdate,
                                       int32_t session_num) {
  document_name.clear();
  dockind_name.clear();
  dockind_namevar.clear();
  current_status = -1;
  document_locked = 0;  // never set: the card tells of no lock
  document_eventid = -1;
  document_eventdate = 0;
  status_list = Variant();
  if (!Registered()) return kSqlEof;
  AcquireNumberedSession(session_num);  // a session that fails leaves the current one; written
  // The card's steps run only the object's statements: the user's registration stays.
  const RegistrationMark::Read read = documents_registration_.BeginRead(CurrentSession());
  int32_t res = kSqlError;
  try {
    forms::CardSteps steps;
    steps.kind_info = [this](int32_t kind, std::string& name, std::string& name_var) {
      DocCGetKindInfo(kind, name, name_var);
    };
    steps.status = [this](int32_t id, int32_t& status) { DocFGetStatus(id, status); };
    steps.last_event = [this](int32_t id, int32_t& event_id, double& event_date) {
      int32_t last_status = 0;
      DocFGetLastStatusEvent(id, last_status, event_id, event_date);
    };
    steps.status_list = [this](int32_t id, int32_t kind, int32_t status, Variant& list) {
      return DocFGetStatusList(id, kind, status, list);
    };
    steps.protocol = [this](const std::string& line) { WriteUserProtocol(line); };
    forms::DocumentCard card;
    res = forms::ReadCard(statements_.documents.qDocFGetDocInfo, document_id, dockind_id, card,
                          steps);
    document_name = std::move(card.document_name);
    dockind_name = std::move(card.dockind_name);
    dockind_namevar = std::move(card.dockind_namevar);
    current_status = card.current_status;
    document_eventid = card.document_eventid;
    document_eventdate = card.document_eventdate;
    status_list = std::move(card.status_list);
    if (res == kOk && !card.found) res = kSqlEof;
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("787. SQL ошибка при получении информации о документе : ") +
                      e.what());
    HandleSqlError(e.what());
  }
  documents_registration_.EndRead(read);
  AcquireNumberedSession(-1);
  return res;
}

int32_t TDocFormz::DocFGetHistory(int32_t document_id, Variant& list) {
  list = Variant();
  return Operation(
      {.message = "768. SQL ошибка при получении списка встроенных функций для простых полей "
                  "документа : "},
      [&] {
        db::Query& q = statements_.qDocFGetHistory;
        q.SetVariable("DOCUMENT_ID", document_id);
        core::QueryToAnyArray(q, {core::akString, core::akDateTime, core::akString}, list);
        q.Close();
        return kOk;
      });
}

int32_t TDocFormz::Method1(const Variant& listin, Variant& listout) {
  listout = Variant();
  if (!Registered()) return kSqlEof;
  try {
    core::TAnyArray input(core::NullAware::kOn);
    if (!listin.IsEmpty() && !listin.IsNull()) input.LoadFromVariant(listin, true);
    // Each row runs a thousand statements: a long list would hold the session for minutes.
    if (input.Count() > kMethod1Rows) return kSqlError;
    core::TAnyArray output = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akNested}, core::NullAware::kOn);
    db::Query& q = statements_.qDocFGetValuesList;
    for (int32_t r = 0; r < input.Count(); ++r) {
      const int32_t row =
          output.AddRow({input.GetValue(r, 0).ToInt32(), input.GetValue(r, 1).ToInt32(), 0});
      core::TAnyArray& rows = output.GetNested(row, 2);
      rows.SetTypes({core::akString, core::akString, core::akString});
      for (int i = 0; i < kMethod1Repeats; ++i) {
        q.Close();
        q.SetVariable("DOCUMENT_ID", kMethod1Document);
        q.SetVariable("DOCPROP_ID", kMethod1Property);
        q.SetVariable("REPEAT", 0);
        q.Execute();
        q.Close();
        rows.AddRow({"xxx", "rrrrrrrrrrrr", "eeeeeeeeeeeeeeeeeee"});
      }
    }
    listout = output.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Method1 : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::docformz
