/*
 * Picks backends in three passes that share one chosen flag per backend: over the per-session
 * bound, then over each contact group's bound, then over the bound for everyone. A backend picked
 * in an earlier pass is skipped in later ones and no longer counts toward their totals, so no
 * backend is picked twice.
 */
#include "server/core/sessions/backends_past_bounds.h"

#include <algorithm>
#include <map>

namespace talvex::core {
namespace {

// Chooses the largest of `group` not chosen yet until those left hold at most `limit`.
void ChooseLargest(const std::vector<HeldAmount>& held, std::vector<std::size_t> group, long long limit,
                   BoundPassed bound, std::vector<bool>& chosen, std::vector<PastBound>& verdicts) {
  long long together = 0;
  for (const std::size_t i : group) together += chosen[i] ? 0 : held[i].amount;
  // Only unchosen members are summed; a group already within its limit is left as it is, with no
  // sort.
  if (together <= limit) return;
  // A stable sort keeps ties in list order. Example: amounts 50, 30, 30 with limit 60 give a total
  // of 110; the backend holding 50 is picked, recorded as 110 against 60, and the 60 left stops
  // the walk.
  std::stable_sort(group.begin(), group.end(),
                   [&](std::size_t a, std::size_t b) { return held[a].amount > held[b].amount; });
  for (const std::size_t i : group) {
    if (together <= limit) break;
    if (chosen[i] || held[i].amount <= 0) continue;
    chosen[i] = true;
    verdicts.push_back({i, bound, together, limit});
    together -= held[i].amount;
  }
}

}  // namespace

std::vector<PastBound> BackendsPastBounds(const std::vector<HeldAmount>& held, const AmountBounds& bounds) {
  std::vector<PastBound> verdicts;
  std::vector<bool> chosen(held.size(), false);
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].amount > 0 && held[i].amount > bounds.per_session) {
      chosen[i] = true;
      verdicts.push_back({i, BoundPassed::kSession, held[i].amount, bounds.per_session});
    }
  }
  // std::map orders the groups by contact key, so contact verdicts come out in ascending key
  // order.
  std::map<long long, std::vector<std::size_t>> by_contact;
  for (std::size_t i = 0; i < held.size(); ++i) by_contact[held[i].contact].push_back(i);
  for (auto& [contact, group] : by_contact) {
    ChooseLargest(held, std::move(group), bounds.per_contact, BoundPassed::kContact, chosen, verdicts);
  }
  std::vector<std::size_t> everyone(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) everyone[i] = i;
  ChooseLargest(held, std::move(everyone), bounds.all, BoundPassed::kAll, chosen, verdicts);
  return verdicts;
}

}  // namespace talvex::core
