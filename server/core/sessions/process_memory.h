#pragma once
// What a process of this machine holds of its memory, read from /proc: for the watch of the
// clients' database backends (backend_watch.h), which reads each of them at every look.
#include <optional>

namespace talvex::core {

// The bytes of memory the process holds for itself alone: its resident pages that are neither
// a file's nor shared memory's (its heap and private mappings: /proc/<pid>/status's RssAnon),
// read from /proc/<pid>/statm (resident less shared, in pages). Nothing when the process is gone
// or cannot be read.
std::optional<long long> PrivateBytes(int pid);

// Whether the process is a PostgreSQL server's of this machine: its title (/proc/<pid>/cmdline)
// begins "postgres: ", as every backend's does.
bool IsPostgresProcess(int pid);

}  // namespace talvex::core
