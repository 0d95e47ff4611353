#pragma once
// Stored SQL that catches every cancel, for the tests of what the server does to a statement
// that goes on after it was cancelled: a PL/pgSQL loop that sleeps and swallows query_canceled
// two blocks deep, so that a cancel landing between two turns of the inner loop is caught by
// the outer block. A cancel may still land in the outer block's own few steps and end the
// statement as any cancelled one ends: such a run says nothing of the server, and the test
// runs its job again.
#include <string>

namespace talvex::report_jobs::testing {

// PL/pgSQL statements (one loop) that sleep through every cancel.
inline constexpr char kSleepThroughCancels[] =
    "loop begin loop begin perform pg_sleep(600); exception when query_canceled then null; end;"
    " end loop; exception when query_canceled then null; end; end loop;";

// How many times a test runs its job at most.
inline constexpr int kRunsAtMost = 3;

// Runs `run` (one run of the job, answering how it ended) again while it answers
// `ended_at_first_cancel`, at most kRunsAtMost times; what the last run answered.
template <class Run>
std::string RunUntilTheCancelsAreCaught(Run run, const std::string& ended_at_first_cancel) {
  std::string ended;
  for (int i = 0; i < kRunsAtMost; ++i) {
    ended = run();
    if (ended != ended_at_first_cancel) break;
  }
  return ended;
}

}  // namespace talvex::report_jobs::testing
