/*
 * Collects the values an XML search statement needs looked up before it runs: kinds, properties,
 * vocabulary ids, statuses, function calls, and minimum or maximum values. Each request gets a
 * label, its number between two 0xFF bytes, which the caller places in the statement; asking for
 * the same thing again returns the earlier label. An indirect request points at an earlier request
 * by its index in that request's list, so the request it depends on must be made first, or
 * CheckBinderCondition throws. BuildBindData runs last, turning each request into a numbered row
 * and each label into a bind variable name.
 */
#include "server/docformz/xml_search/dynamic_binder.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "platform/text/format.h"

namespace talvex::docformz {
namespace {

// Marks both ends of a label; outside quotes, FindAndExchangeBindVar reads any such byte as the
// start of a label and throws if digits and a closing byte do not follow.
constexpr char kLabelByte = '\xFF';
constexpr const char* kBinderPrefix = "[XML-PARSER's DYNAMIC_BINDER] ";

using Element = TQueryParserDynamicBinderElement;

// Index of the first element that `match` accepts, -1 when none does.
template <typename Match>
int32_t IndexOf(const std::vector<Element>& list, Match match) {
  // The request methods look up before they add, so equal requests are not stored twice and the
  // first match is the only one.
  const auto found = std::find_if(list.begin(), list.end(), match);
  return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

// Throws EXmlSearchAssertion, whereas CheckBinderCondition throws EQueryParserDynamicClientBinder.
[[noreturn]] void ExchangeFailed(const char* text) {
  throw EXmlSearchAssertion(std::string(kBinderPrefix) + text);
}

}  // namespace

// Label 7 is three bytes: 0xFF, the digit 7, 0xFF.
std::string MakeBindLabel(int32_t label_no) {
  return kLabelByte + std::to_string(label_no) + kLabelByte;
}

// The engine is held by a shared_ptr captured by value, so copies of the returned function draw
// from one sequence; each call gives 0 to 25, one for each capital letter BuildBindData may
// append.
LetterSource ClockSeededLetters() {
  auto engine = std::make_shared<std::mt19937>(
      static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count()));
  return [engine] { return std::uniform_int_distribution<int>(0, 25)(*engine); };
}

// ListOf only selects a list, so casting away const here changes nothing in the binder.
const std::vector<Element>& TQueryParserDynamicClientBinder::Requests(Kind kind) const {
  return const_cast<TQueryParserDynamicClientBinder*>(this)->ListOf(kind);
}

TQueryParserDynamicClientBinder::List& TQueryParserDynamicClientBinder::ListOf(Kind kind) {
  switch (kind) {
    case kDocKind: return fDocKindRequests;
    case kDocProp: return fDocPropRequests;
    case kVocab: return fVocabRequests;
    case kEventKind: return fEventKindRequests;
    case kFunction: return fFunctionRequests;
    case kMin: return fMinRequests;
    case kMax: return fMaxRequests;
  }
  // Reached only for a value outside the seven kinds.
  throw std::invalid_argument("unknown DATA_KIND");
}

std::string TQueryParserDynamicClientBinder::Add(Kind kind, std::string name, int32_t id,
                                                 int32_t ref_index) {
  Element element;
  element.DataKind = kind;
  element.Name = std::move(name);
  element.Id = id;
  element.RefIndex = ref_index;
  // One counter serves all lists, so a label number is unique across every kind within one binder.
  element.LabelNo = fLabelCounter++;
  ListOf(kind).push_back(element);
  return MakeBindLabel(element.LabelNo);
}

// `format` holds one %d, which is filled with the current label counter.
void TQueryParserDynamicClientBinder::CheckBinderCondition(bool condition, const char* format,
                                                           int32_t counter) {
  if (!condition) {
    throw EQueryParserDynamicClientBinder(
        text::Format(std::string(kBinderPrefix) + format, {counter}));
  }
}

std::string TQueryParserDynamicClientBinder::RequestDocKindByName(const std::string& kind_name) {
  const int32_t at = IndexOf(fDocKindRequests, [&](const Element& e) { return e.Name == kind_name; });
  if (at >= 0) return MakeBindLabel(fDocKindRequests[at].LabelNo);
  return Add(kDocKind, kind_name, 0, -1);
}

// A direct property request stores the kind id in Id and -1 as RefIndex; the by-kind-name form
// below stores Id 0 and the kind request's index instead.
std::string TQueryParserDynamicClientBinder::RequestDocPropByName(int32_t kind_id,
                                                                  const std::string& prop_name) {
  const int32_t at = IndexOf(fDocPropRequests, [&](const Element& e) {
    return e.Id == kind_id && e.Name == prop_name && e.RefIndex == -1;
  });
  if (at >= 0) return MakeBindLabel(fDocPropRequests[at].LabelNo);
  return Add(kDocProp, prop_name, kind_id, -1);
}

std::string TQueryParserDynamicClientBinder::RequestDocPropByKindName(
    const std::string& kind_name, const std::string& prop_name) {
  const int32_t parent =
      IndexOf(fDocKindRequests, [&](const Element& e) { return e.Name == kind_name; });
  // Requires an earlier RequestDocKindByName with the same name.
  CheckBinderCondition(
      parent >= 0,
      "{%d} indirect docprop_id request without corresponding dockind_id request found!",
      fLabelCounter);
  const int32_t at = IndexOf(fDocPropRequests, [&](const Element& e) {
    return e.Name == prop_name && e.RefIndex == parent;
  });
  if (at >= 0) return MakeBindLabel(fDocPropRequests[at].LabelNo);
  return Add(kDocProp, prop_name, 0, parent);
}

std::string TQueryParserDynamicClientBinder::RequestVocabId(int32_t prop_id) {
  const int32_t at = IndexOf(fVocabRequests, [&](const Element& e) {
    return e.Id == prop_id && e.RefIndex == -1;
  });
  if (at >= 0) return MakeBindLabel(fVocabRequests[at].LabelNo);
  return Add(kVocab, "", prop_id, -1);
}

std::string TQueryParserDynamicClientBinder::RequestVocabId(int32_t kind_id,
                                                            const std::string& prop_name) {
  const int32_t parent = IndexOf(fDocPropRequests, [&](const Element& e) {
    return e.Id == kind_id && e.Name == prop_name && e.RefIndex == -1;
  });
  CheckBinderCondition(
      parent >= 0,
      "{%d} indirect vocab_id request without corresponding direct docprop_id request found!",
      fLabelCounter);
  // The parent index alone identifies the property, so it is the only key compared.
  const int32_t at = IndexOf(fVocabRequests, [&](const Element& e) { return e.RefIndex == parent; });
  if (at >= 0) return MakeBindLabel(fVocabRequests[at].LabelNo);
  return Add(kVocab, "", 0, parent);
}

std::string TQueryParserDynamicClientBinder::RequestVocabId(const std::string& kind_name,
                                                            const std::string& prop_name) {
  const int32_t parent = IndexOf(fDocPropRequests, [&](const Element& e) {
    // Matches an indirect property request whose kind request carries kind_name; RefIndex is
    // tested first so that it is a valid index into fDocKindRequests.
    return e.Name == prop_name && e.RefIndex >= 0 &&
           fDocKindRequests[e.RefIndex].Name == kind_name;
  });
  CheckBinderCondition(
      parent >= 0,
      "{%d} indirect vocab_id request without corresponding indirect docprop_id request found!",
      fLabelCounter);
  const int32_t at = IndexOf(fVocabRequests, [&](const Element& e) { return e.RefIndex == parent; });
  if (at >= 0) return MakeBindLabel(fVocabRequests[at].LabelNo);
  return Add(kVocab, "", 0, parent);
}

std::string TQueryParserDynamicClientBinder::RequestDocEventKindByName(
    int32_t kind_id, const std::string& status_name) {
  const int32_t at = IndexOf(fEventKindRequests, [&](const Element& e) {
    return e.Id == kind_id && e.Name == status_name && e.RefIndex == -1;
  });
  if (at >= 0) return MakeBindLabel(fEventKindRequests[at].LabelNo);
  return Add(kEventKind, status_name, kind_id, -1);
}

std::string TQueryParserDynamicClientBinder::RequestDocEventKindByName(
    const std::string& kind_name, const std::string& status_name) {
  const int32_t parent =
      IndexOf(fDocKindRequests, [&](const Element& e) { return e.Name == kind_name; });
  CheckBinderCondition(
      parent >= 0,
      "{%d} indirect doceventkind_id request without corresponding dockind_id request found!",
      fLabelCounter);
  const int32_t at = IndexOf(fEventKindRequests, [&](const Element& e) {
    return e.Name == status_name && e.RefIndex == parent;
  });
  if (at >= 0) return MakeBindLabel(fEventKindRequests[at].LabelNo);
  return Add(kEventKind, status_name, 0, parent);
}

std::string TQueryParserDynamicClientBinder::RequestFunctionCall(const std::string& function_name,
                                                                 const std::string& args) {
  // The whole call text is both the name and the key for reuse: f with args 1, 2 is stored as f(1,
  // 2).
  const std::string call = function_name + "(" + args + ")";
  const int32_t at = IndexOf(fFunctionRequests, [&](const Element& e) { return e.Name == call; });
  if (at >= 0) return MakeBindLabel(fFunctionRequests[at].LabelNo);
  return Add(kFunction, call, 0, -1);
}

std::string TQueryParserDynamicClientBinder::MinMax(Kind kind, int32_t kind_id, int32_t prop_id,
                                                    const std::string& name) {
  List& list = ListOf(kind);
  const int32_t at = IndexOf(list, [&](const Element& e) {
    // Here RefIndex holds the property id itself, not an index, and BuildBindData copies it to
    // ref_var unchanged.
    return e.Id == kind_id && e.Name == name && e.RefIndex == prop_id;
  });
  if (at >= 0) return MakeBindLabel(list[at].LabelNo);
  return Add(kind, name, kind_id, prop_id);
}

std::string TQueryParserDynamicClientBinder::RequestMinValue(int32_t kind_id, int32_t prop_id,
                                                             const std::string& name) {
  return MinMax(kMin, kind_id, prop_id, name);
}

std::string TQueryParserDynamicClientBinder::RequestMaxValue(int32_t kind_id, int32_t prop_id,
                                                             const std::string& name) {
  return MinMax(kMax, kind_id, prop_id, name);
}

void TQueryParserDynamicClientBinder::FindAndExchangeBindVar(std::string& text,
                                                             const std::string& prefix,
                                                             int32_t label_no,
                                                             int32_t element_no) {
  const std::string old_label = MakeBindLabel(label_no);
  const std::string new_name = prefix + std::to_string(element_no);
  // Written anew as it is read: a label an IN list repeats thousands of times is exchanged in
  // one pass, not each time by moving the rest of the text.
  std::string exchanged;
  // Reserved at the old size; the names that replace labels may be longer, so the buffer can still
  // grow.
  exchanged.reserve(text.size());
  bool quoted = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\'') {
      // A doubled quote inside a string flips the flag twice, so 'O''Brien' stays one quoted run;
      // labels inside quotes are copied untouched.
      quoted = !quoted;
    } else if (c == kLabelByte && !quoted) {
      std::size_t end = at + 1;
      while (end < text.size() && text[end] != kLabelByte) {
        // Only digits may stand between the two bytes.
        if (text[end] < '0' || text[end] > '9') {
          ExchangeFailed("invalid oldLabel found into select_statement during FindAndExchangeBindVar(...)");
        }
        ++end;
      }
      if (end == text.size()) {
        ExchangeFailed("unclosed #255 into select_statement found during FindAndExchangeBindVar(...)");
      }
      // Two bytes with nothing between them are not a label.
      if (end - at + 1 <= 2) {
        ExchangeFailed("invalid oldLabel found into select_statement during FindAndExchangeBindVar(...)");
      }
      if (text.compare(at, end - at + 1, old_label) == 0) {
        exchanged += new_name;
      } else {
        // A label of another request is copied as it is, to be exchanged in that request's own
        // pass.
        exchanged.append(text, at, end - at + 1);
      }
      at = end + 1;
      continue;
    }
    exchanged += c;
    ++at;
  }
  // Checked after the pass, and text is replaced only below, so a throw leaves it unchanged.
  if (quoted) {
    ExchangeFailed("unclosed ' into select_statement found during FindAndExchangeBindVar(...)");
  }
  text = std::move(exchanged);
}

