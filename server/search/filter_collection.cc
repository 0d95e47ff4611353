#include "server/search/filter_collection.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/text_bounds.h"
#include "platform/db/value.h"

namespace talvex::search {
namespace {

constexpr char kCollectionType[] = "\"T_VARCHAR2S\"";

// Bytes of the UTF-8 character that starts at `at` (1 for a stray byte, so that cutting
// always moves on).
std::size_t CharBytes(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                  : (lead >> 3) == 0x1E ? 4 : 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      return i;
    }
  }
  return n;
}

}  // namespace

db::ObjectValue FilterCollection(db::Session& session, const std::string& text,
                                 int piece_chars) {
  return TextPieces(session, kCollectionType, text, piece_chars);
}

db::ObjectValue TextPieces(db::Session& session, std::string_view type, const std::string& text,
                           int piece_chars) {
  if (text.size() > db::kMaxStatementBytes) {
    throw std::length_error("a search text of " + std::to_string(text.size()) + " bytes is longer than the " +
                            std::to_string(db::kMaxStatementBytes) + " bytes a statement may hold");
  }
  db::ObjectValue collection(session, type);
  std::size_t at = 0;
  while (at < text.size()) {  // the first empty piece (the text's end) stops the cutting
    std::size_t end = at;
    for (int chars = 0; chars < piece_chars && end < text.size(); ++chars) {
      end += CharBytes(text, end);
    }
    collection.AppendElement(text.substr(at, end - at));
    at = end;
  }
  return collection;
}

db::ObjectValue EmptyTextCollection(db::Session& session) {
  db::ObjectValue collection(session, kCollectionType);
  collection.AppendElement(std::string());
  return collection;
}

std::string StatementText(const db::ObjectValue& statement) {
  std::string text;
  for (int i = 0; i < statement.ElementCount(); ++i) {
    try {
      text += statement.Element(i).AsString();
    } catch (const std::exception&) {
      // An element that cannot be read is left out, as the statement's other pieces stand.
    }
  }
  return text;
}

}  // namespace talvex::search
