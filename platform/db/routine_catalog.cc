/*
 * Looks up the overloads of several routines in one round trip. The names are joined into one text
 * parameter, so the query's size does not grow with their count. Rows come back ordered by the
 * name's position, then by the schema's place on the search path, then by argument count. Each row
 * becomes a Routine appended under the name that its 1-based position picks, so a name with no
 * match gets no entry in the map.
 */
#include "platform/db/routine_catalog.h"

#include <cstdlib>
#include <string_view>

#include "platform/db/session_access.h"

namespace talvex::db::internal {
namespace {

// The names travel as one text: entries "schema\2name" joined by "\1" (characters that no
// identifier of ours holds).
constexpr char kLookUp[] =
    "select w.ord, p.prokind, pg_catalog.array_to_string(p.proargmodes, ''), "
    "pg_catalog.array_to_string(p.proargnames, chr(1), ''), p.pronargs, p.pronargdefaults, "
    "pg_catalog.array_to_string(array(select case when t.typtype = 'p' then '' else pg_catalog.format_type(t.oid, null) "
    "end from pg_catalog.unnest(coalesce(p.proallargtypes, p.proargtypes::pg_catalog.oid[])) with ordinality a(o, n) "
    "join pg_catalog.pg_type t on t.oid = a.o order by a.n), chr(1)) "
    "from pg_catalog.unnest(pg_catalog.string_to_array($1, chr(1))) with ordinality as w(entry, ord) "
    "join pg_catalog.pg_proc p on p.proname = pg_catalog.split_part(w.entry, chr(2), 2) "
    "join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
    "where case when pg_catalog.split_part(w.entry, chr(2), 1) = '' "
    "then n.nspname = any(pg_catalog.current_schemas(true)) and n.nspname !~ '^pg_temp' "
    "else n.nspname = pg_catalog.split_part(w.entry, chr(2), 1) end "
    "order by w.ord, pg_catalog.array_position(pg_catalog.current_schemas(true), n.nspname), p.pronargs";

// Keeps empty parts and yields one more part than there are separators: "a\1\1b" gives "a", "",
// "b", and "" gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

RoutineCatalog LookUpRoutinesLocked(Session& session, const std::vector<RoutineName>& names) {
  RoutineCatalog catalog;
  if (names.empty()) return catalog;
  std::string entries;
  for (const RoutineName& n : names) {
    if (!entries.empty()) entries += '\1';
    entries += n.schema + '\2' + n.name;
  }
  const std::string sql = kLookUp;
  Params params;
  params.Add(Value(entries), otString);
  Outcome outcome = std::move(SessionAccess::RunLocked(session, StatementKind::kQuery, {{&sql, &params}}).front());
  const RowSet* r = outcome.rows.get();
  for (int row = 0; r != nullptr && row < r->size(); ++row) {
    Routine routine;
    // prokind 'p' marks a procedure; any other kind is treated as a function.
    routine.procedure = r->Text(row, 1).data()[0] == 'p';
    const std::string modes = r->Text(row, 2).data();
    // Without proargmodes every parameter is an input, and pronargs counts them. With modes there
    // is one letter per parameter, outputs included (e.g. "io" gives 2), matching proallargtypes.
    const int count = modes.empty() ? std::atoi(r->Text(row, 4).data()) : static_cast<int>(modes.size());
    std::vector<std::string> parameter_names = Split(r->Text(row, 3).data(), '\1');
    std::vector<std::string> types = Split(r->Text(row, 6).data(), '\1');
    // Pads or trims to `count`, so that an absent proargnames (one empty part) still leaves a
    // name, empty, for each parameter.
    parameter_names.resize(count);
    types.resize(count);
    for (int i = 0; i < count; ++i) {
      routine.parameters.push_back({parameter_names[i], modes.empty() ? 'i' : modes[i], types[i]});
    }
    routine.defaults = std::atoi(r->Text(row, 5).data());
    // Column 0 is the WITH ORDINALITY position, starting at 1, of the entry in `entries`, hence
    // the -1.
    catalog[names[std::atoi(r->Text(row, 0).data()) - 1]].push_back(std::move(routine));
  }
  return catalog;
}

}  // namespace talvex::db::internal
