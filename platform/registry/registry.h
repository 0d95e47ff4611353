#pragma once
// A read-only registry read from a registry export file (.reg), so that the settings key of an
// installation can be brought over with `reg export` unchanged.
//
// Keys and value names are matched without regard to case, as the registry does, and subkeys are
// enumerated in the registry's own order: sorted by their upper-cased names. Nothing is ever
// written back. A loaded Registry is immutable and may be read from any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::registry {

// A file that cannot be read or is not a registry export, or a value read as the wrong type.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The deepest key path a file may name, root included. Deeper ones are refused: nothing real
// nests that far, and the key tree is built and destroyed recursively.
inline constexpr size_t kMaxKeyDepth = 64;

// The largest settings file read. A settings key's export takes a few kilobytes; a larger file
// is refused before it is read (a 100 MB file without a line break took 3 s to parse).
inline constexpr size_t kMaxFileBytes = size_t{1} << 20;

// Orders names as the registry enumerates them: by their upper-cased characters.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
bool SameName(std::string_view a, std::string_view b);

// Registry value types, numbered as the registry numbers them (and as hex(N) writes them).
enum ValueType : uint32_t {
  kString = 1,        // REG_SZ
  kExpandString = 2,  // REG_EXPAND_SZ, kept unexpanded
  kBinary = 3,
  kDword = 4,
};

struct Value {
  uint32_t type = kString;
  std::string text;           // kString, kExpandString: UTF-8
  uint32_t dword = 0;         // kDword
  std::vector<uint8_t> data;  // any other type: the bytes as the file gives them
};

class Key {
 public:
  explicit Key(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  // A key below this one ("SERVICES\\Main"); the empty path is this key. nullptr when missing.
  const Key* OpenKey(std::string_view path) const;
  // Names of the direct subkeys, in enumeration order.
  std::vector<std::string> GetKeyNames() const;
  // Names of the key's values as the file first spells them, in enumeration order.
  std::vector<std::string> GetValueNames() const;
  // Value names are matched without regard to case; "" is the key's default value.
  bool ValueExists(std::string_view name) const;
  const Value* FindValue(std::string_view name) const;
  // nullopt when the value is missing (an empty value is ""); RegistryError when it is not text.
  std::optional<std::string> ReadString(std::string_view name) const;
  // nullopt when the value is missing; RegistryError when it is not a dword.
  std::optional<uint32_t> ReadInteger(std::string_view name) const;
  // Whether the file names this key in a line of its own. An export lists every key it holds
  // (regedit writes a line even for a key without values), so a key that is only the parent
  // of named ones was not in the exported registry: its name is misspelt, or it was left out.
  bool Declared() const { return declared_; }

  // Building, for the file reader.
  Key& CreateKey(std::string_view path);
  void SetValue(std::string name, Value value);
  void MarkDeclared() { declared_ = true; }

 private:
  std::string name_;
  bool declared_ = false;
  std::map<std::string, std::unique_ptr<Key>, NameLess> subkeys_;
  std::map<std::string, Value, NameLess> values_;
};

class Registry {
 public:
  // Reads a registry export file: "Windows Registry Editor Version 5.00" (UTF-16LE with a byte
  // order mark as regedit writes it, or UTF-8) or "REGEDIT4". Throws RegistryError naming the
  // file, and the line where it applies, when the file cannot be read or does not parse, and
  // one larger than kMaxFileBytes, of which no more than that is read.
  static Registry Load(const std::filesystem::path& file);
  // The same for the file's bytes; source names the file in error messages.
  static Registry Parse(std::string_view bytes, std::string_view source);

  // A key by its full path, root first: "HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX". nullptr when
  // missing.
  const Key* OpenKeyReadOnly(std::string_view path) const { return root_.OpenKey(path); }

 private:
  Registry() : root_("") {}
  Key root_;
};

}  // namespace talvex::registry
