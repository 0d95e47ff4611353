#include "platform/db/result_bounds.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/db/errors.h"

namespace talvex::db {
namespace {

std::atomic<std::int64_t> max_result{kDefaultMaxResultBytes};
std::atomic<std::int64_t> total_bound{kDefaultResultMemoryBytes};
std::atomic<std::int64_t> in_use{0};

// The total is taken in steps of this size, so that a result of many small rows touches the
// shared counter once a megabyte, not once a row.
constexpr std::int64_t kReserveStep = std::int64_t{1} << 20;

std::string Mib(std::int64_t bytes) { return std::to_string(bytes / (1 << 20)) + " MiB"; }

}  // namespace

void SetMaxResultBytes(std::int64_t bytes) { max_result = bytes > 0 ? bytes : kDefaultMaxResultBytes; }
std::int64_t MaxResultBytes() { return max_result; }
void SetResultMemoryBytes(std::int64_t bytes) { total_bound = bytes > 0 ? bytes : kDefaultResultMemoryBytes; }
std::int64_t ResultMemoryBytes() { return total_bound; }
std::int64_t ResultMemoryInUse() { return in_use; }

namespace internal {

ResultCharge::ResultCharge(std::int64_t bound) : bound_(bound) {}

ResultCharge::~ResultCharge() { in_use -= reserved_; }

void ResultCharge::Add(std::int64_t bytes) {
  if (bytes_ + bytes > bound_) {
    throw OracleError(4030, "ORA-04030: the query's result is larger than the " + std::to_string(bound_) +
                                " bytes (" + Mib(bound_) + ") one call may read; narrow the query");
  }
  bytes_ += bytes;
  if (bytes_ <= reserved_) return;
  const std::int64_t more = std::max(kReserveStep, bytes_ - reserved_);
  const std::int64_t total = total_bound;
  if (in_use.fetch_add(more) + more > total) {
    in_use -= more;
    bytes_ -= bytes;
    throw OracleError(4030, "ORA-04030: the server's memory for query results (" + std::to_string(total) + " bytes, " +
                                Mib(total) + " for all calls at once) is taken by other calls; try again later");
  }
  reserved_ += more;
}

}  // namespace internal
}  // namespace talvex::db
