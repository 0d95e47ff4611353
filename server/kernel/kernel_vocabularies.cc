// Reading vocabularies: an entry tree, lookups of ids and names by code, name or value, and
// an entry's display path. They run on the current session.
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "platform/db/query.h"
#include "platform/text/strings.h"
#include "server/core/log/client_text.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/vocab_keys.h"

namespace talvex::kernel {
namespace {

// The lookups' answer when the regime, the key or the query fails.
constexpr int32_t kLookupFailure = -59;
// vocGetMaskedDisplayValue's answer when the hierarchy package throws.
constexpr int32_t kPackageFailure = -1;

// An entry's display text: its value without surrounding blanks, or a placeholder.
std::string EntryText(const std::string& value) {
  // For example, "  North " becomes "North", while a value of only blanks becomes the placeholder.
  const std::string_view text = text::Trim(value);
  return text.empty() ? "[без названия]" : std::string(text);
}

// The lookup function of a vocGetValueId regime: by code (1), by name (2), by value (3); null
// for another regime.
const char* RegimeFunction(int32_t regime) {
  switch (regime) {
    case 1: return "get_vocab_valueid_by_code";
    case 2: return "get_vocab_valueid_by_name";
    case 3: return "get_vocab_valueid_by_value";
    default: return nullptr;
  }
}

// The key a regime's function takes: the code's digits, the quoted name's value, the value
// itself. Nothing when the key does not parse.
std::optional<std::string> RegimeKey(int32_t regime, const std::string& key) {
  // Regime 1 sends the parsed code back as its decimal digits. A key that does not parse gives
  // nullopt, which vocGetValueId reports as a failure.
  if (regime == 1) {
    const std::optional<int32_t> code = ParseVocabCode(key);
    return code ? std::optional<std::string>(std::to_string(*code)) : std::nullopt;
  }
  // Regime 2 unwraps a quoted SQL literal. Every other regime passes the key unchanged, and
  // RegimeFunction rejects those other than 3.
  if (regime == 2) return ParseSqlLiteral(key);
  return key;
}

}  // namespace

int32_t TKernel::VocabId(const std::string& vocab_name) {
  db::Query& q = statements_.QGet_vocab_id;
  q.Close();
  q.SetVariable("VOCAB_NAME", vocab_name);
  q.Execute();
  // An unknown vocabulary name gives 0. vocGetDisplayValue reads 0 as no vocabulary, while
  // vocGetValue binds it as it stands.
  const int32_t id = q.Eof() ? 0 : static_cast<int32_t>(q.Field(0).AsInteger());
  q.Close();
  return id;
}

// Lists a vocabulary's entries, in query order, as a table of three integer columns, a byte and
// two strings. StartParent -1 reads from the top level. Otherwise the tree starts at StartParent,
// taken as a code when StartParentByCode is non-zero and as an id when it is zero. Level -1 means
// any depth; any other Level adds a level condition to SQL.
int32_t TKernel::vocGetValue(Variant& list, const std::string& VocabName, const std::string& SQL,
                             int32_t Level, int32_t StartParent, char StartParentByCode,
                             const std::string& EndSql) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.QvocGetValueList;
  try {
    const VocabSource source = StartParent == -1 ? VocabSource::kTopLevel
                               : StartParentByCode != 0 ? VocabSource::kTreeFromCode
                                                        : VocabSource::kTreeFromId;
    q.Close();
    q.SetVariable("SOURCE", VocabSourceText(source));
    // The client's condition and order are the operation's purpose: they go in as given.
    q.SetVariable("SUBST", Level == -1 ? SQL : SQL + " and level = " + std::to_string(Level));
    q.SetVariable("ENDSQL", EndSql);
    q.SetVariable("VOCAB_ID", VocabId(VocabName));
    q.SetVariable("START_ID", StartParent);
    q.Execute();
    core::TAnyArray table = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akInteger, core::akByte, core::akString,
         core::akString},
        core::NullAware::kOn);
    // The table grows by one row per fetched record. An empty result leaves a typed table with no
    // rows.
    for (int32_t row = 0; !q.Eof(); q.Next(), ++row) {
      table.SetCount(row + 1);
      for (int col = 0; col < 3; ++col) {
        table.SetValue(row, col, Variant(static_cast<int32_t>(q.Field(col).AsInteger())));
      }
      // Only the low eight bits of column 3 are kept to fit the byte column, so 257 is stored as
      // 1.
      table.SetValue(row, 3, Variant(static_cast<int32_t>(q.Field(3).AsInteger() & 0xFF)));
      table.SetValue(row, 4, Variant(q.Field(4).AsString()));
      table.SetValue(row, 5, Variant(q.Field(5).AsString()));
    }
    q.Close();
    list = table.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("51. Ошибка при чтении данных из словаря : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::VocabLookup(const char* function, const std::string& vocab_name,
                             const std::string& key, std::optional<db::Value>& found) {
  // This text is built only for the error message; the query receives the function, name and key
  // as variables.
  const std::string call = std::string(function) + "(get_vocab_id('" + vocab_name + "'), '" +
                           key + "')";
  db::Query& q = statements_.QGetValueId;
  try {
    q.Close();
    q.SetVariable("FUNC", function);
    q.SetVariable("VOCAB_NAME", vocab_name);
    q.SetVariable("KEY", key);
    q.Execute();
    // found stays empty when no row comes back, and the callers then answer 0 or "null".
    if (!q.Eof()) found = q.Field(0);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    LookupFailed(e.what(), call);
    return kLookupFailure;
  }
}

