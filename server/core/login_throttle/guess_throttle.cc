/*
 * Keeps a per-key record of wrong guesses, strikes and refusals under one mutex, and decides at
 * each Begin whether an attempt may be checked. An admitted Attempt reports its outcome once,
 * through Failed, Succeeded or its destructor, to EndAttempt, which counts failures and forgets
 * keys after a success. Settle ages records against the limits read at that moment. Runs of
 * refusals are gathered under the lock and handed to the sink by Write after it is released.
 */
#include "server/core/login_throttle/guess_throttle.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>


namespace talvex::core {

// A refused attempt keeps no throttle pointer, so ending it never reaches EndAttempt: only
// admitted attempts raised the key's checking count.
GuessThrottle::Attempt::Attempt(GuessThrottle* throttle, std::string key, bool admitted)
    : throttle_(admitted ? throttle : nullptr), key_(std::move(key)), admitted_(admitted) {}

// The moved-from attempt loses its pointer, so only the new owner ends the check and checking
// drops once.
GuessThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      key_(std::move(other.key_)),
      admitted_(other.admitted_) {}

// Ending without Failed or Succeeded still releases the key's running check, counting no guess.
GuessThrottle::Attempt::~Attempt() { End(false, false); }

bool GuessThrottle::Attempt::Failed() { return End(true, false); }

void GuessThrottle::Attempt::Succeeded() { End(false, true); }

bool GuessThrottle::Attempt::End(bool failed, bool succeeded) {
  // Taking the pointer makes every later End, the destructor's included, do nothing.
  GuessThrottle* throttle = std::exchange(throttle_, nullptr);
  return throttle != nullptr && throttle->EndAttempt(key_, failed, succeeded);
}

// A capacity of 0 is raised to 1.
GuessThrottle::GuessThrottle(Seams seams, std::size_t capacity)
    : seams_(std::move(seams)), capacity_(std::max<std::size_t>(capacity, 1)) {}

GuessThrottle::Clock::duration GuessThrottle::Delay(const Record& record,
                                                    const GuessLimits& limits) {
  // first_delay doubled (strikes - 1) times, at most max_delay; no doubling past it.
  std::chrono::seconds delay = std::min(limits.first_delay, limits.max_delay);
  // With first_delay 1s and max_delay 60s, strikes 1 gives 1s, strikes 3 gives 4s, and strikes 7
  // gives 60s rather than 64s.
  for (int i = 1; i < record.strikes && delay < limits.max_delay; ++i) {
    delay = std::min(delay * 2, limits.max_delay);
  }
  return delay;
}

bool GuessThrottle::Delayed(const Record& record, Clock::time_point now,
                            const GuessLimits& limits) {
  return record.strikes > 0 && now < record.last_failure + Delay(record, limits);
}

bool GuessThrottle::Settle(Record& record, Clock::time_point now, const GuessLimits& limits) {
  // A key quiet for a window after its delay starts afresh.
  if (record.strikes > 0 && now >= record.last_failure + Delay(record, limits) + limits.window) {
    record.strikes = 0;
  }
  // Wrong guesses older than the window stop counting. A true result lets the caller erase the
  // record, which cannot happen while a check runs or refusals are still unreported.
  std::erase_if(record.recent, [&](Clock::time_point t) { return now - t >= limits.window; });
  return record.strikes == 0 && record.recent.empty() && record.checking == 0 &&
         record.refused == 0;
}

void GuessThrottle::TakeRefusals(Record& record, Runs& runs) {
  if (record.refused == 0) return;
  // Rounded up to whole seconds: refusals 1.2s apart report 2, and a single refusal reports 0.
  const auto span =
      std::chrono::ceil<std::chrono::seconds>(record.last_refused - record.first_refused);
  runs.push_back(Refusals{record.shown, record.refused, static_cast<int64_t>(span.count())});
  record.refused = 0;
}

GuessThrottle::Attempt GuessThrottle::Begin(const std::string& key, const std::string& shown) {
  const GuessLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  // The same cut key goes into the Attempt, so EndAttempt finds this very record.
  std::string bounded_key = key.substr(0, kMaxKeyBytes);
  Runs runs;
  bool admitted = false;
  {
    std::lock_guard lock(mutex_);
    auto it = records_.find(bounded_key);
    if (it == records_.end()) {
      // shown is set only when the record is created; later spellings of a known key keep the
      // first.
      if (records_.size() >= capacity_) MakeRoom(now, limits, runs);
      it = records_.try_emplace(bounded_key).first;
      it->second.shown = shown;
    }
    Record& record = it->second;
    record.last_seen = now;
    Settle(record, now, limits);
    // How many checks may run at once: as many wrong guesses as are left before a delay.
    int checks = 0;
    if (!Delayed(record, now, limits)) {
      // For example, failures 5 with 3 recent wrong guesses allows 2 checks at once. A struck key
      // past its delay gets 1, and a delayed key gets 0, so all its attempts are refused.
      checks = record.strikes > 0          ? 1
               : !record.recent.empty() ? std::max(1, limits.failures -
                                                          static_cast<int>(record.recent.size()))
                                           : INT32_MAX;
    }
    admitted = record.checking < checks;
    if (admitted) {
      // An admission closes the key's run of refusals and hands it on.
      TakeRefusals(record, runs);
      ++record.checking;
    } else {
      // The first refusal of a run marks its start.
      if (record.refused++ == 0) record.first_refused = now;
      record.last_refused = now;
    }
  }
  // The sink is called only after the lock is released.
  Write(runs);
  return Attempt(this, std::move(bounded_key), admitted);
}

bool GuessThrottle::EndAttempt(const std::string& key, bool failed, bool succeeded) {
  const GuessLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  Runs runs;
  bool delays_start = false;
  {
    std::lock_guard lock(mutex_);
    // A record with a running check is never erased: Settle reports it as not empty and MakeRoom
    // skips it.
    auto it = records_.find(key);
    if (it == records_.end()) return false;  // not evicted while checking: cannot happen
    Record& record = it->second;
    --record.checking;
    if (succeeded) {
      TakeRefusals(record, runs);
      // While other checks of the key still run, the record stays, cleared of failures, so that
      // their EndAttempt still finds it.
      if (record.checking == 0) {
        records_.erase(it);
      } else {
        record.strikes = 0;
        record.recent.clear();
      }
    } else if (failed) {
      // Settling first drops wrong guesses outside the window and expired strikes, so only the
      // current run counts.
      Settle(record, now, limits);
      record.last_failure = now;
      if (record.strikes > 0) {
        // Each wrong guess after the delays started doubles the next delay, measured from this
        // failure.
        ++record.strikes;
      } else {
        record.recent.push_back(now);
        // With failures 5, the fifth wrong guess within the window becomes one strike and starts a
        // first_delay from now.
        if (static_cast<int>(record.recent.size()) >= limits.failures) {
          record.strikes = 1;
          record.recent.clear();
          delays_start = true;
        }
      }
    }
  }
  Write(runs);
  return delays_start;
}

void GuessThrottle::Sweep() {
  const GuessLimits limits = seams_.limits();
  const Clock::time_point now = seams_.now();
  Runs runs;
  {
    std::lock_guard lock(mutex_);
    SweepLocked(now, limits, runs);
  }
  Write(runs);
}

void GuessThrottle::SweepLocked(Clock::time_point now, const GuessLimits& limits, Runs& runs) {
  for (auto it = records_.begin(); it != records_.end();) {
    Record& record = it->second;
    // Delayed keys keep gathering refusals. Taking them before Settle lets a record with nothing
    // else left be erased in the same pass.
    if (!Delayed(record, now, limits)) TakeRefusals(record, runs);
    it = Settle(record, now, limits) ? records_.erase(it) : std::next(it);
  }
}

void GuessThrottle::MakeRoom(Clock::time_point now, const GuessLimits& limits, Runs& runs) {
  SweepLocked(now, limits, runs);
  // Nothing more is needed when sweeping made room.
  if (records_.size() < capacity_) return;
  // An eighth at once, so that a flood of new keys pays for one ordering per eighth. Keys
  // without a delay go first (a flood of new names cannot push a delayed key out before
  // itself), the oldest first within each kind.
  using Rank = std::tuple<int, Clock::time_point, std::string_view>;
  std::vector<Rank> candidates;
  candidates.reserve(records_.size());
  for (const auto& [key, record] : records_) {
    if (record.checking > 0) continue;
    // Ranks order by kind first (0 without strikes, 1 struck but no longer delayed, 2 delayed),
    // then by oldest last_seen.
    const int kind = record.strikes == 0 ? 0 : Delayed(record, now, limits) ? 2 : 1;
    candidates.emplace_back(kind, record.last_seen, key);
  }
  // Capacity 10000 evicts 1250. If every key has a check running, there are no candidates and the
  // new key is added beyond capacity.
  const std::size_t evict = std::min(candidates.size(), std::max<std::size_t>(capacity_ / 8, 1));
  // nth_element only moves the evict lowest ranks to the front, unordered, which is all eviction
  // needs.
  std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(evict),
                   candidates.end());
  // The ranks view the map's keys, so the keys are copied before any erase can invalidate those
  // views.
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < evict; ++i) keys.emplace_back(std::get<2>(candidates[i]));
  for (const std::string& key : keys) {
    auto it = records_.find(key);
    TakeRefusals(it->second, runs);
    records_.erase(it);
  }
}

void GuessThrottle::Write(const Runs& runs) const {
  // Without a sink, the runs are dropped.
  if (!seams_.refusals) return;
  for (const Refusals& run : runs) seams_.refusals(run.shown, run.refused, run.seconds);
}

std::size_t GuessThrottle::Size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

}  // namespace talvex::core
