/*
 * Parses a restricted XML subset into a tree of TXmlishElement: elements, double-quoted
 * attributes, comments and &amp;. Text content, other markup and input past fixed size limits are
 * refused. XmlishParser reads one character ahead (ch_) and one token ahead (token_), and
 * ParseElement descends recursively with one call per element. Every name and value becomes an
 * XmlishText, a counted handle to one entry of a process-wide table, so equal texts share one
 * string. The first error throws ParseFailure, which XmlishParse turns into the calling thread's
 * last_error for XmlishErrorText.
 */
#include "server/core/xmlish/xmlish_reader.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/text/utf.h"

namespace talvex::core {

// ---- shared texts ----

namespace {

// Counted in code points, not bytes (see CutText).
constexpr size_t kMaxTextChars = 255;

// Map nodes never move, so a text's node address stays valid until its count drops to 0.
struct TextTable {
  std::mutex mutex;
  // Each distinct text maps to the number of XmlishText handles that hold it.
  std::unordered_map<std::string, size_t> counts;
};

TextTable& Table() {
  static TextTable* table = new TextTable;  // never destroyed: trees may outlive statics
  return *table;
}

}  // namespace

// try_emplace inserts a new text with count 0 and leaves an existing one in place, so equal texts
// end up on one node either way. node_ points at the map's key-count pair.
XmlishText::XmlishText(std::string_view text) {
  TextTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto [it, added] = table.counts.try_emplace(std::string(text), 0);
  ++it->second;
  node_ = &*it;
}

XmlishText::XmlishText(const XmlishText& other) : node_(other.node_) {
  TextTable& table = Table();
  std::lock_guard lock(table.mutex);
  ++node_->second;
}

// Copy-and-swap: the by-value argument was counted when copied, and the destructor of other
// releases the count this handle held before.
XmlishText& XmlishText::operator=(XmlishText other) noexcept {
  std::swap(node_, other.node_);
  return *this;
}

XmlishText::~XmlishText() {
  if (!node_) return;
  TextTable& table = Table();
  std::lock_guard lock(table.mutex);
  // The last handle erases the text; erase needs an iterator, so the entry is found again by its
  // key.
  if (--node_->second == 0) table.counts.erase(table.counts.find(node_->first));
}

// ---- the tree ----

const TXmlishElement* TXmlishElementList::GetItem(int32_t position) const {
  // Positions 1..Count() map to items_[0..Count()-1].
  if (position < 1 || position > Count()) return nullptr;
  return items_[position - 1].get();
}

const std::string& TXmlishElement::GetAttribute(std::string_view name) const {
  // A missing name answers a reference to this static empty string. The scan returns the first
  // match, so the first of several duplicate attributes wins.
  static const std::string kNone;
  for (const Attribute& a : attributes_) {
    if (a.name.str() == name) return a.value.str();
  }
  return kNone;
}

// ---- the parser ----

namespace {

// Kept per thread, so parses on different threads never see each other's error.
thread_local std::string last_error;

struct ParseFailure {
  std::string message;  // "line N: ..."
};

// Only ASCII letters and the characters _ : . - are name characters; digits and bytes of 128 and
// above are not.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c == '.' ||
         c == '-';
}

std::string CutText(std::string text) {
  // Utf8Prefix keeps whole code points, so 300 two-byte letters are cut to 510 bytes and no letter
  // is split.
  text.resize(text::Utf8Prefix(text, kMaxTextChars).size());
  return text;
}

}  // namespace

class XmlishParser {
 public:
  explicit XmlishParser(std::string_view input) : input_(input) {}

  std::unique_ptr<TXmlishElement> ParseDocument() {
    // Primes the lookahead character and token before the root element is parsed at depth 1.
    NextChar();
    NextToken();
    auto root = ParseElement(1);
    if (token_ != Token::kEnd) Fail("only one root element supported");
    return root;
  }

 private:
  // An input byte of value 26 is read as the end, so nothing after it is parsed.
  static constexpr char kEnd = 26;  // stands for the end of the input, and ends it
  enum class Token { kEnd, kStartOpen, kEndOpen, kEmptyClose, kTagClose, kEquals, kValue, kName };

  [[noreturn]] void Fail(const std::string& message) {
    // The line is one plus the number of newlines read so far.
    throw ParseFailure{CutText("line " + std::to_string(line_) + ": " + message)};
  }

  void NextChar() {
    // Once at the end, pos_ stops growing, so repeated calls keep answering kEnd.
    if (ch_ == kEnd && pos_ > 0) return;  // stays at the end
    ch_ = pos_ < input_.size() ? input_[pos_] : kEnd;
    ++pos_;
    if (ch_ == '\n') ++line_;
  }

  void SkipComment() {  // after "<!--": up to and including "-->", or to the end
    // hyphens counts the run of '-' just read, and '>' ends the comment only after two or more. An
    // unterminated comment runs to the end without an error.
    int hyphens = 0;
    while (ch_ != kEnd) {
      if (ch_ == '>' && hyphens >= 2) {
        NextChar();
        return;
      }
      hyphens = ch_ == '-' ? hyphens + 1 : 0;
      NextChar();
    }
  }

  void ReadValue() {  // after the opening quote; &amp; is replaced until none is left
    std::string value;
    // A value may span lines and hold any byte except the double quote; it has no other escape.
    while (ch_ != '"') {
      if (ch_ == kEnd) Fail("string constant is unterminated");
      value += ch_;
      // Replacing at the end as it forms gives the same as replacing again and again.
      if (value.size() >= 5 && value.compare(value.size() - 5, 5, "&amp;") == 0) {
        // Example: "&amp;amp;" shrinks to "&" after its first five characters, and the following
        // "amp;" forms "&amp;" again, leaving "&".
        value.resize(value.size() - 4);
      }
      NextChar();
    }
    NextChar();
    text_ = CutText(std::move(value));
  }

