// What the document card shows of a formalized document, its history and its last change.
#include <exception>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "server/core/users/users_registry.h"
#include "server/forms/document_statuses.h"
#include "server/forms/documents.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

// Every output is reset before the registration check, so an unregistered client gets an empty
// card with -1 for the status and the event id. The result is ReadCard's code, or kSqlError when
// anything throws.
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
    // ReadCard gets the kernel's own calls as its steps, so the card reads kind info, status, last
    // event and status list through the same methods, protocol and audit that a client would reach
    // directly.
    forms::CardSteps steps;
    steps.kind_info = [this](int32_t kind, std::string& name, std::string& name_var) {
      DocCGetKindInfo(kind, name, name_var);
    };
    steps.status = [this](int32_t id, int32_t& status) { DocFGetStatus(id, status); };
    steps.last_event = [this](int32_t id, int32_t& event_id, double& event_date) {
      // The status read here is dropped; the card takes only the event id and date from this step.
      int32_t last_status = 0;
      DocFGetLastStatusEvent(id, last_status, event_id, event_date);
    };
    steps.status_list = [this](int32_t id, int32_t kind, int32_t status, Variant& list) {
      return DocFGetStatusList(id, kind, status, list);
    };
    steps.protocol = [this](const std::string& line) { WriteUserProtocol(line); };
    steps.read = [this](int32_t id, const std::string& shown, db::Session* session) {
      FUsrMgr->LogUser(FUserNum, "Чтение информации о документе", id, session, shown);
    };
    forms::DocumentCard card;
    res = forms::ReadCard(statements_.documents.qDocFGetDocInfo, document_id, dockind_id, card,
                          steps);
    // The card's fields are copied even when ReadCard did not return kOk, so a partly read card
    // still reaches the client.
    document_name = std::move(card.document_name);
    dockind_name = std::move(card.dockind_name);
    dockind_namevar = std::move(card.dockind_namevar);
    current_status = card.current_status;
    document_eventid = card.document_eventid;
    document_eventdate = card.document_eventdate;
    status_list = std::move(card.status_list);
    // The document tree flag is read only after a successful card, using dockind_id as ReadCard
    // left it; on other results doctree stays 0.
    if (res == kOk) {
      db::Query& tree = statements_.QDocTreeKind;
      tree.Close();
      tree.SetVariable("DOCKIND_ID", dockind_id);
      tree.Execute();
      // The DOCTREE column is narrowed to 32 bits.
      doctree = static_cast<int32_t>(tree.Field("DOCTREE").AsInteger());
      tree.Close();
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

// This method has no registration check and no activity mark; list is emptied first, and the
// result is whatever Lookup returns.
int32_t TKernel::DocFGetHistory(int32_t document_id, Variant& list) {
  list = Variant();
  db::Query& q = statements_.qDocFGetHistory;
  q.SetVariable("DOCUMENT_ID", document_id);
  return Lookup(q, list,
                "768. SQL ошибка при получении списка встроенных функций для простых полей "
                "документа : ");
}

// The outputs are written only on success; on failure or for an unregistered client they keep the
// caller's values.
int32_t TKernel::DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id,
                                        int32_t& event_id, double& event_date) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    const forms::LastStatusEvent last = forms::GetLastStatusEvent(Documents(), document_id);
    laststatus_id = last.status;
    event_id = last.event_id;
    event_date = last.event_date;
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("806. SQL ошибка при получении списка реквизитов справочника ресурсов : ") +
        e.what());
    return kSqlError;
  }
}

// A failure for one document is reported by the second callback with that document's id; an
// exception that escapes ModifiedDocuments leaves doc_info as the empty Variant set above.
int32_t TKernel::DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info) {
  doc_info = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    doc_info = forms::ModifiedDocuments(
        doc_list,
        [this](int32_t id, forms::LastStatusEvent& event) {
          return DocFGetLastStatusEvent(id, event.status, event.event_id, event.event_date);
        },
        [this](int32_t id) {
          WriteFmtProtocol("%s (получение информации об обновлении документа %d)",
                           {"808. SQL ошибка при получении информации об обновлении документов",
                            id});
        });
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("808. SQL ошибка при получении информации об обновлении документов : ") +
        e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
