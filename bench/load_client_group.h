#pragma once
// The load benchmark's client processes (load_client.h), started together and driven over
// pipes: a command goes to each process and their answers are merged.
#include <sys/types.h>

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "bench/load_histogram.h"

namespace talvex::bench {

// The merged answers to one command: failures and latencies.
struct Answers {
  int failures = 0;
  LatencyHistogram latencies;

  void Merge(const Answers& other) {
    failures += other.failures;
    latencies.Merge(other.latencies);
  }
};

class ClientGroup {
 public:
  // `processes` runs of `program --client address password`.
  ClientGroup(const std::filesystem::path& program, const std::string& address, const std::string& password,
              int processes);
  // Ends the processes' input and waits for them: their connections to the server close.
  ~ClientGroup();
  ClientGroup(const ClientGroup&) = delete;
  ClientGroup& operator=(const ClientGroup&) = delete;

  // "VERB COUNT F" with COUNT shared out among the processes and `in_flight` with it (at
  // least one each).
  Answers Share(const std::string& verb, int count, int in_flight);
  // The same command to every process.
  Answers Each(const std::string& command);

 private:
  struct Process;
  Answers Collect();
  std::vector<std::unique_ptr<Process>> processes_;
};

}  // namespace talvex::bench
