/*
 * Copies rows of an open cursor into packed tables a page at a time and saves each as a compressed
 * Variant image. FetchSearchPage follows a fixed list of SearchColumn entries such as
 * kKernelSearchColumns. FetchValuePage maps result columns to fields by name and can count and
 * fold rows. FetchAnalyticsPage fills a table that DeclareAnalyticsColumns has typed from the
 * query's field types. Each reader calls Next after every row it stores and stops once its counter
 * passes count, leaving the cursor on the first unread row for the next page.
 */
#include "server/search/search_pages.h"

#include <array>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"

namespace talvex::search {
namespace {

using core::TAnyArray;

constexpr int32_t kNullNumber = -1000000000;
constexpr int kParentField = 9;
constexpr int kBrowserField = 11;  // there only in rows of 12 or more fields

std::vector<uint8_t> SearchKinds(SearchColumns columns) {
  std::vector<uint8_t> kinds;
  for (const SearchColumn& c : columns) kinds.push_back(c.kind);
  return kinds;
}

// A row's field into its cell, NULL as the column's substitute.
void StoreField(const db::Query& query, int field, TAnyArray& table, int32_t row, int32_t col) {
  // The kind comes from the table's declared types, so the table must be typed before any field is
  // stored.
  const uint8_t kind = table.Types(col);
  if (query.FieldIsNull(field)) {
    table.SetValue(row, col, NullSubstitute(kind));
  } else if (kind == core::akByte) {  // a boolean's 1 or 0, a number's value
    table.SetValue(row, col, Variant(static_cast<int32_t>(query.Field(field).AsInteger())));
  } else {
    table.SetValue(row, col, core::CellValue(query.Field(field), kind));
  }
}

// Cells are compared by their text form, over the first `columns` columns only.
bool SameCells(const TAnyArray& table, int32_t row, int32_t other, std::size_t columns) {
  for (std::size_t k = 0; k < columns; ++k) {
    const int32_t col = static_cast<int32_t>(k);
    if (VarToStr(table.GetValue(row, col)) != VarToStr(table.GetValue(other, col))) return false;
  }
  return true;
}

}  // namespace

// Field 9 feeds two columns, once as an integer and once as text. Field 11 uses kValueOrOne
// because a row may have only 11 fields.
const std::array<SearchColumn, 12> kKernelSearchColumns{{
    {core::akInteger, 0, SearchRead::kValue},
    {core::akString, 5, SearchRead::kValue},
    {core::akInteger, 6, SearchRead::kValue},
    {core::akInteger, 7, SearchRead::kValue},
    {core::akString, 8, SearchRead::kValue},
    {core::akString, 1, SearchRead::kValue},
    {core::akInteger, kParentField, SearchRead::kValue},
    {core::akString, 4, SearchRead::kValue},
    {core::akString, kBrowserField, SearchRead::kValueOrOne},
    {core::akInteger, kParentField, SearchRead::kText},
    {core::akString, 3, SearchRead::kValue},
    {core::akDateTime, 2, SearchRead::kValue},
}};

Variant NullSubstitute(uint8_t kind) {
  switch (kind) {
    case core::akInteger:
    case core::akFloat:
      return Variant(kNullNumber);
    case core::akDateTime:
      return Variant::Date(-1);
    case core::akByte:
      return Variant(int32_t{0});
    default:
      return Variant(std::string());
  }
}

TAnyArray EmptySearchList(SearchColumns columns) {
  return TAnyArray::CreateTyped(SearchKinds(columns), core::NullAware::kOn);
}

int32_t FetchSearchPage(db::Query& query, SearchColumns columns, int32_t start, int32_t count,
                        Variant& list) {
  // Returns before any table is built, leaving list untouched.
  if (query.Eof()) return kNoMoreRows;
  TAnyArray table = EmptySearchList(columns);
  int32_t rows = 0;
  // The count goes first: a page that stops must not fetch the rows of the next one.
  while (rows <= count && !query.Eof()) {
    // SetCount returns the new count, so minus 1 is the index of the appended row.
    const int32_t row = table.SetCount(rows + 1) - 1;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const int32_t col = static_cast<int32_t>(k);
      const SearchColumn& c = columns[k];
      if (c.read == SearchRead::kEmpty) {
        table.SetValue(row, col, Variant(std::string()));
      } else if (c.read == SearchRead::kValueOrOne && query.FieldCount() <= c.field) {
        table.SetValue(row, col, Variant("1"));
      } else if (!query.FieldIsNull(c.field)) {
        const db::Value value = query.Field(c.field);
        table.SetValue(row, col, c.read == SearchRead::kText ? Variant(value.AsString())
                                                             : core::CellValue(value, c.kind));
      }
    }
    ++rows;
    query.Next();
  }
  list = table.SaveToVariant(true);
  // For example, start 40 and count 19 read 20 rows and answer 60.
  return start + rows;
}

