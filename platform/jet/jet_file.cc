#include "platform/jet/jet_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

#include "platform/jet/data_page.h"
#include "platform/jet/field_value.h"
#include "platform/jet/file_header.h"
#include "platform/jet/index_key.h"
#include "platform/jet/index_pages.h"
#include "platform/jet/jet_error.h"
#include "platform/jet/page_allocator.h"
#include "platform/jet/prepared_rows.h"
#include "platform/jet/row_writer.h"
#include "platform/jet/usage_map.h"

namespace talvex::jet {
namespace {

// Long values up to this many bytes stay in their row when the row still fits a page.
constexpr std::size_t kInlineLongValue = 1024;
// A long-value row on a page of its own: the page less its header and one row offset.
constexpr std::size_t kSingleLongValue = kMaxRowSize;
// Each page of a chain carries the next part's pointer before its bytes.
constexpr std::size_t kChainPart = kMaxRowSize - 4;

const std::uint8_t kLongValueOwner[4] = {'L', 'V', 'A', 'L'};

std::string Where(const TableDefinition& table) { return "table " + table.name; }

// Pages the table owns now: data pages, long-value pages, index pages, each checked to be of
// its kind and to belong to this table, so that a damaged map frees nothing of another table.
std::set<std::uint32_t> OwnedPages(const PageImage& image, const TableDefinition& table) {
  std::set<std::uint32_t> owned;
  for (std::uint32_t page : ReadUsageMap(image, table.used_map)) {
    if (image.U8(page, 0) == 0x01 && image.U32(page, 4) == table.page) owned.insert(page);
  }
  for (const LongValueMaps& maps : table.long_value_maps) {
    for (std::uint32_t page : ReadUsageMap(image, maps.used_map)) {
      if (image.U8(page, 0) == 0x01 && std::equal(kLongValueOwner, kLongValueOwner + 4, image.At(page, 4, 4))) {
        owned.insert(page);
      }
    }
  }
  for (const RealIndex& index : table.indexes) {
    auto add = [&](std::uint32_t page) {
      const std::uint8_t type = image.U8(page, 0);
      if ((type == 0x03 || type == 0x04) && image.U32(page, 4) == table.page) owned.insert(page);
    };
    for (std::uint32_t page : ReadUsageMap(image, index.used_map)) add(page);
    if (index.first_page < image.PageCount()) add(index.first_page);
  }
  return owned;
}

// Pages no fill may reuse: the header pages, the table's definition and its maps' homes.
std::set<std::uint32_t> ProtectedPages(const PageImage& image, const TableDefinition& table) {
  std::set<std::uint32_t> kept = {0, 1, 2};
  kept.insert(table.pages.begin(), table.pages.end());
  std::vector<std::uint32_t> maps = {table.used_map, table.free_map, kFreePageMap};
  for (const RealIndex& index : table.indexes) maps.push_back(index.used_map);
  for (const LongValueMaps& lv : table.long_value_maps) {
    maps.push_back(lv.used_map);
    maps.push_back(lv.free_map);
  }
  for (std::uint32_t map : maps) {
    kept.insert(map >> 8);
    for (std::uint32_t page : UsageMapPages(image, map)) kept.insert(page);
  }
  return kept;
}

std::string RandomGuid() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::string guid(16, '\0');
  for (char& c : guid) c = static_cast<char>(random() & 0xFF);
  guid[7] = static_cast<char>((guid[7] & 0x0F) | 0x40);  // version 4, stored little-endian
  guid[8] = static_cast<char>((guid[8] & 0x3F) | 0x80);
  return guid;
}

}  // namespace

JetFile::JetFile(PageImage image) : image_(std::move(image)) {
  CheckJet4Header(image_);
  catalog_ = ReadCatalog(image_);
}

JetFile JetFile::FromBytes(std::vector<std::uint8_t> bytes, std::uint64_t max_size) {
  if (bytes.size() > kMaxFileSize) throw JetError("the file is larger than the 2 GB Jet allows");
  if (bytes.size() > max_size) throw JetError("the file is larger than " + std::to_string(max_size) + " bytes");
  return JetFile(PageImage(std::move(bytes), max_size));
}

JetFile JetFile::Open(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw JetError("cannot open " + path);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) throw JetError("the file is larger than the 2 GB Jet allows");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw JetError("cannot read " + path);
  return FromBytes(std::move(bytes));
}

TableDefinition JetFile::Table(const std::string& name) const {
  const CatalogTable entry = FindTable(catalog_, name);
  return ReadTableDefinition(image_, entry.definition_page, entry.name);
}

void JetFile::FillTable(const std::string& table_name, const std::vector<std::string>& columns,
                        const std::vector<std::vector<Value>>& rows) {
  try {
    Fill(table_name, columns, rows);
  } catch (const FileSizeError& e) {
    throw JetError("table " + table_name + ": " + e.what());
  }
}

