// Settings files from outside: reading must give a registry or a RegistryError.
#include <cstdint>
#include <string_view>

#include "platform/registry/registry.h"

namespace {

using talvex::registry::Key;

// Visits every key under `key` depth first, summing each name's length and whether it holds a
// ServiceName value, so that each key the parse made is read.
size_t Walk(const Key& key) {
  size_t seen = key.Name().size() + key.ValueExists("ServiceName");
  for (const std::string& name : key.GetKeyNames()) seen += Walk(*key.OpenKey(name));
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto registry = talvex::registry::Registry::Parse(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.reg");
    // The root is opened by the empty name; when there is none, nothing is walked.
    if (const Key* root = registry.OpenKeyReadOnly("")) (void)Walk(*root);
  } catch (const talvex::registry::RegistryError&) {
  }
  return 0;
}
