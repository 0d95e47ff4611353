#pragma once
// Test support: the refusal log of a broker serving in a child process (ServerProcess), kept in
// a file of its own that the test reads back.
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
  // The lines written so far that contain `containing`.
  std::vector<std::string> Lines(const std::string& containing) const;

 private:
  std::string path_;
};

}  // namespace talvex::orb::testing
