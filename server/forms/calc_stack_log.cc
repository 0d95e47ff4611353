/*
 * Turns a call stack's log object into the client's outputs in two steps. ReadCalcLog copies each
 * element into a plain CalcLogEntry and keeps NULLs as empty optionals. ConvertCalcLog then walks
 * those entries in order to build the result table, the failure count, the last return code and
 * the protocol text.
 */
#include "server/forms/calc_stack_log.h"

#include <algorithm>
#include <limits>

#include "platform/db/object_value.h"
#include "platform/text/format.h"

namespace talvex::forms {
namespace {

using core::TAnyArray;

// Indexes of the two nested columns in the six-column table that ConvertCalcLog creates.
constexpr int kRefreshColumn = 4, kErrPropColumn = 5;

std::optional<std::string> TextAttr(const db::ObjectValue& object, const char* name) {
  if (object.AttrIsNull(name)) return std::nullopt;
  return object.Attr(name).AsString();
}

// Clamps rather than truncates: a stored 3000000000 becomes 2147483647, not a wrapped negative
// number.
int32_t ToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// NULL stays absent, so ConvertCalcLog can tell a missing code from a real -1.
std::optional<int32_t> IntValue(const db::Value& value) {
  if (value.IsNull()) return std::nullopt;
  return ToInt32(value.AsInteger());
}

}  // namespace

std::string ShownLogText(const std::optional<std::string>& text) {
  if (!text) return "null";
  return text->empty() ? "[empty]" : *text;
}

std::string ShownReturnCode(const CalcLogEntry& entry) {
  return entry.return_code ? std::to_string(*entry.return_code) : "null";
}

// Each log element yields one entry, so an entry's index matches its element's index even where
// the element is NULL.
std::vector<std::optional<CalcLogEntry>> ReadCalcLog(const db::ObjectValue& log) {
  std::vector<std::optional<CalcLogEntry>> entries;
  for (int i = 0; i < log.ElementCount(); ++i) {
    if (log.ElementIsNull(i)) {
      entries.emplace_back();
      continue;
    }
    const db::ObjectValue& element = log.ObjElement(i);
    // Both the slot and the object it holds may be NULL; either one gives an empty entry.
    if (element.IsNull()) {
      entries.emplace_back();
      continue;
    }
    CalcLogEntry entry;
    entry.function_descr = TextAttr(element, "FUNCTION_DESCR");
    entry.ora_err_mess = TextAttr(element, "ORA_ERR_MESS");
    entry.user_mess = TextAttr(element, "USER_MESS");
    entry.return_code = IntValue(element.Attr("RETURN_CODE"));
    const db::ObjectValue& refresh = element.ObjAttr("REFRESH_DOC_LIST");
    // A NULL refresh list leaves refresh_doc_list absent, while a present but empty list becomes
    // an empty vector, and the text shows the two differently.
    if (!refresh.IsNull()) {
      entry.refresh_doc_list.emplace();
      for (int r = 0; r < refresh.ElementCount(); ++r) {
        const db::ObjectValue& item = refresh.ObjElement(r);
        if (refresh.ElementIsNull(r) || item.IsNull()) {
          entry.refresh_doc_list->emplace_back();
        } else {
          entry.refresh_doc_list->push_back(CalcLogEntry::Refresh{
              IntValue(item.Attr("DOCUMENT_ID")), IntValue(item.Attr("DOCPROP_ID"))});
        }
      }
    }
    const db::ObjectValue& errors = element.ObjAttr("ERR_PROP_LIST");
    if (!errors.IsNull()) {
      entry.err_prop_list.emplace();
      for (int e = 0; e < errors.ElementCount(); ++e) {
        entry.err_prop_list->push_back(IntValue(errors.Element(e)));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

CalcLogOutputs ConvertCalcLog(const std::vector<std::optional<CalcLogEntry>>& entries) {
  CalcLogOutputs out{TAnyArray::CreateTyped({core::akString, core::akString, core::akString,
                                             core::akInteger, core::akNested, core::akNested},
                                            core::NullAware::kOn)};
  for (size_t i = 0; i < entries.size(); ++i) {
    // A NULL entry adds no row or line, but i still advances, so the [F-n] numbers keep the log's
    // indexes.
    if (!entries[i]) continue;
    const CalcLogEntry& entry = *entries[i];
    const std::string descr = ShownLogText(entry.function_descr);
    const std::string ora = ShownLogText(entry.ora_err_mess);
    const std::string user = entry.user_mess.value_or("");
    const int32_t code = entry.return_code.value_or(-1);
    // For example, the codes 0, 4, -3 and one missing code count 3; the missing one is shown as -1
    // in the row.
    if (!entry.return_code || code == 4 || code < 0) ++out.count;
    // This is overwritten by each non-NULL entry, so the last one wins; an empty or all-NULL log
    // keeps 0.
    out.return_code = code;

    const int32_t row = out.table.AddRow({descr, ora, user, code, 0, 0});
    if (!out.text.empty()) out.text += "\r\n";
    out.text += text::Format("[F-%d]: %s ORA_ERR_MESS=%s, USER_MESS=%s, RETURN_CODE=%s",
                             {static_cast<int64_t>(i), descr, ora, user.empty() ? "[empty]" : user,
                              ShownReturnCode(entry)});

    // The path has three shown forms: "not assigned" for a NULL list, "[empty]" when the list has
    // no non-NULL items, and otherwise doc.prop pairs joined by "/", such as 12.5/12.7.
    std::string path = "not assigned";
    if (entry.refresh_doc_list) {
      TAnyArray& refresh = out.table.GetNested(row, kRefreshColumn);
      refresh.SetTypes({core::akInteger, core::akInteger});
      path.clear();
      for (const auto& item : *entry.refresh_doc_list) {
        if (!item) continue;
        // A missing id in an item is written as 0 in both the row and the text.
        const int32_t doc = item->document_id.value_or(0), prop = item->docprop_id.value_or(0);
        refresh.AddRow({doc, prop});
        if (!path.empty()) path += "/";
        path += std::to_string(doc) + "." + std::to_string(prop);
      }
      if (path.empty()) path = "[empty]";
    }
    out.text += " REFRESH_PATH=" + path;

    // Unlike the refresh column, this one is always typed, so a NULL error list and an empty one
    // both give a typed empty table and "empty" in the text.
    TAnyArray& errors = out.table.GetNested(row, kErrPropColumn);
    errors.SetTypes({core::akInteger});
    std::string list;
    for (const std::optional<int32_t>& prop : entry.err_prop_list.value_or(
             std::vector<std::optional<int32_t>>{})) {
      errors.AddRow({prop.value_or(0)});
      if (!list.empty()) list += ", ";
      list += std::to_string(prop.value_or(0));
    }
    out.text += " ERR_PROP_LIST=[" + (list.empty() ? std::string("empty") : list) + "]";
  }
  return out;
}

}  // namespace talvex::forms
