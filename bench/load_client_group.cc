/*
 * Starts the load client processes and drives them in lockstep over pipes: each command is written
 * to every process's input, then Collect reads exactly one answer line from each process in turn
 * and merges their "done FAILURES HISTOGRAM" lines into one Answers. Commands and collections must
 * alternate, since each Collect takes the next unread line of every process. The destructor closes
 * every input pipe so each child reads end of input and exits, and then reaps them.
 */
#include "bench/load_client_group.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "bench/load_server.h"

namespace talvex::bench {

// A client process with its command and answer pipes.
struct ClientGroup::Process {
  pid_t pid = 0;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> out_buf, in_buf;
  std::unique_ptr<std::ostream> commands;
  std::unique_ptr<std::istream> answers;
};

ClientGroup::ClientGroup(const std::filesystem::path& program, const std::string& address,
                         const std::string& password, int processes) {
  for (int i = 0; i < processes; ++i) {
    auto p = std::make_unique<Process>();
    int to_child[2], from_child[2];
    // Close-on-exec: a later client process must not hold an earlier one's input open (it
    // would never see the end of it). dup2 gives the child its own ends without the flag.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    p->pid = Spawn({program.string(), "--client", address, password}, to_child[0], from_child[1], "");
    // The parent drops its copies of the child's ends, so the child alone holds the answer pipe's
    // writing end and a dead child shows as end of file to getline.
    close(to_child[0]);
    close(from_child[1]);
    p->out_buf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(to_child[1], std::ios::out);
    p->in_buf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(from_child[0], std::ios::in);
    p->commands = std::make_unique<std::ostream>(p->out_buf.get());
    p->answers = std::make_unique<std::istream>(p->in_buf.get());
    processes_.push_back(std::move(p));
  }
}

ClientGroup::~ClientGroup() {
  for (auto& p : processes_) {
    // commands writes through out_buf, so the stream is dropped before the buffer whose release
    // closes the pipe.
    p->commands.reset();
    p->out_buf.reset();  // end of input: the process ends
  }
  // All inputs are closed in the first loop before any wait, so the children finish together
  // rather than one after another.
  for (auto& p : processes_) waitpid(p->pid, nullptr, 0);
}

Answers ClientGroup::Share(const std::string& verb, int count, int in_flight) {
  const int n = static_cast<int>(processes_.size());
  // in_flight 10 over 4 processes gives 2 each (8 in all); in_flight 2 over 4 still gives 1 each,
  // so the total may exceed in_flight.
  const int per_process = std::max(1, in_flight / n);
  for (int i = 0; i < n; ++i) {
    // count 10 over 4 processes gives shares 3, 3, 2, 2: the remainder goes to the first processes
    // and the shares sum to count.
    const int share = count / n + (i < count % n ? 1 : 0);
    *processes_[static_cast<size_t>(i)]->commands << verb << ' ' << share << ' ' << per_process << std::endl;
  }
  return Collect();
}

Answers ClientGroup::Each(const std::string& command) {
  for (auto& p : processes_) *p->commands << command << std::endl;
  return Collect();
}

Answers ClientGroup::Collect() {
  Answers all;
  for (auto& p : processes_) {
    std::string line;
    if (!std::getline(*p->answers, line)) throw std::runtime_error("a client process ended early");
    std::istringstream in(line);
    std::string done;
    int failures = 0;
    in >> done >> failures;
    // Any other first word, such as a client's "error unknown command" line, is reported whole.
    if (done != "done") throw std::runtime_error("client process: " + line);
    all.failures += failures;
    // What follows the failures on the line is the histogram's bucket:count text.
    all.latencies.AddText(in);
  }
  return all;
}

}  // namespace talvex::bench
