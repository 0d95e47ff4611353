#pragma once
// What a process holds in memory, as /proc shows it: for tests that assert what "at once" or
// "without reading it" stands for (the memory a step took), not how long it took.
#include <sys/types.h>

#include <string>

namespace talvex::testing {

// A field of /proc/<pid>/status in KiB ("VmRSS" now, "VmHWM" the peak); -1 when there is none.
long ProcessMemoryKib(pid_t pid, const std::string& field);

// Sets the process's peak (VmHWM) back to what it holds now, so that the peak read later is
// the peak of what ran in between. False when the system refuses (/proc/<pid>/clear_refs).
bool ResetPeakMemory(pid_t pid);

}  // namespace talvex::testing
