#include "platform/orb/testing/raw_giop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "platform/orb/testing/server_process.h"

namespace talvex::orb::testing {
namespace {

constexpr uint8_t kRequest = 0;
constexpr uint8_t kReply = 1;
constexpr uint32_t kCodeSetsContext = 1;
constexpr uint32_t kUtf8 = 0x05010001;
constexpr uint32_t kUtf16 = 0x00010109;

uint32_t ReadULong(const std::string& data, std::size_t& at, bool little_endian) {
  at = (at + 3) & ~std::size_t{3};
  if (at + 4 > data.size()) throw std::runtime_error("GIOP reply too short");
  uint8_t b[4];
  std::memcpy(b, data.data() + at, 4);
  at += 4;
  return little_endian ? b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24
                       : b[3] | b[2] << 8 | b[1] << 16 | static_cast<uint32_t>(b[0]) << 24;
}

}  // namespace

ObjectAddress AddressOf(CORBA::Object* object) {
  const Endpoint endpoint = EndpointOf(object);
  return {endpoint.host, endpoint.port, ObjectKeyOf(object)};
}

void CdrWriter::Align(std::size_t n) {
  while (data_.size() % n != 0) data_.push_back('\0');
}

void CdrWriter::Short(int16_t value) {
  Align(2);
  const auto v = static_cast<uint16_t>(value);
  Octet(static_cast<uint8_t>(v));
  Octet(static_cast<uint8_t>(v >> 8));
}

void CdrWriter::ULong(uint32_t value) {
  Align(4);
  for (int i = 0; i < 4; ++i) Octet(static_cast<uint8_t>(value >> (8 * i)));
}

void CdrWriter::Double(double value) {
  Align(8);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) Octet(static_cast<uint8_t>(bits >> (8 * i)));
}

void CdrWriter::String(std::string_view text) {
  ULong(static_cast<uint32_t>(text.size() + 1));
  data_.append(text);
  Octet(0);
}

void CdrWriter::WString(std::u16string_view text) {
  ULong(static_cast<uint32_t>(text.size() * 2));
  for (char16_t c : text) {
    Octet(static_cast<uint8_t>(c >> 8));
    Octet(static_cast<uint8_t>(c));
  }
}

void CdrWriter::Octets(std::string_view bytes) {
  ULong(static_cast<uint32_t>(bytes.size()));
  data_.append(bytes);
}

GiopRequest::GiopRequest(uint32_t request_id, const std::string& object_key,
                         const std::string& operation) {
  writer_.Raw(std::string_view("GIOP\x01\x02\x01", 7));  // 1.2, little-endian
  writer_.Octet(kRequest);
  writer_.ULong(0);  // the size, filled by Message
  writer_.ULong(request_id);
  writer_.Octet(3);  // a response is expected
  writer_.Raw(std::string_view("\0\0\0", 3));
  writer_.Short(0);  // target by object key
  writer_.Octets(object_key);
  writer_.String(operation);
  writer_.ULong(1);  // one service context: the code sets
  writer_.ULong(kCodeSetsContext);
  CdrWriter context;
  context.Octet(1);  // little-endian encapsulation
  context.ULong(kUtf8);
  context.ULong(kUtf16);
  writer_.Octets(context.data());
  writer_.Align(8);
}

std::string GiopRequest::Message(std::optional<uint32_t> announced) {
  std::string message = writer_.data();
  const uint32_t size = announced.value_or(static_cast<uint32_t>(message.size() - 12));
  for (int i = 0; i < 4; ++i) message[8 + i] = static_cast<char>(size >> (8 * i));
  return message;
}

int32_t GiopReply::LongAt(std::size_t index) const {
  std::size_t at = body_offset + 4 * index;
  return static_cast<int32_t>(ReadULong(message, at, little_endian));
}

CdrReader::CdrReader(const GiopReply& reply) : reply_(reply), at_(reply.body_offset) {}

uint32_t CdrReader::ULong() { return ReadULong(reply_.message, at_, reply_.little_endian); }

std::u16string CdrReader::WString() {
  const uint32_t size = ULong();
  if (size > reply_.message.size() - at_) throw std::runtime_error("GIOP reply too short");
  std::u16string units;
  bool big_endian = true;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const auto a = static_cast<unsigned char>(reply_.message[at_ + i]);
    const auto b = static_cast<unsigned char>(reply_.message[at_ + i + 1]);
    const auto unit = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    if (i == 0 && (unit == 0xFEFF || unit == 0xFFFE)) {
      big_endian = unit == 0xFEFF;
      continue;
    }
    units += unit;
  }
  at_ += size;
  return units;
}

RawConnection::RawConnection(const std::string& host, int port, const std::string& local_address) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  if (!local_address.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, local_address.c_str(), &local.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd_);
      throw std::runtime_error("cannot bind to " + local_address);
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    throw std::runtime_error("cannot connect to " + host);
  }
}

RawConnection::~RawConnection() { close(fd_); }

void RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("the peer closed the connection");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void RawConnection::CloseWrite() { shutdown(fd_, SHUT_WR); }

bool RawConnection::ReadExactly(char* buffer, std::size_t size,
                                std::chrono::steady_clock::time_point until) {
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = read(fd_, buffer, size);
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RawConnection::ClosedByPeer(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char dropped[4096];
    if (read(fd_, dropped, sizeof dropped) <= 0) return true;
  }
}

std::optional<GiopReply> RawConnection::Receive(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    GiopReply reply;
    reply.message.resize(12);
    if (!ReadExactly(reply.message.data(), 12, until)) return std::nullopt;
    if (reply.message.compare(0, 4, "GIOP") != 0) throw std::runtime_error("not GIOP");
    reply.little_endian = (reply.message[6] & 1) != 0;
    std::size_t at = 8;
    const uint32_t size = ReadULong(reply.message, at, reply.little_endian);
    if (size > (64u << 20)) throw std::runtime_error("GIOP reply too large");
    reply.message.resize(12 + size);
    if (!ReadExactly(reply.message.data() + 12, size, until)) return std::nullopt;
    if (reply.message[7] != kReply) continue;  // close-connection and the like
    reply.request_id = ReadULong(reply.message, at, reply.little_endian);
    reply.status = ReadULong(reply.message, at, reply.little_endian);
    const uint32_t contexts = ReadULong(reply.message, at, reply.little_endian);
    for (uint32_t i = 0; i < contexts; ++i) {
      ReadULong(reply.message, at, reply.little_endian);
      at += ReadULong(reply.message, at, reply.little_endian);
    }
    if (reply.message.size() > at) at = (at + 7) & ~std::size_t{7};
    reply.body_offset = at;
    if (reply.status == 2) {
      const uint32_t length = ReadULong(reply.message, at, reply.little_endian);
      if (length == 0 || at + length > reply.message.size()) throw std::runtime_error("bad reply");
      reply.exception_id = reply.message.substr(at, length - 1);
    }
    return reply;
  }
}

}  // namespace talvex::orb::testing
