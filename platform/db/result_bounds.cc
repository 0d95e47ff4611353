/*
 * Holds process-wide limits on result memory and client statement time in atomics, readable and
 * settable from any thread. It also builds the ORA-04030 errors for a refused charge, giving the
 * bound in bytes and MiB. ResultCharge::Add checks the per-call bound before taking bytes from the
 * shared charge.
 */
#include "platform/db/result_bounds.h"

#include <atomic>
#include <string>

namespace talvex::db {
namespace {

std::atomic<std::int64_t> max_result{kDefaultMaxResultBytes};
std::atomic<int> client_statement_seconds{kDefaultClientStatementSeconds};

// Whole MiB, rounded down: 3,000,000 bytes gives "2 MiB".
std::string Mib(std::int64_t bytes) { return std::to_string(bytes / (1 << 20)) + " MiB"; }

}  // namespace

// Zero or a negative value restores the default.
void SetMaxResultBytes(std::int64_t bytes) { max_result = bytes > 0 ? bytes : kDefaultMaxResultBytes; }
std::int64_t MaxResultBytes() { return max_result; }
// Zero or a negative value gives 0.
void SetClientStatementSeconds(int seconds) { client_statement_seconds = seconds > 0 ? seconds : 0; }
int ClientStatementSeconds() { return client_statement_seconds; }

OracleError MemoryRefused(call::Refusal refusal) {
  // kShare reports the one user's share; any other refusal reports the total memory for all calls.
  if (refusal == call::Refusal::kShare) {
    const std::int64_t share = call::HolderShareBytes();
    return OracleError(4030, "ORA-04030: the memory one user's calls may hold at once (" + std::to_string(share) +
                                 " bytes, " + Mib(share) + ") is taken by this user's other calls; try again later");
  }
  const std::int64_t total = call::MemoryBytes();
  return OracleError(4030, "ORA-04030: the server's memory for query results (" + std::to_string(total) + " bytes, " +
                               Mib(total) + " for all calls at once) is taken by other calls; try again later");
}

void ThrowIfRefused(call::Refusal refusal) {
  if (refusal != call::Refusal::kNone) throw MemoryRefused(refusal);
}

void Take(call::Charge& charge, std::int64_t bytes) { ThrowIfRefused(charge.TryAdd(bytes)); }

namespace internal {

OracleError ResultTooLarge(std::int64_t bound) {
  return OracleError(4030, "ORA-04030: the query's result is larger than the " + std::to_string(bound) + " bytes (" +
                               Mib(bound) + ") one call may read; narrow the query");
}

void ResultCharge::Add(std::int64_t bytes) {
  // Checked before Take, so a result past its own bound takes nothing from the shared charge: with
  // bound 100 and 90 charged, adding 20 throws.
  if (charge_.bytes() + bytes > bound_) throw ResultTooLarge(bound_);
  Take(charge_, bytes);
}

}  // namespace internal
}  // namespace talvex::db
