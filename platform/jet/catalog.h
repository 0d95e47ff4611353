#pragma once
// The catalog (MSysObjects, whose definition is always on page 2): the file's tables by name.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/page_image.h"

namespace talvex::jet {

struct CatalogTable {
  std::string name;
  std::uint32_t definition_page = 0;
  bool system = false;
  bool linked = false;
};

std::vector<CatalogTable> ReadCatalog(const PageImage& image);

// The table named `name` without regard to case (Latin and Cyrillic), as Jet finds it; throws
// JetError when it is missing, a system table or a linked one.
CatalogTable FindTable(const std::vector<CatalogTable>& catalog, const std::string& name);

}  // namespace talvex::jet
