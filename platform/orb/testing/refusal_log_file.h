#pragma once
// Test support: the refusal log of a broker serving in a child process (ServerProcess), kept in
// a file of its own that the test reads back.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace talvex::orb::testing {

class RefusalLogFile {
 public:
  // A new empty file under /tmp; removed when this goes.
  RefusalLogFile();
  ~RefusalLogFile();
  RefusalLogFile(const RefusalLogFile&) = delete;
  RefusalLogFile& operator=(const RefusalLogFile&) = delete;

  // For Broker::SetRefusalLog in the child: appends each text to the file as a line.
  std::function<void(const std::string&)> Writer() const;
  // The lines written so far that contain `containing`; with a `hang`, waits up to it for the
  // first, since the child may write a line just after the end it tells of is seen.
  std::vector<std::string> Lines(const std::string& containing,
                                 std::chrono::steady_clock::duration hang = {}) const;

 private:
  std::string path_;
};

}  // namespace talvex::orb::testing
