#include "platform/db/session_settings.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/clock.h"

namespace talvex::db::internal {
namespace {

// The settings the layer and the schema rely on. orafce's own functions come before
// pg_catalog's, so that date keeps its time and substr behaves as Oracle's.
std::vector<std::pair<std::string_view, std::string>> Settings() {
  const std::string zone = text::LocalZoneName();
  return {
      {"search_path", "public,oracle,pg_catalog"},
      {"DateStyle", "ISO, YMD"},              // the layer reads dates in this form
      {"IntervalStyle", "postgres"},
      {"TimeZone", zone},                     // local time, as the server's own clock
      {"orafce.timezone", zone},              // sysdate()
      {"extra_float_digits", "1"},            // floats read back exactly
      {"bytea_output", "hex"},                // the layer decodes bytea from hex text
      {"standard_conforming_strings", "on"},  // literals the layer writes into blocks
      {"default_transaction_read_only", "off"},
      {"default_transaction_isolation", "read committed"},
      // No timeout ends a session or a statement behind the server's back: a client's own
      // backend idles between its calls, and its transaction stays open across them.
      {"statement_timeout", "0"},
      {"lock_timeout", "0"},
      {"idle_in_transaction_session_timeout", "0"},
      {"idle_session_timeout", "0"},
      {"transform_null_equals", "off"},
      // No parallel plans: each client has a backend of its own, and a statement's workers
      // come from a few the whole cluster shares and start in milliseconds (tens on a busy
      // machine), more than the short statements the server runs take whole. A search's
      // probe over a million documents was planned in parallel and took 100 ms for 20 rows.
      {"max_parallel_workers_per_gather", "0"},
      // A backend's working memory, for thousands of backends on one machine (2,200 in the run
      // cluster): a sort or a hash table takes at most 4 MB before it spills to temporary files
      // (which the superuser bounds per backend: temp_file_limit, stored for the role), hash
      // tables no more than sorts; a session's temporary tables keep 1 MB of buffers until it
      // ends; an index built on one takes 16 MB. A client's SQL may raise them for its own
      // session, as PostgreSQL lets every role.
      {"work_mem", "4MB"},
      {"hash_mem_multiplier", "1"},
      {"temp_buffers", "1MB"},
      {"maintenance_work_mem", "16MB"},
  };
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == ' ' || c == '\\') out += '\\';
    out += c;
  }
}

// The working memory settings, temp_buffers last (WorkingMemoryReset).
constexpr std::string_view kWorkingMemory[] = {"work_mem", "hash_mem_multiplier", "maintenance_work_mem",
                                               "temp_buffers"};

}  // namespace

const std::string& WorkingMemoryReset() {
  static const std::string text = [] {
    const std::vector<std::pair<std::string_view, std::string>> settings = Settings();
    std::string sql;
    for (const std::string_view name : kWorkingMemory) {
      for (const auto& [setting, value] : settings) {
        if (setting != name) continue;
        if (!sql.empty()) sql += "; ";
        sql += "SET " + std::string(name) + " = '" + value + "'";
      }
    }
    return sql;
  }();
  return text;
}

const std::string& SessionOptions() {
  static const std::string options = [] {
    std::string text;
    for (const auto& [name, value] : Settings()) {
      if (!text.empty()) text += ' ';
      text += "-c ";
      AppendEscaped(text, name);
      text += '=';
      AppendEscaped(text, value);
    }
    return text;
  }();
  return options;
}

}  // namespace talvex::db::internal
