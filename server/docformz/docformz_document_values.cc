// Whole formalized documents through PKG_VALUES, on the session the client names: the values
// of a list of properties, and the save of a document's values and references with the
// modification protocol lines that the kernel's change-log rebuild reads back.
#include <exception>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/session.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/sessions/session_label.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/values_union.h"
#include "server/value_save/save_collections.h"
#include "server/value_save/save_result.h"

namespace talvex::docformz {
namespace {

constexpr int32_t kReferencePage = 500;  // references read per call
constexpr std::size_t kPieceChars = 256;  // pieces of a long value

}  // namespace

int32_t TDocFormz::DocFGetValuesListUnion(const Variant& idlist, Variant& list,
                                          int32_t session_num, int32_t fetch_time) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  AcquireNumberedSession(session_num);  // a session that fails leaves the current one; written
  // PKG_VALUES' reads and the labels leave the user's registration as it was.
  const RegistrationMark::Read read = documents_registration_.BeginRead(CurrentSession());
  int32_t res = kSqlError;
  try {
    const core::TAnyArray input =
        core::TAnyArray::CreateFromVariant(idlist, true, core::NullAware::kOn);
    if (input.Count() == 0) {
      // Nothing asked, no document to read.
      list = core::TAnyArray::CreateTyped({core::akInteger, core::akInteger, core::akNested},
                                          core::NullAware::kOn)
                 .SaveToVariant(true);
    } else {
      db::Session& session = CurrentSession();
      forms::ValuesUnion reading(input, session);
      const std::string document = std::to_string(reading.DocumentId());
      // Labels that other sessions see at once, sent without waiting for their answers: the
      // second write reads the first one's (a failure fails this call), the session's next
      // label write the second one's.
      core::SendModuleAction(session, document + ": Чтение значений документа");
      // fetch_time numbers the page of references from 0.
      reading.Fetch(*PkgValues, static_cast<double>(fetch_time) * kReferencePage + 1,
                    kReferencePage);
      core::SendModuleAction(session, document + ": Документ прочитан");
      list = reading.Table().SaveToVariant(true);
    }
    res = kOk;
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений(union) : ") +
                      e.what());
    HandleSqlError(e.what());
  }
  documents_registration_.EndRead(read);
  AcquireNumberedSession(-1);
  return res;
}

int32_t TDocFormz::DocFUpdateValueAll(int32_t value_repeat, const Variant& list,
                                      int32_t& newid_doc, int32_t session_num) {
  if (!Registered()) return kSqlEof;
  const std::string number = std::to_string(session_num);
  if (!AcquireNumberedSession(session_num)) {
    // Nothing lands in a transaction the client did not name.
    WriteUserProtocol("Не найдена сессия " + number);
    AcquireNumberedSession(-1);
    return kSessionFailure;
  }
  int32_t res = kSqlError;
  try {
    db::Session& session = CurrentSession();
    const auto line = [this](const std::string& text) { WriteUserProtocol(text); };
    value_save::SaveBuilder builder(session, kPieceChars, line);
    core::TAnyArray rows = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    // The document id as the client sent it; an empty list names none.
    const std::string document = rows.Count() > 0 ? VarToStr(rows.GetValue(0, 0)) : "";
    if (rows.Count() > 0) {
      line("**Модификация Документа ID=" + document + " Номер сессии=" + number);
    }
    SetActionName(document + ": Сохрание документа", session);
    for (int32_t r = 0; r < rows.Count(); ++r) {
      const std::string id = VarToStr(rows.GetValue(r, 0));
      const std::string prop = VarToStr(rows.GetValue(r, 1));
      builder.AddByMode(rows.GetValue(r, 2).ToInt32(), rows.GetNested(r, 4),
                        rows.GetValue(r, 0).ToInt32(), rows.GetValue(r, 1).ToInt32(),
                        {id, prop, id, prop});
    }
    value_save::SaveCollections made = builder.Take();
    newid_doc = -1;
    session.Commit();  // the client's pending work on the session goes first
    db::ObjectValue dlist(session, "T_NUMBER_LIST");
    std::string err_msg;
    const double result = PkgValues->InsValClob(made.values, made.refs, made.pieces, dlist,
                                                err_msg, value_repeat, false, true);
    session.Commit();
    line("**Документа ID=" + document + " записан в сессии " + session.Name());
    SetActionName(document + ": Документ сохранен", session);
    if (!err_msg.empty()) line(value_save::kSaveFailure + err_msg);
    res = value_save::SaveStatus(result, dlist, err_msg, newid_doc, line);
  } catch (const std::exception& e) {
    res = kSqlError;
    AcquireNumberedSession(-1);
    try {
      MainSession()->Rollback();
    } catch (const std::exception&) {
      // The failure below is what the client hears of.
    }
    WriteUserProtocol(value_save::kSaveFailure + std::string(e.what()));
    HandleSqlError(e.what());
    return res;
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::docformz
