/*
 * Decodes what a search call sends. ReadTable unpacks a client's packed table with null awareness
 * on, and ReadKinds and ReadNames take column 0 of each row from it. Blank tells whether a package
 * message has any non-whitespace character, and PageRows turns a page's fetchcount into rows per
 * cursor fetch.
 */
#include "server/search/search_call.h"

#include <algorithm>
#include <stdexcept>

namespace talvex::search {
namespace {

constexpr int kMaxPageRows = 10000;

}  // namespace

core::TAnyArray ReadTable(const Variant& image) {
  if (image.IsEmpty() || image.IsNull()) return core::TAnyArray(core::NullAware::kOn);
  return core::TAnyArray::CreateFromVariant(image, true, core::NullAware::kOn);
}

std::vector<uint8_t> ReadKinds(const Variant& image) {
  const core::TAnyArray table = ReadTable(image);
  std::vector<uint8_t> kinds;
  for (int32_t row = 0; row < table.Count(); ++row) {
    const int32_t kind = table.GetValue(row, 0).ToInt32();
    // A kind must fit a byte; 300 throws instead of wrapping to 44.
    if (kind < 0 || kind > 255) {
      throw std::invalid_argument("Invalid " + std::to_string(kind) + " type");
    }
    kinds.push_back(static_cast<uint8_t>(kind));
  }
  return kinds;
}

std::vector<std::string> ReadNames(const Variant& image) {
  const core::TAnyArray table = ReadTable(image);
  std::vector<std::string> names;
  for (int32_t row = 0; row < table.Count(); ++row) {
    names.push_back(VarToStr(table.GetValue(row, 0)));
  }
  return names;
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

int PageRows(int32_t fetchcount) {
  // The addition is done in 64 bits so INT32_MAX + 1 cannot overflow. For example, 20 gives 21, -1
  // and -2 give 1, and kReadAllRows gives 10000.
  return static_cast<int>(std::clamp<int64_t>(int64_t{fetchcount} + 1, 1, kMaxPageRows));
}

}  // namespace talvex::search