std::vector<BindElementRow> TQueryParserDynamicClientBinder::BuildBindData(
    std::string& select_text, std::string& prefix, const LetterSource& letters) {
  prefix = ":V";
  // Letters are appended until the prefix occurs nowhere in the text, so a name like :V3 cannot
  // clash with text already there; if :V appears, the next try is :V followed by one random
  // capital.
  while (select_text.find(prefix) != std::string::npos) {
    prefix += static_cast<char>('A' + letters());
  }
  std::vector<BindElementRow> rows;
  // Kinds are taken in this fixed order and rows are numbered from 1 as they are added, so kind
  // requests are rows 1 to n and an indirect property or status row refers to its kind as RefIndex
  // + 1.
  int32_t first_prop = 1;  // the element number of the first kind-2 element
  for (const Kind kind : {kDocKind, kDocProp, kVocab, kEventKind, kFunction, kMin, kMax}) {
    if (kind == kDocProp) first_prop = static_cast<int32_t>(rows.size()) + 1;
    for (const Element& e : ListOf(kind)) {
      BindElementRow row;
      row.data_kind = kind;
      const bool direct = e.RefIndex == -1;
      switch (kind) {
        case kDocKind:
          row.s_param = e.Name;
          break;
        case kDocProp:
        case kEventKind:
          row.s_param = e.Name;
          if (direct) row.n_param = e.Id; else row.ref_var = e.RefIndex + 1;
          break;
        case kVocab:
          // Worked: with two kind rows first_prop is 3, so a vocabulary request whose property
          // sits at index 1 gets ref_var 4, the second property row.
          if (direct) row.n_param = e.Id; else row.ref_var = e.RefIndex + first_prop;
          break;
        case kFunction:
          row.s_param = e.Name;
          row.n_param = e.Id;
          break;
        case kMin:
        case kMax:
          row.s_param = e.Name;
          row.n_param = e.Id;
          row.ref_var = e.RefIndex;
          break;
      }
      rows.push_back(std::move(row));
      // A row's number is the row count after the push, and its label in the text becomes the
      // prefix followed by that number.
      FindAndExchangeBindVar(select_text, prefix, e.LabelNo, static_cast<int32_t>(rows.size()));
    }
  }
  return rows;
}

}  // namespace talvex::docformz
