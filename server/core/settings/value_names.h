#pragma once
// The value names the server reads (or keeps) in its settings key and in a SERVICES subkey.
// Any other name there is a misspelling ("AdminPagPort") or a value of another version, which
// the readers would pass over in silence: the start-up names them (UnknownValueNames,
// settings.h). The names of the DIRECTORIES and ReportCommands subkeys are the
// administrator's own and are not checked.
#include <string_view>

namespace talvex::core {

// Where a value name is read.
enum ValueKey : unsigned {
  kInMainKey = 1,     // HKEY_LOCAL_MACHINE\SOFTWARE\TALVEX\TALVEX
  kInServiceKey = 2,  // its SERVICES\<service> subkeys
};

// Whether `name` is read in a key of that kind (names ignore case, as the registry's do).
bool KnownValueName(std::string_view name, ValueKey key);

}  // namespace talvex::core
