/*
 * Converts XML texts and lists between their wire forms and plain strings. An incoming table is
 * joined row by row from its first column, an outgoing text goes back as a one-row table, and a
 * list is split at each semicolon.
 */
#include "server/forms/xml_transport.h"

#include <cstdint>

#include "server/core/tables/any_array.h"

namespace talvex::forms {

std::string TransportText(const Variant& table) {
  const core::TAnyArray rows =
      core::TAnyArray::CreateFromVariant(table, true, core::NullAware::kOn);
  std::string text;
  // Only column 0 is read, and rows are joined in order; for example, rows "<a>" and "</a>" give
  // "<a></a>".
  for (int32_t r = 0; r < rows.Count(); ++r) text += VarToStr(rows.GetValue(r, 0));
  return text;
}

Variant TransportTable(const std::string& text) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString}, core::NullAware::kOn);
  table.AddRow({text});
  return table.SaveToVariant(true);
}

Variant JoinedPieces(const db::ObjectValue& pieces) {
  std::string text;
  for (int i = 0; i < pieces.ElementCount(); ++i) text += pieces.Element(i).AsString();
  return TransportTable(text);
}

Variant ClobTable(const db::Value& clob) {
  // A NULL CLOB is answered with a fixed marker text rather than an empty table, so the client
  // always gets one row.
  return TransportTable(clob.IsNull() ? "файл пуст" : clob.AsString());
}

std::vector<std::string> ListItems(const Variant& list) {
  const std::string text = VarToStr(list);
  std::vector<std::string> items;
  std::size_t start = 0;
  // Each ";" ends an item, and empty items are kept: "a;;b;" gives "a", "" and "b".
  for (std::size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

void AppendListElements(const Variant& list, db::ObjectValue& collection) {
  // Items are appended in list order, empty ones included.
  for (const std::string& item : ListItems(list)) collection.AppendElement(item);
}

}  // namespace talvex::forms
