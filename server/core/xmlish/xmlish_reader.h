#pragma once
// The XML-like reader: documents made only of nested elements with attributes, in XML syntax
// (the XML search requests of the document forms object). A strict subset of XML: no text
// between tags, no processing instructions or declarations, double-quoted attribute values,
// one entity (&amp;); comments are skipped. Names and values are cut to 255 characters and
// kept once each in a process-wide table of shared texts.
//
// Thread safety: parses may run at the same time on any threads (each keeps its own state);
// XmlishErrorText gives the calling thread's last parse's error. A tree is read by one thread
// at a time but may be destroyed on any thread: the shared text table has its own lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvex::core {

// Elements nested deeper than this fail to parse, so that hostile input cannot exhaust the stack.
inline constexpr int kXmlishMaxDepth = 256;
// A document of more elements, or an element of more attributes, fails to parse, so that a
// large request cannot grow into a tree many times its size. A search request holds a few
// dozen elements of at most a dozen attributes; the statement of 100,000 elements would be
// tens of megabytes of SQL.
inline constexpr int kXmlishMaxElements = 100000;
inline constexpr int kXmlishMaxAttributes = 64;
// A longer document fails before it is read: the tree of the most elements and attributes
// holds up to 8 times its text, and a search request (64 conditions at the most, an IN list
// of thousands of values) is tens of kilobytes.
inline constexpr std::size_t kXmlishMaxBytes = std::size_t{1} << 20;

// A text interned in the shared table; copies share it, the last one out removes it.
class XmlishText {
 public:
  explicit XmlishText(std::string_view text);
  XmlishText(const XmlishText& other);
  XmlishText(XmlishText&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  XmlishText& operator=(XmlishText other) noexcept;
  ~XmlishText();

  const std::string& str() const { return node_->first; }

 private:
  std::pair<const std::string, std::size_t>* node_;  // the table's entry: text, users
};

class TXmlishElement;

class TXmlishElementList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The child at a position counted from 1; nullptr out of range.
  const TXmlishElement* GetItem(int32_t position) const;

 private:
  friend class XmlishParser;
  std::vector<std::unique_ptr<TXmlishElement>> items_;
};

class TXmlishElement {
 public:
  const std::string& GetName() const { return name_.str(); }
  const TXmlishElementList& GetChildren() const { return children_; }
  // The value of the first attribute with exactly this name; empty when there is none.
  const std::string& GetAttribute(std::string_view name) const;

 private:
  friend class XmlishParser;
  struct Attribute {
    XmlishText name;
    XmlishText value;
  };
  explicit TXmlishElement(XmlishText name) : name_(std::move(name)) {}

  XmlishText name_;
  TXmlishElementList children_;
  std::vector<Attribute> attributes_;  // document order, duplicates kept
};

// The root element, or nullptr when the text is not a valid document.
std::unique_ptr<TXmlishElement> XmlishParse(std::string_view text);
// The first error of the calling thread's last parse, "line N: message"; empty after success.
std::string XmlishErrorText();

}  // namespace talvex::core
