#include "server/core/host/shutdown_watchdog.h"

#include <unistd.h>

#include <exception>
#include <thread>

namespace talvex::core {

void StartShutdownWatchdog(std::chrono::milliseconds bound, int status,
                           std::function<void()> last_words) {
  std::thread([bound, status, last_words = std::move(last_words)] {
    std::this_thread::sleep_for(bound);
    alarm(5);
    try {
      if (last_words) last_words();
    } catch (const std::exception&) {
      // The process ends all the same.
    }
    // The log's lines are on disk already (each message closes its file); stdio's streams are
    // not flushed, as a stuck thread may hold their locks.
    _exit(status);
  }).detach();
}

}  // namespace talvex::core
