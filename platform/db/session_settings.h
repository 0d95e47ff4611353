#pragma once
// Private to the access layer: the settings every session runs with.
//
// They travel in the connection's start-up packet, so they win over the database's and the
// role's defaults: the server's own role can change those (a client's statement may run ALTER
// ROLE ... SET, as PostgreSQL lets every role), and the server's statements must not read
// another schema, other dates or other bytes because of it.
#include <string>

namespace talvex::db::internal {

// libpq's "options" value: "-c name=value" for each setting, blanks and backslashes escaped.
const std::string& SessionOptions();

// SET statements, in one text, that give the working memory settings (which PostgreSQL lets
// every role raise for its session) the values log-on gave them; temp_buffers last: once the
// session's temporary tables have used a value, PostgreSQL refuses any other (RESET would
// install the log-on value without that check, and free nothing).
const std::string& WorkingMemoryReset();

}  // namespace talvex::db::internal
