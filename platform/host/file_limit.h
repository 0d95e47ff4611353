#pragma once
// The number of files the process may hold open. The server holds a socket per client
// connection and a database connection per client session: a thousand clients need more than
// the usual soft limit of 1,024.
namespace talvex::host {

// Raises the soft limit on open files to the hard limit. Answers the limit now in force (the
// old one when it cannot be raised). Call once, early in main.
long RaiseOpenFileLimit();

}  // namespace talvex::host
