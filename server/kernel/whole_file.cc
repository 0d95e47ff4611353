/*
 * Reads a whole file into memory for one reply. The file's size is checked against the limit and
 * charged to the call's memory account before any buffer is made, so a file that is too large or
 * over budget fails before it takes memory.
 */
#include "server/kernel/whole_file.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/call/call_scope.h"
#include "platform/db/result_bounds.h"
#include "server/core/users/user_protocol.h"

namespace talvex::kernel {

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file, call::Charge& held) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Не могу открыть файл " + file.string());
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw std::runtime_error(file.string() + ": " + ec.message());
  if (size > kMaxReplyFileSize) {
    throw std::runtime_error("Файл " + file.string() + " больше " +
                             std::to_string(kMaxReplyFileSize >> 20) + " МБ");
  }
  // The charge comes before the vector exists: if db::Take throws, none of the file's size has
  // been allocated.
  db::Take(held, static_cast<std::int64_t>(size));
  std::vector<uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    throw std::runtime_error("Файл " + file.string() + " не прочитан целиком");
  }
  return bytes;
}

std::string ReadTextForReply(const std::filesystem::path& file) {
  call::Charge held;
  std::string text = core::ReadProtocolText(file, held);
  // This covers the broker's later copy at four bytes a character: a 1000-byte text adds 4000 to
  // `held`.
  db::Take(held, 4 * static_cast<std::int64_t>(text.size()));
  call::HoldUntilCallEnds(held);
  return text;
}

}  // namespace talvex::kernel
