#pragma once
// Filling an Access template's tables from report queries, in the server's process, with the
// Jet filler of platform/jet: the report queries of a client's list, the stored template opened
// within its bounds, and a query's rows into a table by field name. The template and the
// filled file are held in memory only: no call leaves a file behind, whatever ends it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/jet/jet_file.h"
#include "platform/variant/variant.h"
#include "server/archive/file_rows.h"

namespace talvex::db {
class Query;
}

namespace talvex::immediate_reports {

// One report query of an Access report's list.
struct AccessQuery {
  int64_t number = 0;  // column 0 when a number, else its position among the queries from 1
  std::string table_name;
  std::string query;
  std::optional<int64_t> xml_flag;
};

// The rows of `listin` (packed, compressed) with a query that is not blank: column 0 number,
// 1 table name, 3 query, 4 xml flag.
std::vector<AccessQuery> AccessQueries(const Variant& listin);

// The largest filled Access file: what one reply carries (the broker's messages hold 128 MiB),
// less room for the reply's other parts, as for a stored file's content. The kernel's reply
// carries it packed, the report object's as it is, a job's history row packed.
inline constexpr std::uint64_t kMaxAccessFileBytes = archive::kMaxFileContentBytes;

// Report template `number`, from its stored content `packed` (zlib-packed), opened for filling:
// unpacked only when it comes to the settings' MaxAccessTemplateBytes at most (a larger one is
// refused as soon as its unpacking passes them, with nothing of it kept), and bounded as a
// filled file by kMaxAccessFileBytes. Its bytes are charged to `held` before they are made
// (platform/call), which the caller keeps with the file. Throws jet::JetError for a template
// past the bound ("Шаблон отчета N больше M байт в распакованном виде (MaxAccessTemplateBytes)")
// or one the filler refuses, core::PackError for a content that is no zlib stream, ORA-04030
// past the user's share or the total.
jet::JetFile OpenTemplate(const Variant& packed, int64_t number, call::Charge& held);

// Empties `table` of `file` and appends the rows of the executed `query`, each result column into
// the field of its name. Throws jet::JetError when the filler refuses (nothing changed then),
// also for rows whose values alone pass kMaxAccessFileBytes, before they are all read. The rows
// and the fill's copies of them and of the file are charged before they are made (ORA-04030
// past the user's share or the total), and `held`, the file's charge, follows what it grows to.
void FillTableFromQuery(jet::JetFile& file, const std::string& table, db::Query& query,
                        call::Charge& held);

}  // namespace talvex::immediate_reports
