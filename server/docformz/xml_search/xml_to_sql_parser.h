#pragma once
// The XML search translator: a request of "formal" elements (a document kind and a tree of
// conditions on properties, references and statuses) becomes the text of one SELECT. Names and
// values that only the database resolves are asked of the binder, whose labels stand in the
// text. No database work. Every failure is EXmlSearchAssertion (the messages the client sees),
// a text::ConvertError of a number that passed its test, or the binder's own errors.
//
// Client values become literals with their quotes doubled (types "s", "d", "v"), numbers that
// must be numeric literals (type "n") or integers (references, id lists); "leftp", "rightp",
// "valuevar" and the function names are the client's SQL by design.
#include <cstdint>
#include <string>

#include "server/core/xmlish/xmlish_reader.h"
#include "server/docformz/xml_search/dynamic_binder.h"

namespace talvex::docformz {

// Bounds of a request, past which it fails: the database's planning of the statement grows
// steeply with them (measured: 64 conditions plan in about 0.2 s and 128 in 2 s; each level of
// indirect references multiplies the time by about four, 4 levels 35 ms, 8 levels 9 s, 10
// levels nearly 4 minutes). A search form's request holds a few conditions on one or two levels.
inline constexpr int kMaxSearchConditions = 64;  // "property", "reference" and "status" elements
inline constexpr int kMaxIndirectDepth = 4;      // "reference" elements with "indirect" nested

class TXMLtoSQLParser {
 public:
  explicit TXMLtoSQLParser(TQueryParserDynamicClientBinder& binder) : fBinder(binder) {}
  virtual ~TXMLtoSQLParser() = default;
  TXMLtoSQLParser(const TXMLtoSQLParser&) = delete;
  TXMLtoSQLParser& operator=(const TXMLtoSQLParser&) = delete;

  // Translates `element` into `text`; only the query parser reads `mode`.
  virtual void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) = 0;

 protected:
  TQueryParserDynamicClientBinder& fBinder;
};

class TXMLtoSQLParserWithDeepInfo : public TXMLtoSQLParser {
 public:
  TXMLtoSQLParserWithDeepInfo(TQueryParserDynamicClientBinder& binder, int32_t depth)
      : TXMLtoSQLParser(binder), fDepth(depth) {}

 protected:
  // "_" + (depth + k): the suffix of the aliases of a "formal" level.
  std::string AliasSuffix(int32_t k) const;

  int32_t fDepth;
};

class TXMLtoSQLParserWithDocKindInfo : public TXMLtoSQLParserWithDeepInfo {
 public:
  TXMLtoSQLParserWithDocKindInfo(TQueryParserDynamicClientBinder& binder, int32_t kind_id,
                                 int32_t depth);
  TXMLtoSQLParserWithDocKindInfo(TQueryParserDynamicClientBinder& binder,
                                 const std::string& kind_name, int32_t depth);
  // By name when `by_name`, else by id: `kind` converted to an integer (may throw).
  TXMLtoSQLParserWithDocKindInfo(TQueryParserDynamicClientBinder& binder,
                                 const std::string& kind, bool by_name, int32_t depth);

  // Fail with an assertion when the kind is known the other way.
  int32_t GetDocKindId() const;
  const std::string& GetDocKindName() const;

 protected:
  // The property's label: by (kind name, name) or (kind id, name) as the kind is known.
  std::string RequestDocProp(const std::string& prop_name);

  bool fDocKindIdByName;
  int32_t fDocKindId = 0;
  std::string fDocKindName;
};

class TXMLtoSQLPropertyParser : public TXMLtoSQLParserWithDocKindInfo {
 public:
  using TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo;
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;
};

class TXMLtoSQLReferenceParser : public TXMLtoSQLParserWithDocKindInfo {
 public:
  using TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo;
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;
};

class TXMLtoSQLOperationParser : public TXMLtoSQLParserWithDocKindInfo {
 public:
  using TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo;
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;
};

class TXMLtoSQLStatusParser : public TXMLtoSQLParserWithDocKindInfo {
 public:
  using TXMLtoSQLParserWithDocKindInfo::TXMLtoSQLParserWithDocKindInfo;
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;
};

class TXMLtoSQLFormalParser : public TXMLtoSQLParserWithDeepInfo {
 public:
  using TXMLtoSQLParserWithDeepInfo::TXMLtoSQLParserWithDeepInfo;
  void SetOuterPredicate(std::string predicate) { fOuterPredicate = std::move(predicate); }
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;

 private:
  std::string fOuterPredicate;
};

// The root: each "formal" child in turn gives the SELECT (the last one's stays). Modes: 1 the
// count, 2 the ids, 3 the conditions alone, any other the eight columns of a document list.
class TXMLtoSQLQueryParser : public TXMLtoSQLParser {
 public:
  using TXMLtoSQLParser::TXMLtoSQLParser;
  void Parse(const core::TXmlishElement& element, int32_t mode, std::string& text) override;
};

}  // namespace talvex::docformz
