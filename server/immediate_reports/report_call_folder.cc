#include "server/immediate_reports/report_call_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/text/utf.h"
#include "server/core/settings/pack_stream.h"

namespace talvex::immediate_reports {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameCharacters = 128;

}  // namespace

bool ReportFileName(const std::string& name) {
  if (name.empty() || std::string_view(".- ").find(name.front()) != std::string_view::npos ||
      name.back() == '.' || name.back() == ' ') {
    return false;
  }
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = text::NextCodePoint(name, pos);
    if (++characters > kMaxNameCharacters || c < 0x20 || (c >= 0x7f && c < 0xa0) ||
        c == text::kReplacementChar || std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos) {
      return false;
    }
  }
  return true;
}

ReportCallFolder::ReportCallFolder(const fs::path& reports) {
  std::string pattern = (reports / "call-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "Cannot create a folder in " + reports.string());
  }
  path_ = pattern;
}

ReportCallFolder::~ReportCallFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ReportCallFolder::WriteFile(const std::string& name, const Variant& packed) {
  if (!ReportFileName(name)) throw std::invalid_argument("Недопустимое имя файла отчета");
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("запись не удалась");
  core::UnpackStream(packed, out, kMaxReportFileBytes);
  out.close();
  if (!out) throw std::runtime_error("запись не удалась");
}

}  // namespace talvex::immediate_reports