void JetFile::Fill(const std::string& table_name, const std::vector<std::string>& columns,
                   const std::vector<std::vector<Value>>& rows) {
  const TableDefinition table = Table(table_name);

  // Result columns to fields, by name as Jet matches them.
  std::vector<std::size_t> field_of(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Column* column = table.FindColumn(columns[k]);
    if (!column) throw JetError("field " + columns[k] + " is not in " + Where(table));
    field_of[k] = static_cast<std::size_t>(column - table.columns.data());
  }
  for (const RealIndex& index : table.indexes) {
    for (const IndexColumn& part : index.columns) {
      if (!KeyEncodable(table.columns[part.column])) {
        throw JetError("index " + index.name + " of " + Where(table) + ": the sort order of field " +
                       table.columns[part.column].name + " is not encoded here");
      }
    }
  }

  // Every value converted and checked, every key built, before anything changes.
  std::uint32_t autonumber = table.autonumber;
  std::vector<std::string> packed(rows.size());
  std::vector<KeyList> keys(table.indexes.size());
  std::vector<FieldValue> fields(table.columns.size());
  std::vector<std::vector<std::uint32_t>> outside_rows(table.columns.size());  // long values kept on pages
  std::string key;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != columns.size()) throw JetError("a row has a different number of values than columns");
    std::fill(fields.begin(), fields.end(), FieldValue{});
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const Column& column = table.columns[field_of[k]];
      if ((column.IsAutoLong() || column.IsAutoGuid()) && !IsNull(rows[r][k])) {
        throw JetError("field " + column.name + " of " + Where(table) + " is an autonumber and takes no value");
      }
      fields[field_of[k]] = ConvertValue(table, column, rows[r][k]);
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const Column& column = table.columns[c];
      if (column.IsAutoLong() && column.type == kLong) {
        if (autonumber == 0x7FFFFFFF) throw JetError("the autonumber of " + Where(table) + " is exhausted");
        fields[c] = ConvertValue(table, column, Value{std::int64_t{++autonumber}});
      } else if (column.IsAutoGuid() && column.type == kGuid) {
        fields[c] = FieldValue{false, false, RandomGuid(), {}};
      }
    }
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
      const RealIndex& index = table.indexes[i];
      key.clear();
      for (const IndexColumn& part : index.columns) {
        const Column& column = table.columns[part.column];
        const FieldValue& field = fields[part.column];
        if (field.null && column.type != kBoolean && index.IsRequired()) {
          throw JetError("field " + column.name + " of " + Where(table) + " takes no NULL: it is in index " + index.name);
        }
        AppendKeyColumn(key, column, field, part.ascending, index.name, table.name);
      }
      if (r == 0) keys[i].Reserve(rows.size(), rows.size() * (key.size() + 4));
      keys[i].Add(key);
    }
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (!table.columns[c].IsLongValue() || fields[c].null) continue;
      if (fields[c].stored.size() > kInlineLongValue) {
        outside_rows[c].push_back(static_cast<std::uint32_t>(r));
      } else {
        fields[c].stored = InlineLongValue(fields[c].stored);
      }
    }
    packed[r] = PackFields(fields);
  }
  // Entries in key order; a unique index refuses equal keys unless a part is NULL.
  std::vector<std::vector<std::uint32_t>> orders(table.indexes.size());
  for (std::size_t i = 0; i < table.indexes.size(); ++i) {
    const RealIndex& index = table.indexes[i];
    orders[i] = keys[i].Order();
    if (!index.IsUnique()) continue;
    for (std::size_t n = 1; n < orders[i].size(); ++n) {
      const std::uint32_t row = orders[i][n];
      if (keys[i].Key(row) != keys[i].Key(orders[i][n - 1])) continue;
      bool any_null = false;
      UnpackFields(packed[row], fields);
      for (const IndexColumn& part : index.columns) any_null = any_null || fields[part.column].null;
      if (!any_null) throw JetError("index " + index.name + " of " + Where(table) + " is unique and a row repeats its key");
    }
  }

  // From here on the work goes into a copy: a failure (past the file's largest size) leaves the
  // image as it was. The copy gets room for what the fill will add (rows, long values, keys
  // with their slack), so that growing it never holds two buffers at once.
  std::size_t growth = 64 * kPageSize;
  for (const std::string& row : packed) growth += row.size() + row.size() / 8 + 16;
  for (const KeyList& list : keys) growth += list.Bytes() + list.Bytes() / 4 + 8 * list.Size();
  PageImage image;
  image.Reserve(std::min<std::uint64_t>(image_.Bytes().size() + growth, image_.MaxSize()));
  image = image_;
  const std::set<std::uint32_t> owned = OwnedPages(image, table);
  const std::set<std::uint32_t> kept = ProtectedPages(image, table);
  std::set<std::uint32_t> reusable;
  for (std::uint32_t page : owned) {
    if (!kept.count(page)) reusable.insert(page);
  }
  for (std::uint32_t page : ReadUsageMap(image, kFreePageMap)) {
    if (!kept.count(page)) reusable.insert(page);
  }
  PageAllocator allocator(image, reusable);

  // Long values first, so that rows can point at them.
  std::vector<std::set<std::uint32_t>> long_value_pages(table.columns.size());
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const Column& column = table.columns[c];
    if (!column.IsLongValue()) continue;
    std::set<std::uint32_t>& pages = long_value_pages[c];
    DataPageWriter writer(image, kLongValueOwner, [&] {
      const std::uint32_t page = allocator.Take();
      pages.insert(page);
      return page;
    });
    for (std::uint32_t r : outside_rows[c]) {
      std::string& row = packed[r];
      UnpackFields(row, fields);
      FieldValue& field = fields[c];
      const std::string& bytes = field.stored;
      if (bytes.size() <= kSingleLongValue) {
        field.stored = LongValueReference(bytes.size(), writer.Add(bytes), true);
      } else {
        // The chain is written from its end, so that each part knows where the next one is.
        std::uint32_t next = 0;
        const std::size_t parts = (bytes.size() + kChainPart - 1) / kChainPart;
        for (std::size_t part = parts; part-- > 0;) {
          std::string chunk(4, '\0');
          StoreU32(reinterpret_cast<std::uint8_t*>(chunk.data()), next);
          chunk += bytes.substr(part * kChainPart, kChainPart);
          next = writer.Add(chunk);
        }
        field.stored = LongValueReference(bytes.size(), next, false);
      }
      row = PackFields(fields);
    }
    writer.Flush();
  }

  // The rows.
  std::set<std::uint32_t> data_pages;
  std::uint8_t owner[4];
  StoreU32(owner, table.page);
  std::vector<std::uint32_t> row_pointers(rows.size());
  {
    DataPageWriter writer(image, owner, [&] {
      const std::uint32_t page = allocator.Take();
      data_pages.insert(page);
      return page;
    });
    for (std::size_t r = 0; r < packed.size(); ++r) {
      UnpackFields(packed[r], fields);
      std::string().swap(packed[r]);
      const std::string row = EncodeRow(table, fields);
      if (row.size() > kMaxRowSize) throw JetError("row " + std::to_string(r + 1) + " is longer than a page of " + Where(table) + " allows");
      row_pointers[r] = writer.Add(row);
    }
    writer.Flush();
  }

  // Each index from its entries in key order; equal keys in row order, which is the order of
  // their row pointers, since pages are taken in ascending order.
  for (std::size_t i = 0; i < table.indexes.size(); ++i) {
    const RealIndex& index = table.indexes[i];
    KeyList entries;
    entries.Reserve(rows.size(), rows.size() * 4 + (rows.empty() ? 0 : keys[i].Key(rows.size() - 1).size() * rows.size()));
    std::string entry;
    for (std::uint32_t row : orders[i]) {
      entry.assign(keys[i].Key(row));
      const std::uint32_t pointer = row_pointers[row];
      for (int shift = 24; shift >= 0; shift -= 8) entry.push_back(static_cast<char>(pointer >> shift & 0xFF));
      entries.Add(entry);
    }
    keys[i] = KeyList();
    std::vector<std::string_view> sorted(entries.Size());
    for (std::size_t n = 0; n < sorted.size(); ++n) sorted[n] = entries.Key(n);
    std::set<std::uint32_t> pages;
    const std::uint32_t root = WriteIndexPages(image, allocator, table.page, sorted, pages);
    PutFieldU32(image, index.first_page_pos, root);
    PutFieldU32(image, index.row_count_pos, static_cast<std::uint32_t>(rows.size()));
    WriteUsageMap(image, index.used_map, pages, allocator);
  }

  PutFieldU32(image, table.row_count_pos, static_cast<std::uint32_t>(rows.size()));
  PutFieldU32(image, table.autonumber_pos, autonumber);
  WriteUsageMap(image, table.used_map, data_pages, allocator);
  WriteUsageMap(image, table.free_map, {}, allocator);
  for (const LongValueMaps& maps : table.long_value_maps) {
    std::set<std::uint32_t> pages;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.columns[c].number == maps.column_number) pages = long_value_pages[c];
    }
    WriteUsageMap(image, maps.used_map, pages, allocator);
    WriteUsageMap(image, maps.free_map, {}, allocator);
  }

  // The file's free-page map: what the fill took is in use; what it freed and left is free.
  for (std::uint32_t page : allocator.Taken()) SetUsageBit(image, kFreePageMap, page, false);
  for (std::uint32_t page : allocator.StillFree()) {
    std::fill_n(image.MutableAt(page, 0, kPageSize), kPageSize, 0);
    SetUsageBit(image, kFreePageMap, page, true);
  }
  image_ = std::move(image);
}

void JetFile::Save(const std::string& path) const {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image_.Bytes().data()),
              static_cast<std::streamsize>(image_.Bytes().size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      throw JetError("cannot write " + path);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw JetError("cannot write " + path);
  }
}

}  // namespace talvex::jet
