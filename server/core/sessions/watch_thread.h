#pragma once
// WatchThread: the thread of a watch of what the clients' database backends hold (the lock
// table's entries, lock_watch.h; their memory and temporary disk, backend_watch.h), one for
// each, so that each stretches for its own looks alone. It looks once a period; a look that
// takes longer than a quarter of the period stretches it to four times the look's time, so that
// looking takes at most a quarter of a core however many backends there are (and a read of
// pg_locks holds the lock manager's partitions a quarter of the time at most).
//
// Threads: the constructor starts the thread; Stop (and the destructor) may be called from any
// one thread; Looks and LastLook from any.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace talvex::core {

class WatchThread {
 public:
  // Starts the thread: look() a period from now, and so on.
  WatchThread(std::chrono::milliseconds period, std::function<void()> look);
  // Stop.
  ~WatchThread();
  WatchThread(const WatchThread&) = delete;
  WatchThread& operator=(const WatchThread&) = delete;

  // Ends the thread; a look under way ends first.
  void Stop();

  // How many looks ended, and how long the last one took.
  long long Looks() const { return looks_; }
  std::chrono::microseconds LastLook() const { return std::chrono::microseconds(last_look_us_.load()); }

 private:
  void Run();

  const std::chrono::milliseconds period_;
  const std::function<void()> look_;
  std::atomic<long long> looks_{0};
  std::atomic<long long> last_look_us_{0};
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;  // GUARDED_BY(mutex_)
  std::thread thread_;
};

}  // namespace talvex::core
