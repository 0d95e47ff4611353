/*
 * Reads the whole of one file from a folder named through the settings' directory mapping. The
 * checks run in a fixed order: the directory is resolved, the name is validated, the path is
 * confirmed to be a regular file, the size is checked against the cap and charged, and only then
 * are the bytes read. A name with a separator is refused, so no other folder is ever read.
 */
#include "server/core/settings/update_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/db/result_bounds.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

namespace fs = std::filesystem;

bool PlainFileName(const std::string& name) {
  // The std::string is built with an explicit length of 3 so the NUL is part of the set; a plain C
  // string would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<std::vector<uint8_t>> ReadUpdateFile(const std::string& directory,
                                                   const std::string& file_name, call::Charge& held) {
  fs::path folder;
  if (!ReadDirectoryFolder(directory, folder)) {
    throw std::runtime_error(
        "ORA-22285: non-existent directory or file for FILEEXISTS operation");
  }
  if (!PlainFileName(file_name)) {
    throw std::runtime_error("ORA-22288: file or LOB operation FILEOPEN failed\nНедопустимое имя файла");
  }
  const fs::path file = folder / file_name;
  std::error_code ec;
  // Errors are captured in ec rather than thrown, so a missing entry, a directory, or a path that
  // cannot be examined all give nullopt.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) throw std::runtime_error("ORA-22288: file or LOB operation FILEOPEN failed\n" + ec.message());
  // The size is checked before anything is allocated. The message shifts by 20 to show whole MiB:
  // 120 << 20 gives 120.
  if (size > kMaxUpdateFileSize) {
    throw std::runtime_error("ORA-22288: file or LOB operation FILEOPEN failed\nФайл больше " +
                             std::to_string(kMaxUpdateFileSize >> 20) + " МБ");
  }
  // The charge is taken before the vector is allocated, so a read over the share throws before any
  // memory is used.
  db::Take(held, static_cast<std::int64_t>(size));
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> content(size);
  // Peeking after a full read catches a file that grew after its size was taken, as well as one
  // that shrank, which makes the read fall short.
  if (!in.read(reinterpret_cast<char*>(content.data()), static_cast<std::streamsize>(size)) ||
      in.peek() != std::char_traits<char>::eof()) {
    throw std::runtime_error("ORA-22288: file or LOB operation FILEOPEN failed\nФайл " +
                             file_name + " не прочитан целиком");
  }
  return content;
}

}  // namespace talvex::core
