// Report templates are users' files: a damaged one must end in a JetError, never a crash, a
// read outside the file or memory beyond a small multiple of its size. The input is a file
// (padded to whole pages, so that damage past the header is reached); every user table is
// read, emptied and filled with a few rows that reach fixed, text and long-value fields.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/jet_error.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/row_reader.h"

namespace {

using namespace talvex::jet;

std::vector<Value> RowFor(const TableDefinition& table, std::vector<std::string>& columns) {
  std::vector<Value> row;
  columns.clear();
  for (const Column& column : table.columns) {
    if (column.IsAutoLong() || column.IsAutoGuid()) continue;
    columns.push_back(column.name);
    switch (column.type) {
      case kText: row.emplace_back(std::string("ab")); break;
      case kMemo: case kOle: row.emplace_back(std::string(5000, 'm')); break;
      case kBoolean: row.emplace_back(true); break;
      case kGuid: row.emplace_back(Value{}); break;
      default: row.emplace_back(std::int64_t{7});
    }
  }
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  bytes.resize((size + kPageSize - 1) / kPageSize * kPageSize, 0);
  try {
    JetFile file = JetFile::FromBytes(std::move(bytes));
    for (const CatalogTable& entry : file.Tables()) {
      if (entry.system || entry.linked) continue;
      try {
        const TableDefinition table = file.Table(entry.name);
        (void)ReadAllRows(file.Image(), table);
        std::vector<std::string> columns;
        const std::vector<Value> row = RowFor(table, columns);
        file.FillTable(entry.name, columns, {row, row, row});
        (void)ReadAllRows(file.Image(), file.Table(entry.name));
      } catch (const JetError&) {
      }
    }
  } catch (const JetError&) {
  }
  return 0;
}
