#pragma once
// How XML texts and lists cross the wire in the XML exchange, for the kernel and the document
// forms object alike: a text as a compressed table of one string column (sent in as many rows
// as the client likes, answered in one), a separated list as items each ended by ";".
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/value.h"
#include "platform/variant/variant.h"

namespace talvex::forms {

// Whether the client sent a text at all: neither Empty nor Null.
inline bool TextSent(const Variant& text) { return !text.IsEmpty() && !text.IsNull(); }
// The text a transport table carries: column 0 of its rows joined in row order. Throws what
// the table's reader throws for a value that is no such table (an empty variant included).
std::string TransportText(const Variant& table);
// `text` as a transport table of one row.
Variant TransportTable(const std::string& text);
// The pieces of a text collection joined, as a transport table of one row.
Variant JoinedPieces(const db::ObjectValue& pieces);
// A CLOB the database answered, as a transport table: its whole text, or "файл пуст" when
// it is NULL.
Variant ClobTable(const db::Value& clob);

// The items of a separated list: each piece a ";" ends; a rest without one is dropped
// ("12;15" gives 12 alone, "12;15;" both).
std::vector<std::string> ListItems(const Variant& list);
// The items appended to a text collection.
void AppendListElements(const Variant& list, db::ObjectValue& collection);

}  // namespace talvex::forms
