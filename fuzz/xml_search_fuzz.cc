// XML search requests from outside (first byte: the mode), translated and bound: the only
// failures allowed are the translator's and the binder's own errors.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/errors.h"
#include "server/core/xmlish/xmlish_reader.h"
#include "server/docformz/xml_search/dynamic_binder.h"
#include "server/docformz/xml_search/xml_to_sql_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvex::docformz;
  if (size == 0) return 0;
  const int32_t mode = data[0] % 5;
  auto root = talvex::core::XmlishParse(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!root) return 0;
  try {
    TQueryParserDynamicClientBinder binder;
    std::string text;
    TXMLtoSQLQueryParser(binder).Parse(*root, mode, text);
    std::string prefix;
    binder.BuildBindData(text, prefix, [] { return 7; });
    if (prefix.rfind(":V", 0) != 0) std::abort();
  } catch (const EXmlSearchAssertion&) {
  } catch (const EQueryParserDynamicClientBinder&) {
  } catch (const talvex::text::ConvertError&) {
  }
  return 0;
}
