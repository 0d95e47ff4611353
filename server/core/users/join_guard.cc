/*
 * Decides whether a caller may join a registration. One function-local throttle, shared by every
 * call, first decides whether the host is admitted. Only an admitted attempt looks the entry up
 * for that host.
 */
#include "server/core/users/join_guard.h"

#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {

JoinVerdict CheckJoin(TUsers& users, int number, int32_t user_id, const std::string& caller_host) {
  // Refusals without a look are not logged: the block's line says they follow.
  static GuessThrottle throttle(GuessThrottle::Seams{
      .now = [] { return GuessThrottle::Clock::now(); },
      .limits = [] { return kJoinLimits; },
      .refusals = nullptr,
  });
  GuessThrottle::Attempt attempt = throttle.Begin(caller_host, caller_host);
  if (!attempt.Admitted()) return JoinVerdict::kBlocked;
  if (users.RegisteredFrom(number, user_id, caller_host)) return JoinVerdict::kJoin;
  // Failed() records the refusal and answers true for the refusal that blocks the host, so the
  // warning is written once per block.
  if (attempt.Failed()) {
    LogMessage("Адрес " + (caller_host.empty() ? std::string("(неизвестен)") : caller_host) +
                   ": " + std::to_string(kJoinLimits.failures) +
                   " отказов в присоединении к регистрации за минуту. Присоединение с этого "
                   "адреса отклоняется без проверки в течение минуты.",
               '!');
  }
  return JoinVerdict::kRefused;
}

}  // namespace talvex::core
