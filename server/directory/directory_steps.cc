/*
 * Shared steps of the directory operations: a query read into a list or answered with not-found,
 * and a rollback that never throws.
 */
#include "server/directory/directory_steps.h"

#include <exception>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/query_table.h"

namespace talvex::directory {

int32_t ListOrNotFound(db::Query& query, const std::vector<uint8_t>& kinds, Variant& list) {
  Variant rows;
  // A temporary takes the rows, so a throw leaves list untouched.
  if (core::QueryToAnyArray(query, kinds, rows) == 0) return kNotFound;
  list = std::move(rows);
  return kOk;
}

void RollBack(db::Session& session) noexcept {
  try {
    session.Rollback();
  } catch (const std::exception&) {
  }
}

}  // namespace talvex::directory
