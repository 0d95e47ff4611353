// XML-like search requests from outside: parsing must give a tree or a "line N: " error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/core/xmlish/xmlish_reader.h"

namespace {

using talvex::core::TXmlishElement;

// Visits every element depth first, summing the lengths of its name and its "a" attribute so that
// each node of the tree is read. Children are numbered from 1 to Count().
size_t Walk(const TXmlishElement& element) {
  size_t seen = element.GetName().size() + element.GetAttribute("a").size();
  const auto& children = element.GetChildren();
  for (int32_t i = 1; i <= children.Count(); ++i) seen += Walk(*children.GetItem(i));
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto root = talvex::core::XmlishParse(text);
  std::string error = talvex::core::XmlishErrorText();
  // A tree together with an error text, or no tree with an error not starting "line ", aborts: the
  // result and the error text must agree.
  if (root) {
    if (!error.empty()) std::abort();
    (void)Walk(*root);
  } else if (error.rfind("line ", 0) != 0) {
    std::abort();
  }
  return 0;
}
