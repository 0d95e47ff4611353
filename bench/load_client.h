#pragma once
// One client process of the load benchmark: many desktop clients, each with its own kernel
// object and its own thread, driven by commands read line by line (answers written the same
// way, one line each):
//   login K F    log K more clients in (greeting and registration as admin), at most F at
//                once; answers "done FAILURES HISTOGRAM" (the login latencies)
//   relogin K F  K times a logged-in client logs out and in again with a new kernel object,
//                at most F at once (the crowd stays as large, but for those F); answers the
//                login latencies as above
//   cycles K F   K times a new client logs in and out at once, at most F at once; answers the
//                login latencies as above
//   b2b S AT     every logged-in client calls the keep-alive back to back for S seconds from
//                AT (the monotonic clock's nanoseconds, one moment for every process; at
//                once if it has passed); answers "done FAILURES HISTOGRAM" (the call
//                latencies)
//   paced R S AT the same at R calls a second per client, each latency counted from the
//                moment the call was due (a late call counts its wait)
//   leave        every client disconnects; answers "done FAILURES"
// End of input ends the process.
#include <iosfwd>
#include <string>

namespace talvex::bench {

// address: the kernel factory (corbaloc::...); password: the admin's. Returns the exit status.
int RunLoadClient(const std::string& address, const std::string& password, std::istream& commands,
                  std::ostream& answers);

}  // namespace talvex::bench
