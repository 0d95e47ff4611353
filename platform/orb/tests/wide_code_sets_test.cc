// Wide strings from clients of either wide code set, over IIOP: the broker (in a child process)
// with its default code sets, each client in a process of its own (one ORB per process) whose
// native wide code set is UTF-16 or UCS-4, and a client that writes its GIOP requests by hand
// as other brokers do (UTF-16 without a byte order mark, an empty text as no units at all).
// The clients send their own native form (DII), so what is tested is the server's reading.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orb/broker.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/tests/echo.h"

namespace talvex::orb::testing {
namespace {

// The text a client of the code set sends, and its length in characters. A UTF-16 client
// adds a character outside the BMP as a surrogate pair. A client whose omniORB holds UCS-4
// cannot send one: omniORB 4.2.5 counts the string's wchar_t, not its UTF-16 units, when it
// converts for transmission in UTF-16 (what it chooses with this server), and drops the pair's
// second half before the request leaves the client.
struct Sample {
  std::wstring text;
  int characters;
};

Sample SampleOf(const std::string& code_set) {
  const std::wstring cyrillic = L"Привет, мир";
  if (code_set == "UTF-16") return {cyrillic + L' ' + wchar_t(0xD83D) + wchar_t(0xDE00), 13};
  return {cyrillic, 11};
}

std::string Hex(const CORBA::WChar* text) {
  if (text == nullptr) return "<none>";
  std::string out;
  for (; *text != 0; ++text) {
    char unit[16];
    std::snprintf(unit, sizeof unit, "%x ", static_cast<unsigned>(*text));
    out += unit;
  }
  return out;
}

std::string Send(CORBA::Request_ptr request) {
  try {
    request->invoke();
  } catch (const CORBA::Exception& e) {
    return e._name();
  }
  CORBA::Exception* failure = request->env()->exception();
  return failure ? failure->_name() : "";
}

// "same" when `back` is `sent`, else its units.
std::string Compare(const std::wstring& sent, const CORBA::WChar* back) {
  return back != nullptr && sent == back ? "same" : Hex(back);
}

// In the client process: EchoText with an empty text (the case omniORB overran its buffer on)
// and with the sample, EchoVariant with the sample; answers what came back.
std::string Exchange(CORBA::ORB_ptr orb, const std::string& echo_ior, const std::string& code_set) {
  const std::wstring text = SampleOf(code_set).text;
  CORBA::Object_var factory = orb->string_to_object(echo_ior.c_str());
  CORBA::Object_var echo = CreateInstance(factory, "Echo");
  std::string report;

  for (const std::wstring& sent : {std::wstring(), text}) {
    CORBA::Request_var echo_text = echo->_request("EchoText");
    echo_text->add_in_arg() <<= sent.c_str();
    echo_text->add_out_arg() <<= L"";
    echo_text->set_return_type(CORBA::_tc_long);
    const std::string failure = Send(echo_text);
    if (!failure.empty()) return report + "EchoText failed: " + failure;
    CORBA::Long characters = -1;
    echo_text->return_value() >>= characters;
    const CORBA::WChar* back = nullptr;
    *echo_text->arguments()->item(1)->value() >>= back;
    report += "EchoText " + std::to_string(characters) + " " + Compare(sent, back) + "; ";
  }

  CORBA::Request_var echo_variant = echo->_request("EchoVariant");
  CORBA::Any value;
  value <<= text.c_str();
  echo_variant->add_in_arg() <<= value;  // the parameter is an any: nest it
  echo_variant->add_out_arg() <<= CORBA::Any();
  echo_variant->add_out_arg() <<= L"";
  echo_variant->set_return_type(CORBA::_tc_long);
  const std::string failure = Send(echo_variant);
  if (!failure.empty()) return report + "EchoVariant failed: " + failure;
  const CORBA::Any* echoed = nullptr;
  const CORBA::WChar* back = nullptr;
  if (*echo_variant->arguments()->item(1)->value() >>= echoed) *echoed >>= back;
  return report + "EchoVariant " + Compare(text, back);
}

// GIOP 1.2 in little-endian CDR, built by hand; alignment counts from the message's start.
class RawMessage {
 public:
  void Align(std::size_t n) { bytes_.resize((bytes_.size() + n - 1) / n * n, '\0'); }
  void Octet(uint8_t v) { bytes_ += static_cast<char>(v); }
  void UShort(uint16_t v) { Put(&v, 2); }
  void ULong(uint32_t v) { Put(&v, 4); }
  void Octets(std::string_view v) {
    ULong(static_cast<uint32_t>(v.size()));
    bytes_ += v;
  }
  void String(std::string_view v) { Octets(std::string(v) + '\0'); }
  // A wstring as UTF-16 big-endian units without a byte order mark; empty: no units at all.
  void WString(std::u16string_view v) {
    ULong(static_cast<uint32_t>(v.size() * 2));
    for (char16_t unit : v) {
      Octet(static_cast<uint8_t>(unit >> 8));
      Octet(static_cast<uint8_t>(unit & 0xFF));
    }
  }
  std::string& bytes() { return bytes_; }

