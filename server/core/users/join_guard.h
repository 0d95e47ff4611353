#pragma once
// The rule of every road that joins a client's registration without a password: a plug-in's
// RegisterUserL and the other remote objects' RegisterUser. Both numbers a caller gives (user
// number, contact id) can be guessed, so what counts is where the caller is: the entry must be
// active, hold the contact id and have been registered by a kernel connection from the
// caller's host. A host refused five times within a minute is refused for a minute without
// looking at all (logged once), and for a minute after each further refusal until it has been
// quiet for a minute: guessing costs a minute a try. The refusals are counted by the shape the
// logins' delays have (GuessThrottle, server/core/login_throttle), with its delay fixed at a
// minute.
//
// Threads: safe from any thread.
#include <chrono>
#include <cstdint>
#include <string>

#include "server/core/login_throttle/guess_throttle.h"

namespace talvex::core {

class TUsers;

enum class JoinVerdict {
  kJoin,     // the caller may join the registration
  kRefused,  // the entry is not the caller's to join (counted)
  kBlocked,  // the caller's host is blocked: nothing was looked at
};

// The join guard's limits: five refusals within a minute block a host for a minute.
inline constexpr GuessLimits kJoinLimits{.failures = 5,
                                         .window = std::chrono::seconds(60),
                                         .first_delay = std::chrono::seconds(60),
                                         .max_delay = std::chrono::seconds(60)};

// Applies the rule to the entry at `number` for `user_id` and the caller's host, with the
// server's one throttle of the join guard. The refusal that blocks the host is logged ('!')
// here; the caller logs its own refusal line.
JoinVerdict CheckJoin(TUsers& users, int number, int32_t user_id, const std::string& caller_host);

}  // namespace talvex::core
