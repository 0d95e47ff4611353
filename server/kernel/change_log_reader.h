#pragma once
// Reads the value and reference modification records back from a client protocol file, as the
// users registry's SQLUser wrote them: each record is a done line
//
//   ? 12-Dec-2026 20:10:00 0-1 Выполнено: **Модификация значения: ID=101 PROP=5
//
// followed by the done lines of its value and its kind (the first and second cells of a value,
// or the target and action of a reference), each with its timing line; a text's line breaks
// and backslashes are escaped in its line (server/core/log's layout), and read back. The SID
// in front ("0-1", "05", "123") may be any one word.
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/datetime.h"

namespace talvex::kernel {

struct ChangeRecord {
  std::string date;         // "dd-Mon-yyyy hh:mm:ss", the record line's stamp
  std::string document_id;  // decimal digits
  std::string docprop_id;   // decimal digits
  std::string value;        // the value line's text, each word after a blank: " a b"
  std::string kind;         // the kind line's text, in the same form
};

// Calls `each` for every record in `in` whose document and property ids are decimal digits.
// A record's value and kind are the next two done lines after it, whatever they hold (timing
// lines and start lines are passed over); a record whose ids are not
// digits is skipped together with those two lines, and a record cut off by the end of the
// file is dropped. Throws what `each` throws, or std::ios_base::failure on a read error.
void ReadChangeRecords(std::istream& in, const std::function<void(const ChangeRecord&)>& each);

// The date of a day folder of the protocol files, named "dd-mm-yyyy"; nothing for any other
// name (a locale plays no part).
std::optional<text::TDateTime> DayFolderDate(std::string_view name);

}  // namespace talvex::kernel
