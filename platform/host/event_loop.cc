#include "platform/host/event_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace talvex::host {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Reads one record from a non-blocking descriptor; false when there was none.
bool ReadRecord(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

EventLoop::EventLoop() {
  sigset_t stop = StopSignals();
  if (int err = pthread_sigmask(SIG_BLOCK, &stop, &saved_mask_)) {
    throw std::system_error(err, std::generic_category(), "pthread_sigmask");
  }
  // Blocked, they wait for the signalfd whatever their handler; ignored, they would be dropped.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGINT, &default_action, &saved_int_);
  sigaction(SIGTERM, &default_action, &saved_term_);
  signal_fd_ = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (signal_fd_ < 0 || timer_fd_ < 0 || wake_fd_ < 0) {
    int err = errno;
    CloseAll();
    throw std::system_error(err, std::generic_category(), "event loop descriptors");
  }
}

EventLoop::~EventLoop() { CloseAll(); }

void EventLoop::CloseAll() {
  for (int fd : {signal_fd_, timer_fd_, wake_fd_}) {
    if (fd >= 0) close(fd);
  }
  signal_fd_ = timer_fd_ = wake_fd_ = -1;
  sigaction(SIGINT, &saved_int_, nullptr);
  sigaction(SIGTERM, &saved_term_, nullptr);
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

void EventLoop::SetTimer(std::chrono::milliseconds interval, std::function<void()> on_tick) {
  interval_ = interval;
  on_tick_ = std::move(on_tick);
  ArmTimer();
}

void EventLoop::EnableTimer(bool enabled) {
  timer_enabled_ = enabled;
  ArmTimer();
}

void EventLoop::ArmTimer() {
  itimerspec spec{};
  if (timer_enabled_ && interval_.count() > 0) {
    spec.it_interval.tv_sec = interval_.count() / 1000;
    spec.it_interval.tv_nsec = (interval_.count() % 1000) * 1000000;
    spec.it_value = spec.it_interval;
  }
  if (timerfd_settime(timer_fd_, 0, &spec, nullptr) != 0) ThrowErrno("timerfd_settime");
  DrainTimer();  // an expiry from before the change must not tick
}

void EventLoop::DrainTimer() {
  uint64_t expirations;
  ReadRecord(timer_fd_, &expirations, sizeof expirations);
}

void EventLoop::OnStopSignal(std::function<void(int)> handler) {
  on_stop_signal_ = std::move(handler);
}

void EventLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  uint64_t one = 1;
  // Only a full counter can refuse the write, and then a wake-up is pending anyway.
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

void EventLoop::Quit() {
  quit_asked_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

void EventLoop::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(posted_mutex_);
    tasks.swap(posted_);
  }
  for (std::function<void()>& task : tasks) task();
}

void EventLoop::DrainSignal() {
  signalfd_siginfo info;
  while (ReadRecord(signal_fd_, &info, sizeof info)) {
    if (on_stop_signal_) {
      on_stop_signal_(static_cast<int>(info.ssi_signo));
    } else {
      quit_ = true;
    }
  }
}

void EventLoop::Run() {
  quit_ = false;
  pollfd fds[] = {{wake_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}, {timer_fd_, POLLIN, 0}};
  while (!quit_) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("poll");
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      ReadRecord(wake_fd_, &count, sizeof count);
      // The flag first: every task posted before a Quit is queued by the time it shows, and
      // runs before the loop ends.
      const bool quit = quit_asked_.exchange(false);
      RunPosted();
      if (quit) break;
    }
    if (fds[1].revents & POLLIN) DrainSignal();
    if (!quit_ && (fds[2].revents & POLLIN)) {
      uint64_t expirations;
      if (ReadRecord(timer_fd_, &expirations, sizeof expirations) && timer_enabled_ && on_tick_)
        on_tick_();
    }
  }
}

}  // namespace talvex::host
