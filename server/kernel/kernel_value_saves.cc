// Whole saves of formalized documents through PKG_VALUES: the values of a list of nested
// documents with deletions (DocFInsValList) and one document's values and references
// (DocFUpdateValueAll). Both build the collections and their modification protocol lines with
// 128-character pieces, run on the numbered session named and commit nothing: the client
// commits. A numbered session that cannot be taken answers -100 and writes nothing, so that
// no value lands in a transaction the client did not name.
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/value_save/save_collections.h"
#include "server/value_save/save_result.h"

namespace talvex::kernel {
namespace {

// Width, in characters, of each text piece the SaveBuilder cuts long values into. Both saves below
// use it.
constexpr std::size_t kKernelPieceChars = 128;
using value_save::kSaveFailure;

// Reads a cell as a 32-bit integer. The saves use it for groups, ids and modes in the client's
// rows.
int32_t Cell(const core::TAnyArray& rows, int32_t row, int32_t col) {
  return rows.GetValue(row, col).ToInt32();
}

std::string Text(const core::TAnyArray& rows, int32_t row, int32_t col) {
  return VarToStr(rows.GetValue(row, col));
}

// A client's list; Empty or Null (a list not sent) has no rows.
core::TAnyArray ListRows(const Variant& list) {
  // A list that was not sent yields an empty null-aware table, so rows.Count() is 0 and the save
  // or deletion step that reads it is skipped.
  if (list.IsEmpty() || list.IsNull()) return core::TAnyArray(core::NullAware::kOn);
  return core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
}

// Reports how many values, references and text pieces the builder holds before they are taken. For
// example, head "**X: " with 3 values, 1 reference and 2 pieces gives "**X:
// T_DOCF_PROP_VALUES.COUNT=3 T_DOCF_REF_VALUE_LIST.COUNT=1 T_DOCF_PROP_VAR_LIST.COUNT=2".
std::string CountsLine(const char* head, const value_save::SaveBuilder& builder) {
  return std::string(head) + "T_DOCF_PROP_VALUES.COUNT=" + std::to_string(builder.ValueCount()) +
         " T_DOCF_REF_VALUE_LIST.COUNT=" + std::to_string(builder.RefCount()) +
         " T_DOCF_PROP_VAR_LIST.COUNT=" + std::to_string(builder.PieceCount());
}

}  // namespace

// When the numbered session cannot be taken, the missing number goes to the user protocol and
// AcquireNumberedSession(-1) is called before returning false. Each save makes that same call when
// it finishes.
bool TKernel::AcquireSaveSession(int32_t session_num) {
  if (AcquireNumberedSession(session_num)) return true;
  WriteUserProtocol("Не найдена сессия " + std::to_string(session_num));
  AcquireNumberedSession(-1);
  return false;
}

// Each row of list holds the group in column 0, the source document in 1, the source property in
// 2, the kind in 3, the document id in 4, the mode in 6 and the nested value in 8. Consecutive
// rows sharing a group form one T_DOCF_VAL_LIST document. The whole batch goes into one
// T_DOCF_NESTED_VAL_LIST whose source attributes come from row 0. dellist is handled afterwards.
int32_t TKernel::DocFInsValList(int32_t value_repeat, const Variant& list, int32_t session_num,
                                std::string& emsg, const Variant& dellist) {
  emsg.clear();
  // An unregistered client gets kSqlEof before any session is touched.
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // This kKernelFailure is the -100 answer, returned before anything is built or written.
  if (!AcquireSaveSession(session_num)) return kKernelFailure;
  int32_t res = kOk;
  try {
    core::TAnyArray rows = ListRows(list);
    const core::TAnyArray deletions = ListRows(dellist);
    // Rows must arrive grouped. A group value that reappears after another group starts a second
    // document rather than extending the first.
    if (rows.Count() > 0) {
      if (pkgValues == nullptr) throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
      db::Session& session = CurrentSession();
      WriteUserProtocol("**Модификация Документа ID=" + Text(rows, 0, 1) +
                        " Номер сессии=" + std::to_string(session_num));
      value_save::SaveBuilder builder(session, kKernelPieceChars,
                                      [this](const std::string& line) { WriteUserProtocol(line); });
      db::ObjectValue documents(session, "T_DOCF_VAL_LIST");
      // Moves what the builder has gathered into a new document entry. The entry's DOCUMENT_ID$ is
      // read from column 4 of the group's last row.
      const auto close_document = [&](int32_t last_row) {
        value_save::SaveCollections made = builder.Take();
        db::ObjectValue& document = documents.AppendObject();
        document.SetAttr("DOCUMENT_ID$", Cell(rows, last_row, 4));
        document.ObjAttr("VAL_LIST$") = std::move(made.values);
        document.ObjAttr("REF_LIST$") = std::move(made.refs);
        document.ObjAttr("CLOB_LIST$") = std::move(made.pieces);
      };
      // For example, groups 7, 7, 9 close the first document at row 1 with row 1's id when row 2
      // is met. The 9 group is closed after the loop.
      int32_t group = Cell(rows, 0, 0);
      for (int32_t r = 0; r < rows.Count(); ++r) {
        if (Cell(rows, r, 0) != group) {
          WriteUserProtocol(CountsLine("**Формирование T_DOCF_VAL: ", builder));
          close_document(r - 1);
          group = Cell(rows, r, 0);
        }
        // Value lines name the group and the source document, reference lines the document
        // and the source property.
        builder.AddByMode(Cell(rows, r, 6), rows.GetNested(r, 8), Cell(rows, r, 4),
                          Cell(rows, r, 5),
                          {Text(rows, r, 0), Text(rows, r, 1), Text(rows, r, 4), Text(rows, r, 2)});
      }
      // The log entries of this save identify the document by row 0's group column, not by its
      // column 4.
      const int32_t first_document = Cell(rows, 0, 0);
      FUsrMgr->LogUser(FUserNum, "Сохранение документа ...", first_document,
                       pkgValues->GetSession(), "");
      WriteUserProtocol(CountsLine("**LastФормирование T_DOCF_VAL: ", builder));
      // The last group is never closed inside the loop, so it is closed here. With a single group
      // this is the only document.
      close_document(rows.Count() - 1);
      db::ObjectValue nested_list(session, "T_DOCF_NESTED_VAL_LIST");
      db::ObjectValue& nested = nested_list.AppendObject();
      nested.SetAttr("DOCSOURCE_ID$", Cell(rows, 0, 1));
      nested.SetAttr("DOCPROPSOURCE_ID$", Cell(rows, 0, 2));
      nested.SetAttr("DOCKIND_ID$", Cell(rows, 0, 3));
      nested.ObjAttr("DOCF_LIST$") = std::move(documents);

      WriteUserProtocol("Сохранение документа ...", true);
      db::ObjectValue dlist(session, "T_NUMBER_LIST");
      std::string err_msg;
      double result = 0;
      // The inner catch writes "Обработано" so that it pairs with the "Сохранение документа ..."
      // line above, then rethrows to the outer handler.
      try {
        result = pkgValues->InsValList(nested_list, dlist, err_msg, value_repeat, false, true,
                                       false);
      } catch (...) {
        WriteUserProtocol("Обработано");
        throw;
      }
      WriteUserProtocol("Обработано");
      // The package's numeric result, rounded to the nearest integer, becomes the return code.
      res = static_cast<int32_t>(std::lround(result));
      // Any package error text ends the call with the package's result and skips the deletions.
      // This return bypasses the final AcquireNumberedSession(-1), so it makes that call itself.
      if (!err_msg.empty()) {
        emsg = err_msg;
        WriteUserProtocol(kSaveFailure + err_msg);
        FUsrMgr->LogUser(FUserNum, "Ошибка при сохранении", first_document,
                         pkgValues->GetSession(), err_msg);
        AcquireNumberedSession(-1);
        return res;
      }
      WriteUserProtocol("**Документа ID=" + Text(rows, 0, 1) + " записан в сессии " +
                        session.Name());
      FUsrMgr->LogUser(FUserNum, "Документ сохранен", first_document, pkgValues->GetSession(),
                       "");
    }
    // Deletions run when no rows were saved or the save's result was non-negative. The id list is
    // built on FSession, not on the session from CurrentSession().
    if (res >= 0 && deletions.Count() > 0) {
      if (pkgValues == nullptr) throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
      db::ObjectValue ids(*FSession, "T_NUMBER_LIST");
      for (int32_t r = 0; r < deletions.Count(); ++r) {
        const int32_t id = Cell(deletions, r, 0);
        ids.AppendElement(id);
        FUsrMgr->LogUser(FUserNum, "Удаление документа ...", id, FSession.get(), "");
      }
      std::string err_msg;
      // A deletion error text is logged but does not return early; res still takes the package's
      // rounded result.
      const double result = pkgValues->DelDocList(ids, err_msg, true, false);
      if (!err_msg.empty()) {
        emsg = err_msg;
        WriteUserProtocol("772. SQL ошибка при изменении значений(DocFInsValList) : " + err_msg);
        FUsrMgr->LogUser(FUserNum, "Ошибка при удалении документа", -1, FSession.get(), err_msg);
      }
      res = static_cast<int32_t>(std::lround(result));
    }
  } catch (const std::exception& e) {
    res = kSqlError;
    FUsrMgr->LogUser(FUserNum, "Ошибка сохранения", -1, FSession.get(), e.what());
    emsg = e.what();
    WriteUserProtocol(kSaveFailure + std::string(e.what()));
    HandleSqlError(e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

// The rows describe one document: column 0 is the document id, 1 the property, 2 the mode and 4
// the nested value. The id and property texts serve both value and reference lines. newid_doc is
// set by SaveStatus after the package call.
int32_t TKernel::DocFUpdateValueAll(int32_t value_repeat, const Variant& list,
                                    int32_t& newid_doc, int32_t session_num, int32_t identify,
                                    std::string& emsg) {
  emsg.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  if (!AcquireSaveSession(session_num)) return kKernelFailure;
  int32_t res = kOk;
  try {
    core::TAnyArray rows = ListRows(list);
    if (rows.Count() > 0) {
      if (pkgValues == nullptr) throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
      db::Session& session = CurrentSession();
      const std::string first_id = Text(rows, 0, 0);
      WriteUserProtocol("**Модификация Документа ID=" + first_id + " Номер сессии=" +
                        std::to_string(session_num));
      value_save::SaveBuilder builder(session, kKernelPieceChars,
                                      [this](const std::string& line) { WriteUserProtocol(line); });
      for (int32_t r = 0; r < rows.Count(); ++r) {
        const std::string id = Text(rows, r, 0), prop = Text(rows, r, 1);
        builder.AddByMode(Cell(rows, r, 2), rows.GetNested(r, 4), Cell(rows, r, 0),
                          Cell(rows, r, 1), {id, prop, id, prop});
      }
      value_save::SaveCollections made = builder.Take();
      const int32_t first_document = Cell(rows, 0, 0);
      FUsrMgr->LogUser(FUserNum, "Сохранение документа ...", first_document,
                       pkgValues->GetSession(), "");
      WriteUserProtocol("Сохранение документа ...", true);
      // newid_doc stays -1 if the package call throws.
      newid_doc = -1;
      db::ObjectValue dlist(session, "T_NUMBER_LIST");
      std::string err_msg;
      // identify is passed as a flag, so any non-zero value counts as true.
      const double result = pkgValues->InsValClob(made.values, made.refs, made.pieces, dlist,
                                                  err_msg, value_repeat, false, identify != 0);
      WriteUserProtocol("Обработано");
      // An error text here does not end the call. SaveStatus still derives res from result, dlist
      // and err_msg.
      if (!err_msg.empty()) {
        emsg = err_msg;
        WriteUserProtocol(kSaveFailure + err_msg);
        FUsrMgr->LogUser(FUserNum, "Ошибка при сохранении", first_document,
                         pkgValues->GetSession(), err_msg);
      } else {
        WriteUserProtocol("**Документа ID=" + first_id + " записан в сессии " + session.Name());
        FUsrMgr->LogUser(FUserNum, "Документ сохранен", first_document, pkgValues->GetSession(),
                         "");
      }
      res = value_save::SaveStatus(result, dlist, err_msg, newid_doc,
                                   [this](const std::string& line) { WriteUserProtocol(line); });
    }
  } catch (const std::exception& e) {
    // In this handler the exception text reaches the protocol and the logs, while emsg keeps
    // whatever it held.
    res = kSqlError;
    FUsrMgr->LogUser(FUserNum, "Ошибка сохранения", -1, FSession.get(), e.what());
    WriteUserProtocol(kSaveFailure + std::string(e.what()));
    HandleSqlError(e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
