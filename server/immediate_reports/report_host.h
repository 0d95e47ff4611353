#pragma once
// What the object that runs an immediate report adds to the shared procedures: where its
// progress labels, protocol lines, audit rows and error lines go. The report object and the
// kernel each give one; a point the object does not have does nothing.
#include <cstdint>
#include <string>

namespace talvex::immediate_reports {

class ReportHost {
 public:
  virtual ~ReportHost() = default;
  // A progress label: the action name of the report's session.
  virtual void Progress(const std::string& text) = 0;
  // A line of the client's protocol; `start` for a line that announces a run.
  virtual void Protocol(const std::string& text, bool start) = 0;
  // An audit row of report `n`.
  virtual void Audit(const std::string& action, int32_t n, const std::string& detail) = 0;
  // An error line: `format` ("Error during <operation> : %s") with the message.
  virtual void ErrorLine(const std::string& format, const std::string& message) = 0;
};

}  // namespace talvex::immediate_reports
