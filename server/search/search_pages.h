#pragma once
// The pages of the searches: rows of an open cursor (a query executed in paged mode) copied
// into packed tables, a page at a time. Each reader stops after the rows its page takes, so a
// page costs one fetch of its rows and the next page reads on from there.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::db {
class Query;
}
namespace talvex::core {
class TAnyArray;
}

namespace talvex::search {

// Answered when a page finds the cursor at its end.
inline constexpr int32_t kNoMoreRows = -202;

// How a column of a document search's list reads its field.
enum class SearchRead : uint8_t {
  kValue,       // the field as the column's kind
  kText,        // the field's text
  kValueOrOne,  // the field when the row has it, else "1"
  kEmpty,       // no field: always the empty text
};
// One column of a document search's list: its kind and the statement's field (from 0).
struct SearchColumn {
  uint8_t kind;
  int field;
  SearchRead read;
};
using SearchColumns = std::span<const SearchColumn>;

// The kernel's 12 columns: DOCUMENT_ID, EVENT_USER_NAME, DOCKIND_ID, DOCEVENTKIND_ID,
// DOC_NAME, DOC_DESCR, PARENT, STATUS_NAME, field 11 or "1" for a row of 11 fields, PARENT
// again (as text), DOCKIND_NAME, EVENT_DATE.
extern const std::array<SearchColumn, 12> kKernelSearchColumns;

// The list of `columns`, empty.
core::TAnyArray EmptySearchList(SearchColumns columns);
// Reads up to count + 1 rows of the document search statement into `list` (compressed image
// of the list of `columns`; NULL fields as 0, empty text, date 0). Answers start + the rows
// read, or kNoMoreRows with `list` untouched when the cursor is at its end. Throws what the
// database or the table throws.
int32_t FetchSearchPage(db::Query& query, SearchColumns columns, int32_t start, int32_t count,
                        Variant& list);

// The value search's page. Result column k takes the k-th field matched by `names` (each name,
// in order, matches every field of that name: none, one or more). Rows are read while the
// rows counted are not more than `count`; a row counts when a mapped field PLURAL holds 0 (so
// without one the page takes the whole result). With `fold`, a row whose mapped values all
// equal those of the row before is written over by the next row. NULL takes the substitute of its column's
// kind (NullSubstitute). Answers start + the rows counted, and `counted`, or kNoMoreRows with
// `list` untouched when the cursor is at its end. Throws on a failure (`list` untouched).
int32_t FetchValuePage(db::Query& query, const std::vector<uint8_t>& kinds,
                       const std::vector<std::string>& names, bool fold, int32_t start,
                       int32_t count, Variant& list, int32_t& counted);

// The analytic statement's column kinds by field type: integer, float, string, date and
// boolean (byte) as the access layer types them, string for any other type.
std::vector<uint8_t> AnalyticsKinds(const db::Query& query);
// Declares `table` with the analytic kinds and puts into `names` a one-row table of the field
// names. Throws (EAnyArrayTypesError) for a query without fields.
void DeclareAnalyticsColumns(const db::Query& query, core::TAnyArray& table, Variant& names);
// Appends up to count + 1 rows to `table` (NULL as NullSubstitute), one empty row when it
// reads none, and puts the table into `list`. `at_end`: the cursor has no more rows. Answers
// start + the rows read.
int32_t FetchAnalyticsPage(db::Query& query, core::TAnyArray& table, int32_t start,
                           int32_t count, Variant& list, bool& at_end);

// The value that stands for NULL in a column of `kind`: -1000000000 in an integer or float
// column, -1 in a date column, 0 in a byte column, the empty text in any other.
Variant NullSubstitute(uint8_t kind);

}  // namespace talvex::search
