#pragma once
// Private to the access layer: Oracle error numbers and texts for the database's errors
// (the table is in error_map.cc and README.md).
#include "platform/db/errors.h"

struct pg_conn;
struct pg_result;

namespace talvex::db::internal {

// The error of a failed statement. `result` may be null (no reply: the connection broke).
OracleError StatementError(const pg_result* result, const pg_conn* conn);

// The error of a failed log-on.
OracleError LogonError(const pg_conn* conn);

// A statement on a connection that is gone.
OracleError NotConnectedError();

}  // namespace talvex::db::internal