  void NextToken() { token_ = ReadToken(); }

  Token ReadToken() {
    // Every byte up to 32 except the end marker is whitespace, including NUL, tab and CR.
    for (;;) {
      while (ch_ != kEnd && static_cast<unsigned char>(ch_) <= 32) NextChar();
      switch (ch_) {
        case kEnd: return Token::kEnd;
        case '<':
          NextChar();
          // After "<!", only "--" starts a comment; "<!DOCTYPE" or "<!-x" fail here.
          if (ch_ == '!') {
            NextChar();
            if (ch_ == '-') {
              NextChar();
              if (ch_ == '-') {
                NextChar();
                SkipComment();
                // A comment yields no token, so the loop reads on after it.
                continue;
              }
            }
            Fail("\"<!\" is not supported");
          }
          if (ch_ == '?') Fail("processing instructions are not supported");
          if (ch_ == '/') {
            NextChar();
            return Token::kEndOpen;
          }
          return Token::kStartOpen;
        case '/':
          // '/' must be followed at once by '>', so "/ >" fails.
          NextChar();
          if (ch_ != '>') Fail("\">\" expected");
          NextChar();
          return Token::kEmptyClose;
        case '>': NextChar(); return Token::kTagClose;
        case '=': NextChar(); return Token::kEquals;
        case '"':
          NextChar();
          ReadValue();
          return Token::kValue;
        default:
          // The current character starts no token; single quotes, digits, '?' and non-ASCII bytes
          // end up here.
          if (!IsNameChar(ch_)) FailInvalidCharacter();
          std::string name;
          while (IsNameChar(ch_)) {
            name += ch_;
            NextChar();
          }
          text_ = CutText(std::move(name));
          return Token::kName;
      }
    }
  }

  [[noreturn]] void FailInvalidCharacter() {
    // pos_ is one past the current character. NextCodePoint decodes the whole UTF-8 sequence from
    // there, so a two-byte letter is quoted whole.
    size_t at = pos_ - 1;  // where the current character starts
    std::string character;
    text::AppendUtf8(character, text::NextCodePoint(input_, at));
    Fail("invalid character: \"" + character + "\"");
  }

  std::unique_ptr<TXmlishElement> ParseElement(int depth) {
    // Callers arrive with token_ at the '<'. The depth and element counts are checked before
    // anything inside the element is read.
    if (token_ != Token::kStartOpen) Fail("\"<\" expected");
    if (depth > kXmlishMaxDepth) {
      Fail("elements nested deeper than " + std::to_string(kXmlishMaxDepth) + " levels");
    }
    if (++elements_ > kXmlishMaxElements) {
      Fail("more than " + std::to_string(kXmlishMaxElements) + " elements");
    }
    NextToken();
    if (token_ != Token::kName) Fail("element name expected");
    std::unique_ptr<TXmlishElement> element(new TXmlishElement(XmlishText(text_)));
    NextToken();
    while (token_ == Token::kName) {
      XmlishText name(text_);
      NextToken();
      if (token_ != Token::kEquals) Fail("\"=\" expected");
      NextToken();
      if (token_ != Token::kValue) Fail("attribute value expected");
      // The limit is checked once the next pair has been read, so the first attribute beyond
      // kXmlishMaxAttributes fails after its value.
      if (element->attributes_.size() == static_cast<std::size_t>(kXmlishMaxAttributes)) {
        Fail("more than " + std::to_string(kXmlishMaxAttributes) + " attributes in an element");
      }
      // Duplicate names are all kept, in document order.
      element->attributes_.push_back({std::move(name), XmlishText(text_)});
      NextToken();
    }
    if (token_ == Token::kEmptyClose) {
      NextToken();
      return element;
    }
    if (token_ != Token::kTagClose) Fail("unexpected token");
    NextToken();
    // Only elements may sit between the tags. A name token (text) stops this loop and then fails
    // the closing check below.
    while (token_ == Token::kStartOpen) {
      element->children_.items_.push_back(ParseElement(depth + 1));
    }
    const std::string& name = element->GetName();
    if (token_ != Token::kEndOpen) Fail("\"</" + name + ">\" expected");
    NextToken();
    if (token_ != Token::kName) Fail("\"</" + name + ">\" expected");
    // Both names were cut to 255 characters, so the cut forms are compared.
    if (text_ != name) Fail("not well-formed");
    NextToken();
    if (token_ != Token::kTagClose) Fail("\">\" expected");
    NextToken();
    return element;
  }

  std::string_view input_;
  size_t pos_ = 0;   // index of the next character to read
  char ch_ = 0;      // the current character
  int line_ = 1;
  Token token_ = Token::kEnd;
  std::string text_;  // of the last name or value token
  int elements_ = 0;  // begun so far
};

std::unique_ptr<TXmlishElement> XmlishParse(std::string_view text) {
  last_error.clear();
  // The limit is in bytes and is checked before any parsing. last_error was cleared first, so a
  // success leaves it empty.
  if (text.size() > kXmlishMaxBytes) {
    last_error = "line 1: the document holds " + std::to_string(text.size()) + " bytes, more than " +
                 std::to_string(kXmlishMaxBytes);
    return nullptr;
  }
  try {
    // Only ParseFailure is caught; any other exception leaves this function.
    return XmlishParser(text).ParseDocument();
  } catch (const ParseFailure& failure) {
    last_error = failure.message;
    return nullptr;
  }
}

// Answers a copy of this thread's error from its latest XmlishParse.
std::string XmlishErrorText() { return last_error; }

}  // namespace talvex::core