 private:
  void Put(const void* v, std::size_t n) {
    Align(n);
    bytes_.append(static_cast<const char*>(v), n);
  }
  std::string bytes_;
};

// Reads a little-endian reply from `pos` on.
class RawReply {
 public:
  explicit RawReply(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Fits(std::size_t n) const { return pos_ + n <= bytes_.size(); }
  void Align(std::size_t n) { pos_ = (pos_ + n - 1) / n * n; }
  void Skip(std::size_t n) { pos_ += n; }
  uint32_t ULong() {
    Align(4);
    uint32_t v = 0;
    if (Fits(4)) std::memcpy(&v, bytes_.data() + pos_, 4);
    pos_ += 4;
    return v;
  }
  // UTF-16 units after an optional byte order mark (big-endian without one).
  std::u16string WString() {
    const uint32_t size = ULong();
    std::u16string units;
    bool big_endian = true;
    for (uint32_t i = 0; i + 1 < size && Fits(2); i += 2, pos_ += 2) {
      const auto a = static_cast<unsigned char>(bytes_[pos_]);
      const auto b = static_cast<unsigned char>(bytes_[pos_ + 1]);
      const char16_t unit = static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
      if (i == 0 && (unit == 0xFEFF || unit == 0xFFFE)) {
        big_endian = unit == 0xFEFF;
        continue;
      }
      units += unit;
    }
    return units;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 12;  // after the message header
};

// One EchoText request written by hand on `fd`; answers the reply as the DII exchange does.
std::string RawEchoText(int fd, const std::string& key, uint32_t id, std::u16string_view text) {
  RawMessage m;
  m.bytes() = std::string("GIOP\x01\x02\x01\x00\x00\x00\x00\x00", 12);  // little-endian request
  m.ULong(id);
  m.Octet(3);  // response expected
  for (int i = 0; i < 3; ++i) m.Octet(0);
  m.UShort(0);  // target by object key
  m.Octets(key);
  m.String("EchoText");
  m.ULong(1);  // one service context: the code sets, UTF-8 and UTF-16
  m.ULong(1);
  m.Octets(std::string("\x01\x00\x00\x00\x01\x00\x01\x05\x09\x01\x01\x00", 12));
  m.Align(8);
  m.WString(text);
  const auto size = static_cast<uint32_t>(m.bytes().size() - 12);
  std::memcpy(m.bytes().data() + 8, &size, 4);
  if (send(fd, m.bytes().data(), m.bytes().size(), 0) != static_cast<ssize_t>(m.bytes().size())) {
    return "send failed";
  }
  std::string reply(12, '\0');
  if (recv(fd, reply.data(), 12, MSG_WAITALL) != 12) return "no reply";
  uint32_t body = 0;
  std::memcpy(&body, reply.data() + 8, 4);
  if ((reply[6] & 1) == 0 || body > (1u << 20)) return "unexpected reply header";
  reply.resize(12 + body);
  if (recv(fd, reply.data() + 12, body, MSG_WAITALL) != static_cast<ssize_t>(body)) {
    return "short reply";
  }
  RawReply r(std::move(reply));
  r.ULong();  // request id
  const uint32_t status = r.ULong();
  for (uint32_t contexts = r.ULong(); contexts > 0; --contexts) {
    r.ULong();
    r.Skip(r.ULong());
  }
  if (status != 0) return "reply status " + std::to_string(status);
  r.Align(8);
  const uint32_t characters = r.ULong();
  const std::u16string back = r.WString();
  return "EchoText " + std::to_string(characters) + " " + (back == text ? "same" : "differs");
}

// In the client process: EchoText with an empty text and with Cyrillic, each in a request
// written by hand on a connection of its own making.
std::string RawExchange(CORBA::ORB_ptr orb, const std::string& echo_ior) {
  CORBA::Object_var factory = orb->string_to_object(echo_ior.c_str());
  CORBA::Object_var echo = CreateInstance(factory, "Echo");
  const Endpoint endpoint = EndpointOf(echo);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(endpoint.port));
  inet_pton(AF_INET, endpoint.host.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "connect failed";
  }
  const std::string key = ObjectKeyOf(echo);
  std::string report = RawEchoText(fd, key, 1, u"") + "; ";
  report += RawEchoText(fd, key, 2, u"Привет, мир");
  close(fd);
  return report;
}

// Runs `exchange` in a child process with a broker of its own, started with `options`.
std::string InClientProcess(std::vector<std::string> options,
                            const std::function<std::string(CORBA::ORB_ptr)>& exchange) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    std::string text;
    try {
      LoopbackArgs loopback;
      std::vector<char*> argv(loopback.argv, loopback.argv + loopback.argc);
      for (std::string& option : options) argv.push_back(option.data());
      int argc = static_cast<int>(argv.size());
      argv.push_back(nullptr);
      Broker client(argc, argv.data());
      text = exchange(client.orb());
    } catch (const std::exception& e) {
      text = std::string("client failed: ") + e.what();
    }
    if (write(report[1], text.data(), text.size()) < 0) _exit(3);
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

TEST(WideCodeSets, TextsRoundTripFromUtf16AndUcs4Clients) {
  RegisterEchoInterfaces();
  // No broker in this process: the clients are forked from it.
  ServerProcess server([](Broker&) { RegisterEchoFactories(); });
  const std::string ior = server.Ior("EchoFactory");
  for (const std::string code_set : {"UTF-16", "UCS-4"}) {
    SCOPED_TRACE(code_set);
    const std::string expected = "EchoText 0 same; EchoText " +
                                 std::to_string(SampleOf(code_set).characters) +
                                 " same; EchoVariant same";
    EXPECT_EQ(InClientProcess({"-ORBnativeWCharCodeSet", code_set},
                              [&](CORBA::ORB_ptr orb) { return Exchange(orb, ior, code_set); }),
              expected);
    EXPECT_TRUE(server.Running());
  }
  EXPECT_EQ(InClientProcess({}, [&](CORBA::ORB_ptr orb) { return RawExchange(orb, ior); }),
            "EchoText 0 same; EchoText 11 same");
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace talvex::orb::testing
