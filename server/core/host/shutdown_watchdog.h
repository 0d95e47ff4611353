#pragma once
// Bounds the shut-down: once started, the process ends within a fixed time whatever its other
// threads wait for. A client that holds a half-sent request keeps the broker's request thread
// reading for ever, and the broker's shut-down waits for that thread.
//
// Past the bound the watchdog's own thread runs `last_words` (the log lines that say so) and
// ends the process with _exit(status): no destructors and no exit handlers run, since they
// would wait for the same threads. `last_words` must use nothing that the process may destroy
// meanwhile (the server log is never destroyed): the main thread may return from main and end
// the process by itself. Should `last_words` hang too (a thread stuck while holding the log's
// lock), SIGALRM's default action ends the process five seconds later.
#include <chrono>
#include <functional>

namespace talvex::core {

// Starts the watchdog (a detached thread). Safe from any thread; each call starts another.
void StartShutdownWatchdog(std::chrono::milliseconds bound, int status,
                           std::function<void()> last_words);

}  // namespace talvex::core
