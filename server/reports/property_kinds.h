#pragma once
// How the report walk reads the properties of a document kind: the property kind code it
// derives from doc_kind_properties.docprop_kind, the subtype from the publication pattern's
// group, and the lookup block of a computed property.
//
//   docprop_kind  1 → 1 plain value with a publication pattern     10 → 4 vocabulary value
//                 9 → 2 reference                                  11 → 5 computed value
//                12 → 3 back reference                             16 → 6 document content
//                17 → 7 plain value                          any other → 0 not reported
#include <cstdint>
#include <string>
#include <string_view>

namespace talvex::reports {

uint8_t MapPropertyKind(int32_t docprop_kind);

// The subtype of a plain property from its pattern's group code: 100 → 11 (a number with a
// decimal comma), 200 → 12, 300 → 13 (a date), 400 → 14, 500 → 15, anything else → 0.
uint8_t MapPropertySubtype(int32_t group_code);

// The lookup block of a computed property from its SQL, expected as "SELECT <id expression>,
// <value expression> FROM <tables> WHERE <condition>": the block selects the value expression
// into :value from the same tables where the id expression equals :id (the condition is not
// kept). With f, w and c the first positions (from 1) of " FROM ", " WHERE " and ", ":
// "BEGIN SELECT " + characters c+1..f + " INTO :value " + characters f..w+6 + " (" +
// characters 8..c-1 + " = :id); End;". A marker that is missing makes a block the database
// rejects; nothing is read outside `sql`.
std::string RewritePropertySql(std::string_view sql);

}  // namespace talvex::reports
