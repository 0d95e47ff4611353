// Report templates are users' files: a damaged one must end in a JetError, never a crash, a
// read outside the file or memory beyond a small multiple of its size, and neither its packed
// form nor a fill may take it past the sizes its reader bounds it to. The first byte chooses:
// even, the rest is a file (padded to whole pages, so that damage past the header is reached);
// odd, the rest is the template as stored, zlib-packed, unpacked within kTemplateBound first.
// Every user table is read, emptied and filled with a few rows that reach fixed, text and
// long-value fields, in a file that may grow by a few pages only, so that long values and
// index pages run into its bound.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/jet_error.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/row_reader.h"
#include "server/core/settings/pack_stream.h"

namespace {

using namespace talvex::jet;

// What a packed template may unpack to here, and the pages a fill may add.
constexpr std::size_t kTemplateBound = std::size_t{4} << 20;
constexpr std::size_t kGrowthPages = 8;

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
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes;
  if (data[0] % 2 == 1) {
    try {
      talvex::call::Charge held;  // no call: the server's own
      bytes = talvex::core::UnpackBytes(talvex::Variant::ByteArray({data + 1, data + size}), kTemplateBound, held);
    } catch (const talvex::core::PackError&) {
      return 0;
    }
    if (bytes.size() > kTemplateBound) __builtin_trap();
  } else {
    bytes.assign(data + 1, data + size);
  }
  bytes.resize((bytes.size() + kPageSize - 1) / kPageSize * kPageSize, 0);
  const std::uint64_t bound = bytes.size() + kGrowthPages * kPageSize;
  try {
    JetFile file = JetFile::FromBytes(std::move(bytes), bound);
    for (const CatalogTable& entry : file.Tables()) {
      if (entry.system || entry.linked) continue;
      try {
        const TableDefinition table = file.Table(entry.name);
        (void)ReadAllRows(file.Image(), table);
        std::vector<std::string> columns;
        const std::vector<Value> row = RowFor(table, columns);
        file.FillTable(entry.name, columns, {row, row, row});
        if (file.Image().Bytes().size() > bound) __builtin_trap();
        (void)ReadAllRows(file.Image(), file.Table(entry.name));
      } catch (const JetError&) {
      }
    }
  } catch (const JetError&) {
  }
  return 0;
}
