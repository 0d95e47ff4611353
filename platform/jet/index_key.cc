#include "platform/jet/index_key.h"

#include <algorithm>
#include <cstring>

#include "platform/jet/general_sort.h"
#include "platform/jet/jet_error.h"

namespace talvex::jet {
namespace {

constexpr std::uint8_t kValueFlag = 0x7F, kNullFlag = 0x00;
constexpr std::uint16_t kGeneralSortOrder = 0x409;

// Little-endian stored bytes to big-endian, the sign bit flipped so that negatives sort first.
std::string SignedInteger(const std::string& stored) {
  std::string out(stored.rbegin(), stored.rend());
  out[0] = static_cast<char>(out[0] ^ 0x80);
  return out;
}

// IEEE numbers: positives with the sign bit flipped, negatives with every bit inverted.
std::string Floating(const std::string& stored) {
  std::string out(stored.rbegin(), stored.rend());
  if (out[0] & 0x80) {
    for (char& c : out) c = static_cast<char>(~c);
  } else {
    out[0] = static_cast<char>(out[0] ^ 0x80);
  }
  return out;
}

// Binary values in eight-byte segments, each followed by 9 when more follow, else by the last
// segment's length.
std::string Segmented(const std::string& bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size() || at == 0; at += 8) {
    std::string segment = bytes.substr(at, 8);
    const std::size_t length = segment.size();
    segment.resize(8, '\0');
    out += segment;
    out.push_back(static_cast<char>(at + 8 < bytes.size() ? 9 : length));
    if (bytes.empty()) break;
  }
  return out;
}

// A GUID's bytes in the order its text shows them (stored, the first three groups are
// little-endian).
std::string GuidInTextOrder(const std::string& stored) {
  if (stored.size() != 16) return stored;
  std::string out = stored;
  std::reverse(out.begin(), out.begin() + 4);
  std::reverse(out.begin() + 4, out.begin() + 6);
  std::reverse(out.begin() + 6, out.begin() + 8);
  return out;
}

}  // namespace

bool KeyEncodable(const Column& column) {
  switch (column.type) {
    case kByte: case kInteger: case kLong: case kCurrency: case kSingle: case kDouble:
    case kDateTime: case kGuid: case kBoolean:
      return true;
    case kText:
      return column.sort_order == kGeneralSortOrder;
    default:
      return false;
  }
}

void AppendKeyColumn(std::string& key, const Column& column, const FieldValue& field, bool ascending,
                     const std::string& index, const std::string& table) {
  const std::size_t start = key.size();
  if (column.type != kBoolean && field.null) {
    key.push_back(static_cast<char>(kNullFlag));
  } else {
    key.push_back(static_cast<char>(kValueFlag));
    switch (column.type) {
      case kByte: key += field.stored; break;
      case kInteger: case kLong: case kCurrency: key += SignedInteger(field.stored); break;
      case kSingle: case kDouble: case kDateTime: key += Floating(field.stored); break;
      case kGuid: key += Segmented(GuidInTextOrder(field.stored)); break;
      // Yes is stored as -1 and no as 0: as a signed byte, yes sorts first.
      case kBoolean: key.push_back(static_cast<char>(field.flag ? 0x7F : 0x80)); break;
      case kText:
        if (!AppendGeneralSortKey(key, field.stored)) {
          throw JetError("index " + index + " of table " + table + ": the text \"" + field.text +
                         "\" has characters, or a combination of them, whose General sort key is not encoded here");
        }
        break;
      default:
        throw JetError("index " + index + " of table " + table + ": keys on field " + column.name +
                       " are not encoded here");
    }
  }
  if (!ascending) {
    for (std::size_t i = start; i < key.size(); ++i) key[i] = static_cast<char>(~key[i]);
  }
}

}  // namespace talvex::jet
