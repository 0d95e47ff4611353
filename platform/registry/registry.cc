/*
 * Looks up and builds the key tree, comparing names by their upper-cased code points. Because of
 * that comparison, NameLess-ordered maps both sort subkeys in the registry's enumeration order and
 * find names regardless of case. Paths are split on backslashes one name at a time. OpenKey walks
 * existing subkeys and gives nullptr at the first missing one, while CreateKey adds any missing
 * ones on the way. ReadString and ReadInteger check a value's type and throw RegistryError on a
 * mismatch.
 */
#include "platform/registry/registry.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/text/utf.h"

namespace talvex::registry {
namespace {

// Upper case of one character by Unicode's simple mapping, whatever the process locale.
char32_t Upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  // The locale is created once, on first use, and shared by later calls. When C.UTF-8 is
  // unavailable, newlocale gives 0 and characters past ASCII are kept as they are.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode)) : c;
}

// Three-way comparison of code points decoded one at a time from both texts. When one text is a
// prefix of the other, the shorter sorts first, so "A" comes before "A1".
int CompareNames(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca = Upper(text::NextCodePoint(a, i));
    char32_t cb = Upper(text::NextCodePoint(b, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// The first component of a backslash-separated path and the rest; empty components (a leading,
// trailing or doubled backslash) are skipped.
std::string_view SplitFirst(std::string_view& path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  size_t end = std::min(path.find('\\'), path.size());
  std::string_view first = path.substr(0, end);
  path.remove_prefix(end);
  return first;
}

}  // namespace

bool NameLess::operator()(std::string_view a, std::string_view b) const {
  return CompareNames(a, b) < 0;
}

bool SameName(std::string_view a, std::string_view b) { return CompareNames(a, b) == 0; }

const Key* Key::OpenKey(std::string_view path) const {
  const Key* key = this;
  // The loop stops on an empty name, which SplitFirst gives only once the path holds no names, so
  // "" and "\\" both give this key.
  for (std::string_view name = SplitFirst(path); !name.empty(); name = SplitFirst(path)) {
    auto it = key->subkeys_.find(name);
    if (it == key->subkeys_.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

std::vector<std::string> Key::GetKeyNames() const {
  std::vector<std::string> names;
  names.reserve(subkeys_.size());
  for (const auto& entry : subkeys_) names.push_back(entry.second->Name());
  return names;
}

std::vector<std::string> Key::GetValueNames() const {
  std::vector<std::string> names;
  names.reserve(values_.size());
  for (const auto& entry : values_) names.push_back(entry.first);
  return names;
}

bool Key::ValueExists(std::string_view name) const { return values_.contains(name); }

const Value* Key::FindValue(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::string> Key::ReadString(std::string_view name) const {
  const Value* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  if (value->type != kString && value->type != kExpandString) {
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  }
  return value->text;
}

std::optional<uint32_t> Key::ReadInteger(std::string_view name) const {
  const Value* value = FindValue(name);
  if (value == nullptr) return std::nullopt;
  if (value->type != kDword) {
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
  }
  return value->dword;
}

Key& Key::CreateKey(std::string_view path) {
  Key* key = this;
  for (std::string_view name = SplitFirst(path); !name.empty(); name = SplitFirst(path)) {
    auto it = key->subkeys_.find(name);
    if (it == key->subkeys_.end()) {
      // A later path spelled in another case finds this entry, so the first spelling is kept.
      it = key->subkeys_.emplace(std::string(name), std::make_unique<Key>(std::string(name))).first;
    }
    key = it->second.get();
  }
  return *key;
}

void Key::SetValue(std::string name, Value value) {
  // A name differing only in case replaces the data but keeps the stored map key. The first
  // spelling of the name therefore stays.
  values_.insert_or_assign(std::move(name), std::move(value));
}

}  // namespace talvex::registry
