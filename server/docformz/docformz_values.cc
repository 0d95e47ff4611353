// The values of one property of a formalized document at a time, on the current session:
// reading, replacing values and references, deleting, and the calculated values of a document.
#include <exception>
#include <string>
#include <string_view>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/calc_values.h"

namespace talvex::docformz {
namespace {

constexpr int32_t kReferenceKind = 9;       // to documents of other kinds
constexpr int32_t kBackReferenceKind = 12;  // written on the database's side, never here

// Both kinds choose the reference statements for reading and deleting. Only kind 9 is refused by
// DocFUpdateValueList, and kind 12 returns early from DocFUpdateRefValuesList.
bool IsReference(int32_t kind) { return kind == kReferenceKind || kind == kBackReferenceKind; }

// Kinds whose values are replaced whole for repeat 0, their old values deleted first.
bool IsDeletedFirst(int32_t kind) {
  // Kinds 1, 10, 11 and 16 are also calculable, while 20 and 21 are not. DocFUpdateValueList
  // applies this deletion only when value_repeat is 0.
  switch (kind) {
    case 1: case 10: case 11: case 16: case 20: case 21: return true;
    default: return false;
  }
}
// Kinds that keep no written value when calculated.
bool IsCalculable(int32_t kind) { return kind == 1 || kind == 10 || kind == 11 || kind == 16; }
// Kinds whose three value parts are text.
bool IsText(int32_t kind) { return kind == 1 || kind == 20 || kind == 21; }
// Kinds whose value is a whole number.
bool IsNumeric(int32_t kind) { return kind == 10 || kind == 11 || kind == 16; }

// The number mask of the string utilities: an optional sign, 1 to 22 digits, trailing blanks.
bool IsWholeNumber(std::string_view text) {
  // Only trailing blanks are trimmed. "-42  " passes, while " 42", "12.5" and "+" fail. An empty
  // or all-blank text gives npos and fails.
  std::size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  text = text.substr(0, end + 1);
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  // The 22-digit limit counts digits after the sign. A 23-digit text fails even without a sign.
  return !text.empty() && text.size() <= 22 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A cell as text; a column the table lacks reads as empty text.
std::string Cell(const core::TAnyArray& rows, int32_t row, int32_t col) {
  // Only the column is checked, so callers must pass a row below Count. A one-column list gives
  // empty texts for columns 1 and 2, and those cells are then skipped.
  return col < rows.TypesCount() ? VarToStr(rows.GetValue(row, col)) : std::string();
}

// The shape of the list DocFGetValueList hands back, for both plain and reference properties.
core::TAnyArray ThreeTexts() {
  return core::TAnyArray::CreateTyped({core::akString, core::akString, core::akString},
                                      core::NullAware::kOn);
}

}  // namespace

// Returns false when no row is found, leaving kind and script untouched. For example, "calc|x"
// gives "calc", a script without "|" stays whole, and "|x" gives an empty script.
bool TDocFormz::PropertyKind(int32_t docprop_id, int32_t& kind, std::string& script) {
  db::Query& q = statements_.qDocFGetKindTypeByPropID;
  // Closed first because this shared statement may still be open from an earlier call.
  q.Close();
  q.SetVariable("DOCPROP_ID", docprop_id);
  q.Execute();
  const bool found = !q.Eof();
  if (found) {
    kind = static_cast<int32_t>(q.Field("DOCPROP_KIND").AsInteger());
    // The calculation script is its part before the first "|".
    const std::string whole = q.Field("DOCPROP_SCRIPT").AsString();
    script = whole.substr(0, whole.find('|'));
  }
  q.Close();
  return found;
}

// Swallows its own failure so that callers can go on to log the error that caused the rollback.
void TDocFormz::RollbackCurrent() {
  try {
    CurrentSession().Rollback();
  } catch (const std::exception&) {
    // The failure that led here is what the client hears of.
  }
}

// When the object is unregistered, docprop_kind is left as the caller passed it. When the property
// is not found, docprop_kind is -1 and the list is an empty Variant.
int32_t TDocFormz::DocFGetValueList(int32_t document_id, int32_t docprop_id,
                                    int32_t value_repeat, Variant& list, int32_t& docprop_kind) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  docprop_kind = -1;
  try {
    int32_t kind = -1;
    std::string script;
    if (!PropertyKind(docprop_id, kind, script)) {
      WriteUserProtocol(
          "770. SQL ошибка при чтении списка значений (ошибка при получении типа реквизита)");
      return kSqlError;
    }
    docprop_kind = kind;
    const bool reference = IsReference(kind);
    core::TAnyArray values = ThreeTexts();
    int32_t res = kOk;
    // The inner try lets a failing query still hand back the rows read so far, with kSqlError. The
    // outer catch covers the kind lookup and returns an empty Variant.
    try {
      db::Query& q = reference ? statements_.qDocFGetRefValuesList : statements_.qDocFGetValuesList;
      q.Close();
      q.SetVariable("DOCUMENT_ID", document_id);
      q.SetVariable("DOCPROP_ID", docprop_id);
      // The reference statement takes no REPEAT, so value_repeat plays no part for kinds 9 and 12.
      if (!reference) q.SetVariable("REPEAT", value_repeat);
      // Missing parts read as empty text.
      const char* const columns[2][3] = {{"V", "V_UP", "V_DOWN"},
                                         {"DOCUMENT_ID", "DOCUMENT_NAME", "DOCKIND_NAME"}};
      const auto& names = columns[reference ? 1 : 0];
      for (q.Execute(); !q.Eof(); q.Next()) {
        values.AddRow({q.Field(names[0]).AsString(), q.Field(names[1]).AsString(),
                       q.Field(names[2]).AsString()});
      }
      q.Close();
      // No rows gives kSqlEof. The list is still an empty three-column table, not an empty
      // Variant.
      if (values.Count() == 0) res = kSqlEof;
    } catch (const std::exception& e) {
      WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений") +
                        (reference ? "(ref types)" : "(simple types)") + " : " + e.what());
      HandleSqlError(e.what());
      res = kSqlError;
    }
    list = values.SaveToVariant(true);
    return res;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

// Stores nothing. It answers only whether the object is registered.
int32_t TDocFormz::DocFInsertValue(int32_t, int32_t, const std::string&, int32_t) {
  return Registered() ? kOk : kSqlEof;
}

// Does not check Registered; its callers do. When commit is false, the deletion stays in the open
// transaction so that DocFUpdateValueList can commit it or roll it back together with its inserts.
int32_t TDocFormz::DeleteValues(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                bool commit) {
  try {
    int32_t kind = -1;
    std::string script;
    if (!PropertyKind(docprop_id, kind, script)) {
      WriteUserProtocol(
          "773. SQL ошибка при удалении значений (ошибка при получении типа реквизита)");
      return kSqlError;
    }
    // A reference property's values are its direct references, all of them.
    db::Query& q =
        IsReference(kind) ? statements_.qDocFDeletePropRefValues : statements_.qDocFDeleteValues;
    q.SetVariable("DOCUMENT_ID", document_id);
    q.SetVariable("DOCPROP_ID", docprop_id);
    q.SetVariable("REPEAT", value_repeat);
    q.Execute();
    // Commits the statement's own session, not necessarily CurrentSession.
    if (commit) q.GetSession()->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("773. SQL ошибка при удалении значений : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFDeleteValues(int32_t document_id, int32_t docprop_id,
                                    int32_t value_repeat) {
  if (!Registered()) return kSqlEof;
  return DeleteValues(document_id, docprop_id, value_repeat, true);
}

// The order of steps is: kind lookup, the optional delete-first, the calculated shortcut, refusal
// of kind 9, deletion for this repeat, one insert per non-empty cell, the repeat-0 row, and
// finally a single commit.
int32_t TDocFormz::DocFUpdateValueList(int32_t document_id, int32_t docprop_id,
                                       int32_t value_repeat, const Variant& list) {
  if (!Registered()) return kSqlEof;
  try {
    int32_t kind = -1;
    std::string script;
    if (!PropertyKind(docprop_id, kind, script)) {
      WriteUserProtocol(
          "773. SQL ошибка при удалении значений (ошибка при получении типа реквизита)");
      return kSqlError;
    }
    db::Session& session = CurrentSession();
    // Nothing is committed before the new values are in: a failure keeps the old ones.
    if (IsDeletedFirst(kind) && value_repeat == 0 &&
        DeleteValues(document_id, docprop_id, value_repeat, false) != kOk) {
      WriteFmtProtocol(
          "Error during DocFUpdateValueList(...) [ошибка при удалении временных значений] : %d",
          {value_repeat});
      return kSqlError;
    }
    // For repeat 0, this commits the deletion made just above. For any other repeat, nothing was
    // deleted here, and only what was already pending is committed.
    if (IsCalculable(kind) && !script.empty()) {
      session.Commit();  // a calculated property keeps no written values
      return kOk;
    }
    // Kind 12 passes this check. It deletes its values, stores nothing in the loop and still gets
    // the repeat-0 row.
    if (kind == kReferenceKind) {
      WriteUserProtocol(
          "773. SQL ошибка при удалении значений (ссылочный реквизит не должен обрабатывается "
          "функцией работы с простыми типами!)");
      return kSqlError;
    }
    // For delete-first kinds at repeat 0, this runs the same deletion a second time.
    db::Query& remove = statements_.qDocFDeleteValues;
    remove.SetVariable("DOCUMENT_ID", document_id);
    remove.SetVariable("DOCPROP_ID", docprop_id);
    remove.SetVariable("REPEAT", value_repeat);
    remove.Execute();

    const core::TAnyArray rows =
        core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    db::Query& insert = statements_.qDocFInsertValue;
    // Every variable is bound on each call because the insert statement is shared.
    const auto store = [&](int32_t plural, int32_t multi, const std::string& value) {
      insert.SetVariable("DOCUMENT_ID", document_id);
      insert.SetVariable("DOCPROP_ID", docprop_id);
      insert.SetVariable("PLURAL", plural);
      insert.SetVariable("REPEAT", value_repeat);
      insert.SetVariable("MULTI", multi);
      insert.SetVariable("DOC_PROP_VALUE", value);
      insert.Execute();
    };
    // The row index is stored as PLURAL and the column index as MULTI. For example, row 2 with
    // texts "a", "" and "c" stores (2, 0, "a") and (2, 2, "c").
    for (int32_t plural = 0; plural < rows.Count(); ++plural) {
      if (IsText(kind)) {
        for (int32_t multi = 0; multi < 3; ++multi) {
          const std::string value = Cell(rows, plural, multi);
          if (!value.empty()) store(plural, multi, value);
        }
      } else if (IsNumeric(kind)) {
        const std::string value = Cell(rows, plural, 0);
        // A value that fails the mask, such as "12.5" or an empty text, is skipped without a
        // message. Its row still uses up its PLURAL number.
        if (IsWholeNumber(value)) store(plural, 0, value);
      } else if (kind != kBackReferenceKind) {
        // Reached only when the list has rows. With an empty list, an unknown kind goes on to the
        // repeat-0 row and the commit.
        RollbackCurrent();  // the old values come back
        WriteUserProtocol(
            "773. SQL ошибка при удалении значений (ошибка при определении типа реквизита(" +
            std::to_string(kind) + "))");
        return kSqlError;
      }
    }
    // A property always keeps a row of repeat 0.
    db::Query& empty = statements_.QDocFInsertNULLValue;
    empty.SetVariable("DOCUMENT_ID", document_id);
    empty.SetVariable("DOCPROP_ID", docprop_id);
    empty.SetVariable("REPEAT", 0);
    empty.Execute();
    // This one commit covers both deletions and all inserts.
    session.Commit();
    return kOk;
  } catch (const std::exception& e) {
    // The rollback undoes any deletions already made in this call.
    RollbackCurrent();
    WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

// Column 0 holds the target document and column 1 the action. Action 2 deletes and action 0 adds,
// and other values are ignored. For example, (7, 2), (8, 0) and (9, 1) delete 7, add 8 and skip 9.
// All deletions run before any additions.
int32_t TDocFormz::DocFUpdateRefValuesList(int32_t document_id, int32_t docprop_id,
                                           int32_t value_repeat, const Variant& list) {
  if (!Registered()) return kSqlEof;
  try {
    int32_t kind = -1;
    std::string script;
    if (!PropertyKind(docprop_id, kind, script)) {
      WriteUserProtocol(
          "797. SQL ошибка при изменении значений ссылочных реквизитов документа (ошибка при "
          "получении типа реквизита)");
      return kSqlError;
    }
    // Nothing has been written yet, so there is nothing to roll back. This refusal goes only to
    // the log file.
    if (!IsReference(kind)) {
      core::LogMessage(
          "Error during DocFUpdateRefValuesList(...) [произведено обращение к простым типам "
          "данных]",
          '?');
      return kSqlError;
    }
    // The list is not read at all for kind 12.
    if (kind == kBackReferenceKind) return kOk;  // kept on the database's side

    const core::TAnyArray rows =
        core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    WriteFmtProtocol("Модификация ссылочных полей для %d.%d", {document_id, docprop_id});
    const auto target = [&](int32_t row) { return rows.GetValue(row, 0).ToInt32(); };
    const auto action = [&](int32_t row) { return rows.GetValue(row, 1).ToInt32(); };
    int32_t removed = 0;
    db::Query& remove = statements_.qDocFDeleteRefValues;
    for (int32_t r = 0; r < rows.Count(); ++r) {
      if (action(r) != 2) continue;
      remove.SetVariable("DOCUMENT_ID", document_id);
      remove.SetVariable("DOCPROP_ID", docprop_id);
      remove.SetVariable("DOCTARGET_ID", target(r));
      // Deletion is limited to this repeat, but the insert statement binds no repeat.
      remove.SetVariable("REPEAT", value_repeat);
      remove.Execute();
      ++removed;
    }
    WriteFmtProtocol(" - удалено   %d значений;", {removed});
    int32_t added = 0;
    db::Query& add = statements_.values.qDocFInsertRefValue;
    for (int32_t r = 0; r < rows.Count(); ++r) {
      if (action(r) != 0) continue;
      add.SetVariable("DOCUMENT_ID", document_id);
      add.SetVariable("DOCPROP_ID", docprop_id);
      add.SetVariable("DOC_PROP_VALUE", target(r));
      add.Execute();
      ++added;
    }
    core::LogMessageFmt(" - добавлено %d значений.", {added}, ' ');
    WriteFmtProtocol(" - добавлено %d значений.", {added});
    // A single commit covers every deletion and addition. Any failure before it rolls back all of
    // them.
    CurrentSession().Commit();
    return kOk;
  } catch (const std::exception& e) {
    RollbackCurrent();
    WriteUserProtocol(
        std::string("797. SQL ошибка при изменении значений ссылочных реквизитов документа : ") +
        e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat) {
  if (!Registered()) return kSqlEof;
  try {
    // Unlike the other calls in this file, this method neither commits nor calls HandleSqlError
    // itself.
    forms::DeleteCalcValues(statements_.values.qDocFDeleteCalcValues, document_id, value_repeat);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("788. SQL ошибка при удалении временных значений документа : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::docformz
