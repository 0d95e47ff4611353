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

// One column of the document search's list: the kind and the statement's field it reads.
struct SearchColumn {
  uint8_t kind;
  int field;
};
// Field 11 is there only in rows of 12 or more fields; column 9 reads PARENT as text.
constexpr int kBrowserField = 11;
constexpr std::array<SearchColumn, 12> kSearchColumns{{
    {core::akInteger, 0},
    {core::akString, 5},
    {core::akInteger, 6},
    {core::akInteger, 7},
    {core::akString, 8},
    {core::akString, 1},
    {core::akInteger, kParentField},
    {core::akString, 4},
    {core::akString, kBrowserField},
    {core::akInteger, kParentField},
    {core::akString, 3},
    {core::akDateTime, 2},
}};

std::vector<uint8_t> SearchKinds() {
  std::vector<uint8_t> kinds;
  for (const SearchColumn& c : kSearchColumns) kinds.push_back(c.kind);
  return kinds;
}

// A row's field into its cell, NULL as the column's substitute.
void StoreField(const db::Query& query, int field, TAnyArray& table, int32_t row, int32_t col) {
  const uint8_t kind = table.Types(col);
  if (query.FieldIsNull(field)) {
    table.SetValue(row, col, NullSubstitute(kind));
  } else if (kind == core::akByte) {  // a boolean's 1 or 0, a number's value
    table.SetValue(row, col, Variant(static_cast<int32_t>(query.Field(field).AsInteger())));
  } else {
    table.SetValue(row, col, core::CellValue(query.Field(field), kind));
  }
}

bool SameCells(const TAnyArray& table, int32_t row, int32_t other, std::size_t columns) {
  for (std::size_t k = 0; k < columns; ++k) {
    const int32_t col = static_cast<int32_t>(k);
    if (VarToStr(table.GetValue(row, col)) != VarToStr(table.GetValue(other, col))) return false;
  }
  return true;
}

}  // namespace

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

TAnyArray EmptySearchList() { return TAnyArray::CreateTyped(SearchKinds(), core::NullAware::kOn); }

int32_t FetchSearchPage(db::Query& query, int32_t start, int32_t count, Variant& list) {
  if (query.Eof()) return kNoMoreRows;
  TAnyArray table = EmptySearchList();
  const bool browser_field = query.FieldCount() > kBrowserField;
  int32_t rows = 0;
  // The count goes first: a page that stops must not fetch the rows of the next one.
  while (rows <= count && !query.Eof()) {
    const int32_t row = table.SetCount(rows + 1) - 1;
    for (std::size_t k = 0; k < kSearchColumns.size(); ++k) {
      const int32_t col = static_cast<int32_t>(k);
      const SearchColumn& c = kSearchColumns[k];
      if (c.field == kBrowserField && !browser_field) {
        table.SetValue(row, col, Variant("1"));
      } else if (!query.FieldIsNull(c.field)) {
        // Column 9 takes PARENT through its text, as the list always had it.
        const db::Value value = query.Field(c.field);
        table.SetValue(row, col,
                       k == 9 ? Variant(value.AsString()) : core::CellValue(value, c.kind));
      }
    }
    ++rows;
    query.Next();
  }
  list = table.SaveToVariant(true);
  return start + rows;
}

int32_t FetchValuePage(db::Query& query, const std::vector<uint8_t>& kinds,
                       const std::vector<std::string>& names, int32_t start, int32_t count,
                       Variant& list, int32_t& counted) {
  counted = 0;
  if (query.Eof()) return kNoMoreRows;
  std::vector<int> map;
  for (const std::string& name : names) {
    for (int field = 0; field < query.FieldCount(); ++field) {
      if (query.FieldName(field) == name) map.push_back(field);
    }
  }
  TAnyArray table = TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  bool overwrite = false;
  while (counted <= count && !query.Eof()) {
    const int32_t row = overwrite ? table.Count() - 1 : table.SetCount(table.Count() + 1) - 1;
    for (std::size_t k = 0; k < map.size(); ++k) {
      const int field = map[k];
      if (!overwrite && query.FieldName(field) == "PLURAL" && !query.FieldIsNull(field) &&
          query.Field(field).AsFloat() == 0) {
        ++counted;
      }
      StoreField(query, field, table, row, static_cast<int32_t>(k));
    }
    overwrite = row > 0 && SameCells(table, row, row - 1, map.size());
    query.Next();
  }
  list = table.SaveToVariant(true);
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
  if (table.Count() == 0) table.SetCount(1);
  list = table.SaveToVariant(true);
  at_end = query.Eof();
  return start + rows;
}

}  // namespace talvex::search
