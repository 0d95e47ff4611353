/*
 * Runs the look callback on its own thread once a period until Stop, stretching each wait after a
 * slow look. Stop sets stopping_ under the mutex and wakes the condition variable. Because
 * wait_until checks stopping_ through its predicate, a Stop that lands before the wait still ends
 * the loop.
 */
#include "server/core/sessions/watch_thread.h"

#include <algorithm>
#include <utility>

namespace talvex::core {

// thread_ is declared last, so the thread starts only after the period, callback and mutex exist.
WatchThread::WatchThread(std::chrono::milliseconds period, std::function<void()> look)
    : period_(period), look_(std::move(look)), thread_([this] { Run(); }) {}

WatchThread::~WatchThread() { Stop(); }

void WatchThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WatchThread::Run() {
  std::unique_lock lock(mutex_);
  auto next = std::chrono::steady_clock::now() + period_;
  while (!stop_.wait_until(lock, next, [this] { return stopping_; })) {
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    look_();
    const auto took = std::chrono::steady_clock::now() - start;
    last_look_us_ = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    ++looks_;
    // With a period of 1000 ms, a 300 ms look waits until start + 1200 ms, and a 100 ms look until
    // start + 1000 ms.
    next = start + std::max<std::chrono::steady_clock::duration>(period_, took * 4);
    lock.lock();
  }
}

}  // namespace talvex::core
