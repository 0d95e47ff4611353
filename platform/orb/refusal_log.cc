/*
 * Throttles refusal lines per key under one mutex. Refused either writes a key's line now or
 * counts it. Flush later writes the counts still held and forgets keys that have gone quiet. Both
 * gather their lines under the lock and pass them to Write, which copies the writer under the lock
 * and calls it after releasing it, so a slow writer never stalls other threads' refusals.
 */
#include "platform/orb/refusal_log.h"

#include <tuple>
#include <utility>

namespace talvex::orb {

void RefusalLog::SetWriter(Writer writer) {
  std::lock_guard lock(mutex_);
  writer_ = std::move(writer);
}

void RefusalLog::Refused(const std::string& key, const std::string& line, Clock::time_point now) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    bool first = false;
    if (it == entries_.end()) {
      // With kMostKeys keys held, a 1025th new key goes to the kOtherKey entry. try_emplace then
      // returns the existing entry, with first false, if that entry is already there.
      const bool room = entries_.size() < kMostKeys;
      std::tie(it, first) = entries_.try_emplace(room ? key : std::string(kOtherKey));
    }
    Entry& entry = it->second;
    // A new entry always writes. With a 10 s interval, a refusal 4 s after the key's last line is
    // only counted, while one 10 s after it writes, carrying the count held so far.
    if (first || now - entry.last_line >= interval_) {
      lines.push_back(entry.held == 0 ? line
                                      : line + "; с прошлой строки ещё таких же: " +
                                            std::to_string(entry.held));
      entry.last_line = now;
      entry.held = 0;
    } else {
      ++entry.held;
    }
    // Keeps the latest line even when it is only counted, so that Flush reports that line with the
    // count.
    entry.line = line;
  }
  Write(lines);
}

void RefusalLog::Flush(Clock::time_point now) {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      Entry& entry = it->second;
      if (now - entry.last_line < interval_) {
        ++it;
      } else if (entry.held > 0) {
        lines.push_back(entry.line + "; с прошлой строки таких же: " + std::to_string(entry.held));
        entry.last_line = now;
        entry.held = 0;
        ++it;
      } else {
        // Dropping quiet entries frees room under kMostKeys for new keys.
        it = entries_.erase(it);
      }
    }
  }
  Write(lines);
}

void RefusalLog::Write(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  Writer writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_;
  }
  if (writer) {
    for (const std::string& line : lines) writer(line);
  }
}

RefusalLog& Refusals() {
  static RefusalLog log;
  return log;
}

}  // namespace talvex::orb