void TKernel::LookupFailed(const std::string& error, const std::string& call) {
  WriteUserProtocol("59. Ошибка при получении значения из словаря : " + error + " str=" +
                    core::ClientText(call));
}

int32_t TKernel::vocGetValueId(int32_t regime, const std::string& vocab_name,
                               const std::string& getcode) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // Both the regime and the key are checked before any query runs. Either failing gives
  // kLookupFailure and a protocol line.
  const char* function = RegimeFunction(regime);
  const std::optional<std::string> key = RegimeKey(regime, getcode);
  if (function == nullptr || !key) {
    LookupFailed("неверный режим или ключ поиска",
                 (function ? std::string(function) : "regime " + std::to_string(regime)) +
                     "(get_vocab_id('" + vocab_name + "'), " + getcode + ")");
    return kLookupFailure;
  }
  std::optional<db::Value> found;
  const int32_t res = VocabLookup(function, vocab_name, *key, found);
  if (res != kOk) return res;
  // An entry that is not found yields 0.
  return found ? static_cast<int32_t>(found->AsInteger()) : 0;
}

int32_t TKernel::vocGetNameByCode(const std::string& vocab_name, const std::string& get_code,
                                  std::string& name_value) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  std::optional<db::Value> found;
  const int32_t res = VocabLookup("get_vocab_name_by_code", vocab_name, get_code, found);
  // A missing name sets name_value to the text "null". On failure name_value is left as the caller
  // gave it.
  if (res == kOk) name_value = found ? found->AsString() : "null";
  return res;
}

// Builds the display text of the entry with this code. When show_tree is 1, the entry's text is
// prefixed by its ancestors' texts, root first, each followed by "/". For example, "C" under "B"
// under "A" gives "A/B/C". An unknown vocabulary gives an empty display and kOk.
int32_t TKernel::vocGetDisplayValue(const std::string& vocab_name, int32_t code,
                                    int32_t show_tree, std::string& display) {
  display.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    const int32_t vocab_id = VocabId(vocab_name);
    std::string text;
    std::string path;
    if (vocab_id > 0) {
      db::Query& q = statements_.qVocGetDisplayValue;
      q.Close();
      q.SetVariable("VOCAB_ID", vocab_id);
      q.SetVariable("CODE", code);
      q.Execute();
      int32_t parent = 0;
      std::set<int32_t> seen;
      if (!q.Eof()) {
        text = EntryText(q.Field(2).AsString());
        parent = static_cast<int32_t>(q.Field(1).AsInteger());
        // The entry's own id is recorded so that a parent chain leading back to it also stops.
        seen.insert(static_cast<int32_t>(q.Field(0).AsInteger()));
      }
      q.Close();
      db::Query& up = statements_.qVocGetDisplayParent;
      // A parent met again means a loop in the data: the path ends there.
      while (show_tree == 1 && parent > 0 && seen.insert(parent).second) {
        up.Close();
        up.SetVariable("VALUE_ID", parent);
        up.Execute();
        if (up.Eof()) break;
        // Each parent's text is put in front of the path, so the path reads from the root down.
        path = EntryText(up.Field(2).AsString()) + "/" + path;
        parent = static_cast<int32_t>(up.Field(1).AsInteger());
      }
      up.Close();
    }
    display = path + text;
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("165. Ошибка при получении значения из словаря : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::vocGetMaskedDisplayValue(int32_t code, int32_t tcode,
                                          const std::string& vocab_name, int32_t binary_mask,
                                          std::string& display) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    // The hierarchy package builds the whole text from the "/" separator and binary_mask.
    display = Hierarchy().GetVocabsName(code, tcode, vocab_name, "/", binary_mask);
    return kOk;
  } catch (const std::exception&) {
    return kPackageFailure;  // the client shows its own text; nothing is logged
  }
}

}  // namespace talvex::kernel
