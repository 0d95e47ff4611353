#pragma once
// The main thread's event loop, in place of a hidden window's message loop: one periodic timer,
// the stop signals (SIGINT, SIGTERM) and work posted by other threads, all handled on the
// loop's own thread.
//
// Create the loop on the main thread before any other thread starts: it blocks SIGINT and
// SIGTERM for the calling thread, every thread started after it inherits the mask, and so the
// signals wait for the loop instead of killing the process or landing on a broker thread.
// It also takes back an ignored disposition of the stop signals (a program started in the
// background by a shell without job control starts with SIGINT ignored, and an ignored signal
// never reaches the loop). The destructor restores the previous mask and dispositions.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace talvex::host {

class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The timer, off until EnableTimer(true). on_tick runs on the loop's thread once per
  // interval; ticks missed while a handler ran are not made up.
  // REQUIRES: called on the loop's thread (before Run or from a handler).
  void SetTimer(std::chrono::milliseconds interval, std::function<void()> on_tick);
  void EnableTimer(bool enabled);
  bool TimerEnabled() const { return timer_enabled_; }

  // Runs on the loop's thread with the signal number when SIGINT or SIGTERM arrives.
  // Without a handler a stop signal ends Run.
  void OnStopSignal(std::function<void(int signal)> handler);

  // Runs `task` on the loop's thread, after the handler under way and the tasks posted
  // before it, as a posted message would. Tasks still waiting when Run ends (or posted after
  // it) are dropped unrun with the loop. Safe from any thread.
  void Post(std::function<void()> task);

  // Waits for and runs the handlers until Quit.
  void Run();
  // Makes Run return once the handler under way (if any) is done; tasks posted before the call
  // run first. Safe from any thread.
  void Quit();

 private:
  void ArmTimer();
  void DrainTimer();
  void DrainSignal();
  void RunPosted();
  void CloseAll();

  int signal_fd_ = -1;
  int timer_fd_ = -1;
  int wake_fd_ = -1;
  bool quit_ = false;
  std::atomic<bool> quit_asked_{false};  // by Quit, from any thread
  std::mutex posted_mutex_;
  std::vector<std::function<void()>> posted_;  // GUARDED_BY(posted_mutex_)
  bool timer_enabled_ = false;
  std::chrono::milliseconds interval_{1000};
  std::function<void()> on_tick_;
  std::function<void(int)> on_stop_signal_;
  sigset_t saved_mask_;
  struct sigaction saved_int_ {}, saved_term_ {};
};

}  // namespace talvex::host
