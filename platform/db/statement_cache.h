#pragma once
// Private to the access layer: which statements of a session run as prepared statements.
// A text is prepared the second time it runs (one-off texts are not worth a prepared
// statement; those that repeat save the parse, about a third of a short statement's time).
// At most kMaxPrepared stay prepared; the least recently used one is deallocated for a new one.
// The texts seen once are all forgotten past kMaxEntries of them or kMaxSeenOnceBytes of text:
// a search's pages and probes are texts of their own, some kilobytes each, and a session
// that runs thousands keeps no more than that.
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace talvex::db::internal {

class StatementCache {
 public:
  static constexpr size_t kMaxPrepared = 256;
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxSeenOnceBytes = 1 << 20;

  struct Plan {
    std::string name;        // prepared statement to run; empty: run the text unprepared
    bool prepare = false;    // prepare `name` first, in the same round trip
    std::string deallocate;  // a prepared statement to drop first, when not empty
  };

  // The plan for running the statement `key` (its text and parameter types) once more.
  Plan Use(const std::string& key);
  // The plan for preparing `key` now, before its first run (a session made ready for a
  // client); `prepare` false when it is prepared already.
  Plan PrepareNow(const std::string& key);
  // After a plan with `prepare`, once the server accepted the statement as `name`.
  void Prepared(const std::string& key, const std::string& name);
  // The prepared statement of `key` is no longer usable: forgets it (the next use runs the text
  // unprepared) and returns its name, for the caller to deallocate.
  std::string Forget(const std::string& key);
  // The connection changed: nothing is prepared any more.
  void Clear();
  // The bytes of the texts seen once and kept.
  size_t SeenOnceBytes() const { return seen_once_bytes_; }

 private:
  struct Entry {
    std::string name;  // set once prepared
    std::list<std::string>::iterator recent;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recent_;  // prepared keys, most recently used first
  size_t next_id_ = 0;
  size_t seen_once_bytes_ = 0;

  void ForgetSeenOnce();
};

}  // namespace talvex::db::internal
