#pragma once
// Private to the access layer: the database's ISO timestamp text <-> TDateTime serial.
// 25569.0 is 1970-01-01; before 1899-12-30 the serial's fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00), as TDateTime does. Precision is the millisecond.
#include <optional>
#include <string>
#include <string_view>

namespace talvex::db::internal {

// Accepts "YYYY-MM-DD", optionally followed by " HH:MM[:SS[.fraction]]" (or 'T'), and ignores a
// trailing zone offset (the database writes local times of the session's zone).
std::optional<double> ParseTimestamp(std::string_view text);

// "YYYY-MM-DD HH:MM:SS", with ".mmm" when the serial has milliseconds. Throws DbError for a
// serial outside the years 1..9999 that a TDateTime (and Oracle's DATE) holds, NaN included.
std::string FormatTimestamp(double serial);

}  // namespace talvex::db::internal
