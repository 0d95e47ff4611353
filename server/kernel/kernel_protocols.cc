// The server's logs as the administrator's monitor reads them: the server log, and the
// program's own log file (the program's path with ".log") with its archiving into LOG.
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/result_bounds.h"
#include "server/core/log/log_file.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/whole_file.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;

fs::path ProgramLogFile() { return fs::path(core::ProgramPath()).replace_extension(".log"); }

}  // namespace

int32_t TKernel::GetLog(std::string& logstr) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    logstr = ReadTextForReply(core::LogFile().FileName());
    return kOk;
  } catch (const std::exception& e) {
    core::LogMessage(std::string("164. Ошибка при чтении LOG : ") + e.what(), '?');
    return kKernelFailure;
  }
}

int32_t TKernel::NewProtocol() {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  std::error_code ec;
  const fs::path archive = fs::current_path(ec) / "LOG";
  if (!ec) fs::create_directories(archive, ec);
  if (!ec) {
    try {
      fs::rename(ProgramLogFile(), archive / core::FindFreeFileName(archive, "archive%d.log"), ec);
    } catch (const std::exception&) {
      ec = std::make_error_code(std::errc::io_error);
    }
  }
  if (ec) {
    core::LogMessage("ОШИБКА : переноса протокола в архив протокола", '?');
  } else {
    core::LogFile().Create();
  }
  return kOk;
}

Variant TKernel::GetProtokolMethod() {
  if (!Registered()) return Variant();
  MarkActivity();
  const fs::path file = ProgramLogFile();
  std::error_code ec;
  if (!fs::exists(file, ec)) return Variant();
  // A file that exists but cannot be read, or past the user's memory, fails the call.
  call::Charge held;
  Variant bytes = Variant::ByteArray(ReadWholeFile(file, held));
  call::HoldUntilCallEnds(held);  // the reply carries them
  return bytes;
}

}  // namespace talvex::kernel
