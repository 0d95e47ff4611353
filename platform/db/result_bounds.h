#pragma once
// How much of the server's memory the rows of statements may take: each result at most a
// bound (a result that passes it is refused as soon as it does, its statement cancelled and
// what was read freed); and what a call holds meanwhile (its rows, the connection's buffers
// while they read them) is charged to the memory of the clients' calls (platform/call), whose
// total and per-user share refuse it in the same way. The bound is process-wide, safe to set
// from any thread, and counts from the next statement.
#include <cstdint>

#include "platform/call/call_memory.h"
#include "platform/db/errors.h"

namespace talvex::db {

// What a reply carries: a result past it could not be answered anyway.
inline constexpr std::int64_t kDefaultMaxResultBytes = (std::int64_t{128} << 20) - (std::int64_t{64} << 10);

// The bytes one result may hold (its values and a cell's 16 bytes each); 0 or less: the default.
void SetMaxResultBytes(std::int64_t bytes);
std::int64_t MaxResultBytes();

// How long a statement of a registered client's call may run (call::InClientCall: client SQL,
// stored texts, searches, and every other statement such a call runs) before the layer cancels
// it (ORA-01013); 0 or less: no bound. The database's own statement_timeout is no bound here,
// since a client's SQL may change it.
inline constexpr int kDefaultClientStatementSeconds = 600;
void SetClientStatementSeconds(int seconds);
int ClientStatementSeconds();

// ORA-04030 for a charge that the clients' memory refused (the holder's share or the total),
// for whatever a call builds of its rows too.
OracleError MemoryRefused(call::Refusal refusal);
// Throws MemoryRefused for a refusal; nothing for kNone.
void ThrowIfRefused(call::Refusal refusal);
// Charges `bytes` more to `charge`; ORA-04030 when refused.
void Take(call::Charge& charge, std::int64_t bytes);

namespace internal {

// ORA-04030 for a result past `bound`.
OracleError ResultTooLarge(std::int64_t bound);

// The bytes one result holds, counted against its bound and charged to the calls' memory;
// given back when it goes. Add throws OracleError ORA-04030, with a text that names the bound
// it would pass, and then counts nothing more.
class ResultCharge {
 public:
  // `bound`: the bytes this result may hold.
  explicit ResultCharge(std::int64_t bound) : bound_(bound) {}

  void Add(std::int64_t bytes);
  std::int64_t bytes() const { return charge_.bytes(); }
  // What the result may still take before it passes its bound.
  std::int64_t room() const { return bound_ - charge_.bytes(); }

 private:
  std::int64_t bound_;
  call::Charge charge_;
};

}  // namespace internal
}  // namespace talvex::db
