/*
 * Turns object values into PostgreSQL's text form of composites and arrays, and back again. Write
 * builds the literal depth first and quotes every non-null item, so an empty string stays distinct
 * from NULL. Read walks a literal with Reader one item at a time and passes each item's unquoted
 * text back to itself for the child's type, so nested values are quoted once per level. Items
 * splits a one-level text array into its elements. Any text that does not have the expected shape
 * throws through Malformed.
 */
#include "platform/db/object_literal.h"

#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/object_type.h"

namespace talvex::db::internal {
namespace {

using Kind = ObjectType::Kind;

// Backslash-escapes quotes and backslashes, so x"y is written as "x\"y", which Item reads back as
// x"y.
void AppendQuoted(std::string_view text, std::string* out) {
  *out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') *out += '\\';
    *out += c;
  }
  *out += '"';
}

[[noreturn]] void Malformed(const ObjectType& type, std::string_view text) {
  // Only the first 200 characters of the text go into the message.
  throw DbError("Malformed value of type " + type.name + ": '" + std::string(text.substr(0, 200)) + "'");
}

// Reads the text format of composites and arrays: one item (a field or an element) at a time.
class Reader {
 public:
  Reader(std::string_view text, const ObjectType& type) : s_(text), type_(type) {}

  void Expect(char c) {
    if (pos_ >= s_.size() || s_[pos_] != c) Malformed(type_, s_);
    ++pos_;
  }
  bool At(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool AtEnd() const { return pos_ == s_.size(); }

  // A leading "[lower:upper]=" of an array whose bounds are not 1-based.
  void SkipBounds() {
    if (!At('[')) return;
    // The search starts at the current position, and everything up to and including the first '='
    // is skipped without checking the bounds.
    const size_t eq = s_.find('=', pos_);
    if (eq == std::string_view::npos) Malformed(type_, s_);
    pos_ = eq + 1;
  }

  // One item up to an unquoted delimiter; nothing for NULL. In an array NULL is the bare word,
  // in a composite the empty item; quotes group, a backslash escapes, and in a composite a
  // doubled quote inside quotes stands for itself.
  std::optional<std::string> Item(bool array, char close) {
    std::string text;
    bool quoted = false, any_quote = false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (!quoted && (c == ',' || c == close)) break;
      ++pos_;
      // A backslash that is the text's last character has nothing to escape and stays in the item
      // as it is.
      if (c == '\\' && pos_ < s_.size()) {
        text += s_[pos_++];
      } else if (c == '"') {
        if (quoted && !array && At('"')) {
          text += '"';
          ++pos_;
        } else {
          quoted = !quoted;
          any_quote = true;
        }
      } else {
        text += c;
      }
    }
    if (quoted) Malformed(type_, s_);
    // A quoted item is never NULL: "" is the empty string and "NULL" is the word itself.
    if (any_quote) return text;
    if (array && (text == "NULL" || text == "null")) return std::nullopt;
    if (!array && text.empty()) return std::nullopt;
    return text;
  }

 private:
  std::string_view s_;
  const ObjectType& type_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> ObjectLiteral::Write(const ObjectValue& value) {
  if (value.type_ == nullptr) throw DbError("An object variable holds an instance without a type");
  const ObjectType& type = *value.type_;
  if (value.IsNull()) return std::nullopt;
  if (type.kind == Kind::kScalar) return FieldText(value.value_, type.scalar);
  const bool array = type.kind == Kind::kCollection;
  std::string text(1, array ? '{' : '(');
  for (size_t i = 0; i < value.children_.size(); ++i) {
    if (i > 0) text += ',';
    const std::optional<std::string> item = Write(value.children_[i]);
    // A NULL element is written as the bare word NULL and a NULL field as nothing between the
    // commas, so two fields with the second NULL give ("a",).
    if (item) {
      AppendQuoted(*item, &text);
    } else if (array) {
      text += "NULL";
    }
  }
  text += array ? '}' : ')';
  return text;
}

std::vector<std::optional<std::string>> ObjectLiteral::Items(std::string_view text) {
  // The type only supplies the text[] name for error messages, since Reader needs a type.
  static const ObjectType kTexts = [] {
    ObjectType texts;
    texts.kind = ObjectType::Kind::kCollection;
    texts.name = "text[]";
    return texts;
  }();
  Reader reader(text, kTexts);
  reader.SkipBounds();
  reader.Expect('{');
  std::vector<std::optional<std::string>> items;
  bool more = !reader.At('}');
  while (more) {
    items.push_back(reader.Item(true, '}'));
    more = reader.At(',');
    if (more) reader.Expect(',');
  }
  reader.Expect('}');
  if (!reader.AtEnd()) Malformed(kTexts, text);
  return items;
}

void ObjectLiteral::Read(std::string_view text, ObjectValue* value) {
  const ObjectType& type = *value->type_;
  value->Clear();
  if (type.kind == Kind::kScalar) {
    value->value_ = ParseFieldText(text, type.scalar);
    return;
  }
  Reader reader(text, type);
  const bool array = type.kind == Kind::kCollection;
  const char close = array ? '}' : ')';
  if (array) reader.SkipBounds();
  reader.Expect(array ? '{' : '(');
  size_t index = 0;
  // An empty array is "{}"; a composite always has at least one field.
  bool more = !(array && reader.At('}'));
  while (more) {
    const std::optional<std::string> item = reader.Item(array, close);
    ObjectValue* child = nullptr;
    if (array) {
      // Array elements are appended as new values of the element type. Composite fields must
      // already exist in the value and are filled in order.
      child = &value->children_.emplace_back(ObjectValue(type.element));
    } else {
      if (index >= value->children_.size()) Malformed(type, text);
      child = &value->children_[index];
    }
    ++index;
    if (item) {
      Read(*item, child);
    } else {
      child->SetNull();
    }
    more = reader.At(',');
    if (more) reader.Expect(',');
  }
  reader.Expect(close);
  // A composite must supply exactly as many items as the value has fields, and "()" counts as one
  // NULL field.
  if (!reader.AtEnd() || (!array && index != value->children_.size())) Malformed(type, text);
}

}  // namespace talvex::db::internal