int32_t FetchValuePage(db::Query& query, const std::vector<uint8_t>& kinds,
                       const std::vector<std::string>& names, bool fold, int32_t start,
                       int32_t count, Variant& list, int32_t& counted) {
  // Zeroed first, so an early kNoMoreRows reports 0 counted.
  counted = 0;
  if (query.Eof()) return kNoMoreRows;
  std::vector<int> map;
  // Names form the outer loop, so map follows the order of names, and a name matching two fields
  // adds both, shifting every later result column.
  for (const std::string& name : names) {
    for (int field = 0; field < query.FieldCount(); ++field) {
      if (query.FieldName(field) == name) map.push_back(field);
    }
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  bool overwrite = false;
  while (counted <= count && !query.Eof()) {
    // After a fold match, the last row is reused instead of appended. With rows A, A, B and fold,
    // row 1 equals row 0, so B is written into row 1.
    const int32_t row = overwrite ? table.Count() - 1 : table.SetCount(table.Count() + 1) - 1;
    for (std::size_t k = 0; k < map.size(); ++k) {
      const int field = map[k];
      // Only a freshly appended row can count, so a row written over a folded one adds nothing.
      if (!overwrite && query.FieldName(field) == "PLURAL" && !query.FieldIsNull(field) &&
          query.Field(field).AsFloat() == 0) {
        ++counted;
      }
      StoreField(query, field, table, row, static_cast<int32_t>(k));
    }
    // Compares the row just written with the row before it.
    overwrite = fold && row > 0 && SameCells(table, row, row - 1, map.size());
    query.Next();
  }
  list = table.SaveToVariant(true);
  // Answers by rows counted, not rows read, so without PLURAL the offset stays at start.
  return start + counted;
}

std::vector<uint8_t> AnalyticsKinds(const db::Query& query) {
  std::vector<uint8_t> kinds;
  for (int field = 0; field < query.FieldCount(); ++field) {
    switch (query.FieldType(field)) {
      case db::otInteger:
        kinds.push_back(core::akInteger);
        break;
      case db::otFloat:
        kinds.push_back(core::akFloat);
        break;
      case db::otDate:
        kinds.push_back(core::akDateTime);
        break;
      case db::otBoolean:
        kinds.push_back(core::akByte);
        break;
      default:
        kinds.push_back(core::akString);
    }
  }
  return kinds;
}

// The types and the names row are built from the same fields, so column k of the list and of names
// correspond.
void DeclareAnalyticsColumns(const db::Query& query, TAnyArray& table, Variant& names) {
  table.SetTypes(AnalyticsKinds(query));
  TAnyArray name_row =
      TAnyArray::CreateTyped(std::vector<uint8_t>(query.FieldCount(), core::akString),
                             core::NullAware::kOn);
  name_row.SetCount(1);
  for (int field = 0; field < query.FieldCount(); ++field) {
    name_row.SetValue(0, field, Variant(query.FieldName(field)));
  }
  names = name_row.SaveToVariant(true);
}

int32_t FetchAnalyticsPage(db::Query& query, TAnyArray& table, int32_t start, int32_t count,
                           Variant& list, bool& at_end) {
  int32_t rows = 0;
  while (rows <= count && !query.Eof()) {
    const int32_t row = table.SetCount(table.Count() + 1) - 1;
    for (int field = 0; field < query.FieldCount(); ++field) {
      StoreField(query, field, table, row, field);
    }
    ++rows;
    query.Next();
  }
  // A page that reads nothing still sends one row, holding the table's defaults.
  if (table.Count() == 0) table.SetCount(1);
  list = table.SaveToVariant(true);
  // Read after the loop, so the caller learns whether another page can follow.
  at_end = query.Eof();
  return start + rows;
}

}  // namespace talvex::search
