#pragma once
// The binder of the XML search translator: every name or value that only the database can
// resolve (a kind, property or status by name, a property's vocabulary, a function call, a
// MIN or MAX) becomes a request with a label in the SELECT text. Equal requests share one
// label. BuildBindData then numbers the requests, exchanges each label for a bind name and
// gives the element rows that DOCUMENTS.DOCF_SEARCH_XML_STRING resolves. No database work.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvex::docformz {

// A request that needs a parent request the binder does not hold.
class EQueryParserDynamicClientBinder : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The assertion failures of the translator and of the label exchange.
class EXmlSearchAssertion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text written where a request's answer goes: byte 255, the number, byte 255.
std::string MakeBindLabel(int32_t label_no);

struct TQueryParserDynamicBinderElement {
  uint8_t DataKind = 0;
  std::string Name;      // the name looked up, the call text, or type + valuevar
  int32_t Id = 0;        // kind id or property id of a direct request
  int32_t RefIndex = -1; // -1 direct; else the parent's index; property id for MIN/MAX
  int32_t LabelNo = 0;
};

// One element of T_DOCF_SEARCH_DYN_BIND_DATA; nullopt stands for NULL.
struct BindElementRow {
  int32_t data_kind = 0;
  std::optional<std::string> s_param;
  std::optional<int64_t> n_param;
  std::optional<int64_t> ref_var;

  bool operator==(const BindElementRow&) const = default;
};

// A letter index 0 to 25 per call ('A' + index extends the bind prefix).
using LetterSource = std::function<int()>;
// Letters from a generator seeded by the clock.
LetterSource ClockSeededLetters();

class TQueryParserDynamicClientBinder {
 public:
  // DATA_KIND of each list.
  enum Kind : uint8_t {
    kDocKind = 1, kDocProp = 2, kVocab = 3, kEventKind = 4, kMin = 6, kMax = 7, kFunction = 8
  };

  // Each answers the label of an equal earlier request or of a new one. Requests naming a
  // parent throw EQueryParserDynamicClientBinder when the parent is missing.
  std::string RequestDocKindByName(const std::string& kind_name);
  std::string RequestDocPropByName(int32_t kind_id, const std::string& prop_name);
  std::string RequestDocPropByKindName(const std::string& kind_name, const std::string& prop_name);
  std::string RequestVocabId(int32_t prop_id);
  std::string RequestVocabId(int32_t kind_id, const std::string& prop_name);
  std::string RequestVocabId(const std::string& kind_name, const std::string& prop_name);
  std::string RequestDocEventKindByName(int32_t kind_id, const std::string& status_name);
  std::string RequestDocEventKindByName(const std::string& kind_name,
                                        const std::string& status_name);
  std::string RequestFunctionCall(const std::string& function_name, const std::string& args);
  std::string RequestMinValue(int32_t kind_id, int32_t prop_id, const std::string& name);
  std::string RequestMaxValue(int32_t kind_id, int32_t prop_id, const std::string& name);

  // The requests of one DATA_KIND, in the order made.
  const std::vector<TQueryParserDynamicBinderElement>& Requests(Kind kind) const;

  // Chooses the bind prefix (":V" and letters from `letters` until it occurs nowhere in
  // `select_text`), exchanges every label outside quotes for prefix + element number and
  // answers the element rows in the order of the collection. Throws EXmlSearchAssertion for a
  // malformed label or an unclosed quote (only while there are requests to exchange).
  std::vector<BindElementRow> BuildBindData(std::string& select_text, std::string& prefix,
                                            const LetterSource& letters);

 private:
  using List = std::vector<TQueryParserDynamicBinderElement>;

  List& ListOf(Kind kind);
  std::string Add(Kind kind, std::string name, int32_t id, int32_t ref_index);
  std::string MinMax(Kind kind, int32_t kind_id, int32_t prop_id, const std::string& name);
  static void CheckBinderCondition(bool condition, const char* format, int32_t counter);
  static void FindAndExchangeBindVar(std::string& text, const std::string& prefix,
                                     int32_t label_no, int32_t element_no);

  int32_t fLabelCounter = 1;
  List fDocKindRequests, fDocPropRequests, fVocabRequests, fEventKindRequests,
      fFunctionRequests, fMinRequests, fMaxRequests;
};

}  // namespace talvex::docformz
