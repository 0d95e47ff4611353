#pragma once
// The logins known at a peer address (server/core/login_throttle/known_logins.h) kept in each
// service's database, so that a restart does not hand the address of a known login to
// guessers of other logins there: the table known_logins (the schema owner's, which only the
// guard's role reaches), one row a contact and address with the database's wall-clock time of
// the contact's last right password there.
//
// Written and read only on guard sessions (guard_step.h), never on a client's. The table is
// bounded as the memory is: kAddressesPerLogin addresses a contact (its most recent), nothing
// older than the time kept (KnownLoginDays) read or left once a new pair comes, and at most
// `capacity` pairs, the oldest going first. A database that cannot be reached, or that lacks
// the table, stops no login: the throttle goes on from what this process saw, and the failure
// is logged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/login_throttle/known_logins.h"

namespace talvex::db {
class Session;
}

namespace talvex::core {

class TOSCM;

// The login throttle's key of the contact `contact` of the service `conn_id` (contacts are the
// service database's).
std::string ContactLoginKey(int conn_id, int32_t contact);

// One stored pair: the contact, the peer address, and how long ago its last right password
// there was.
struct StoredKnownLogin {
  int32_t contact = 0;
  std::string address;
  std::chrono::seconds ago{0};
};

// On a guard session the caller holds and commits (CommitStep):
// The contact gave its right password from `address` now. A new pair makes room: the
// contact's addresses past its most recent kAddressesPerLogin go, and so do the pairs older
// than `keep` and those past `capacity`, the oldest first.
void WriteKnownLogin(db::Session& guard, int32_t contact, const std::string& address,
                     std::chrono::seconds keep, std::size_t capacity = KnownLogins::kDefaultCapacity);
// The pairs younger than `keep`, at most `capacity` (the most recent), the oldest first.
std::vector<StoredKnownLogin> ReadKnownLogins(db::Session& guard, std::chrono::seconds keep,
                                              std::size_t capacity = KnownLogins::kDefaultCapacity);

// The server's (ServerLoginThrottles, KnownLoginDays, the server log). Safe from any thread.
// Before the throttle is asked about a contact of the service conn_id: the service's stored
// pairs into the server's throttles, once in the process's life (tried again at the next
// attempt a minute after a failure; attempts meanwhile go on from memory).
void LoadKnownLogins(TOSCM& sessions, int conn_id);
// The contact of the service conn_id gave its right password from `address`: stored, unless
// this process stored the pair less than a minute ago (renewal_gate.h).
void StoreKnownLogin(TOSCM& sessions, int conn_id, int32_t contact, const std::string& address);

}  // namespace talvex::core
