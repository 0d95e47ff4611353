#include "platform/jet/catalog.h"

#include "platform/jet/jet_error.h"
#include "platform/jet/row_reader.h"
#include "platform/text/strings.h"

namespace talvex::jet {
namespace {

constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int64_t kLocalTable = 1, kOdbcLinkedTable = 4, kLinkedTable = 6;
constexpr std::uint32_t kSystemFlags = 0x80000002u;

}  // namespace

std::vector<CatalogTable> ReadCatalog(const PageImage& image) {
  const TableDefinition objects = ReadTableDefinition(image, kCatalogPage, "MSysObjects");
  auto position = [&](const char* name) {
    for (std::size_t i = 0; i < objects.columns.size(); ++i) {
      if (objects.columns[i].name == name) return i;
    }
    throw JetError("the file is damaged: the catalog has no column " + std::string(name));
  };
  const std::size_t id = position("Id"), name = position("Name"), type = position("Type"),
                    flags = position("Flags");
  std::vector<CatalogTable> tables;
  for (const auto& row : ReadAllRows(image, objects)) {
    const auto* kind = std::get_if<std::int64_t>(&row[type]);
    const auto* table_name = std::get_if<std::string>(&row[name]);
    const auto* object_id = std::get_if<std::int64_t>(&row[id]);
    if (!kind || !table_name || !object_id) continue;
    if (*kind != kLocalTable && *kind != kLinkedTable && *kind != kOdbcLinkedTable) continue;
    const auto* object_flags = std::get_if<std::int64_t>(&row[flags]);
    CatalogTable table;
    table.name = *table_name;
    table.definition_page = static_cast<std::uint32_t>(*object_id) & 0x00FFFFFF;
    table.system = object_flags && (static_cast<std::uint32_t>(*object_flags) & kSystemFlags);
    table.linked = *kind != kLocalTable;
    tables.push_back(table);
  }
  return tables;
}

CatalogTable FindTable(const std::vector<CatalogTable>& catalog, const std::string& name) {
  for (const CatalogTable& table : catalog) {
    if (!text::SameText(table.name, name)) continue;
    if (table.system) throw JetError("table " + name + " is a system table");
    if (table.linked) throw JetError("table " + name + " is a linked table");
    return table;
  }
  throw JetError("table " + name + " is not in the file");
}

}  // namespace talvex::jet
