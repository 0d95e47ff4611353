#pragma once
// The kernel's points of the immediate reports (server/immediate_reports' ReportHost).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/session.h"
#include "server/core/users/users_registry.h"
#include "server/immediate_reports/report_host.h"
#include "server/kernel/kernel.h"

namespace talvex::kernel {

// The kernel's points of the shared procedures: no progress labels; protocol lines with their
// start flags; audit rows on the report's session; error lines headed by the SID.
class KernelReportHost final : public immediate_reports::ReportHost {
 public:
  KernelReportHost(TKernel& kernel, core::TUsers& users, int32_t user_num, db::Session& session,
                   std::function<void(const std::string&, const std::string&)> error_line)
      : kernel_(kernel), users_(users), user_num_(user_num), session_(session),
        error_line_(std::move(error_line)) {}

  void Progress(const std::string&) override {}
  void Protocol(const std::string& text, bool start) override {
    kernel_.WriteUserProtocol(text, start);
  }
  void Audit(const std::string& action, int32_t n, const std::string& detail) override {
    users_.LogUser(user_num_, action, n, &session_, detail);
  }
  void ErrorLine(const std::string& format, const std::string& message) override {
    error_line_(format, message);
  }

 private:
  TKernel& kernel_;
  core::TUsers& users_;
  int32_t user_num_;
  db::Session& session_;
  std::function<void(const std::string&, const std::string&)> error_line_;
};

}  // namespace talvex::kernel
