#pragma once
// Lines about refused calls for the server log, at most one per key (an object, a contact, a
// host) per interval: a client refused a thousand times a second must not fill the disk, which
// the others share. The refusals in between are counted, and their number goes with the key's
// next line, or out on its own with Flush once the interval has passed (from the host's timer:
// the last burst's count is not lost when the refusals stop). Safe from any thread; the writer
// is called without the log's lock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::orb {

class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Writer = std::function<void(const std::string& line)>;

  // Between two lines of one key.
  static constexpr std::chrono::seconds kInterval{10};
  // Keys followed one by one; past them, refusals of new keys share one key of their own, so
  // that callers from ever new addresses cannot grow the log's memory.
  static constexpr std::size_t kMostKeys = 1024;
  static constexpr char kOtherKey[] = "(others)";

  explicit RefusalLog(Clock::duration interval = kInterval) : interval_(interval) {}

  // Where lines go; none (the default): they are counted and dropped.
  void SetWriter(Writer writer);

  // One refusal: `line` is written at once unless a line of `key` went out within the
  // interval; then it is counted, and the count goes with the key's next line ("...; с прошлой
  // строки ещё таких же: N").
  void Refused(const std::string& key, const std::string& line,
               Clock::time_point now = Clock::now());

  // Writes the counts of keys whose last line is an interval old (the last refusal's line; "с
  // прошлой строки таких же: N"), and forgets keys with nothing to say.
  void Flush(Clock::time_point now = Clock::now());

 private:
  struct Entry {
    Clock::time_point last_line;
    std::string line;     // the last refusal's line
    std::size_t held = 0;  // refusals since the last line
  };
  void Write(const std::vector<std::string>& lines);

  const Clock::duration interval_;
  std::mutex mutex_;  // guards the members below
  Writer writer_;
  std::unordered_map<std::string, Entry> entries_;
};

// The broker's log of refusals (Broker::SetRefusalLog, Broker::FlushRefusalLog).
RefusalLog& Refusals();

}  // namespace talvex::orb
