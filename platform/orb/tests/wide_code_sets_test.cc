// Wide strings from clients of either wide code set, over IIOP: the broker (in a child process)
// with its default code sets, each client in a process of its own (one ORB per process) whose
// native wide code set is UTF-16 or UCS-4, and a client that writes its GIOP requests by hand
// as other brokers do (UTF-16 without a byte order mark, an empty text as no units at all).
// The clients send their own native form (DII), so what is tested is the server's reading.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orb/broker.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/tests/echo.h"
#include "platform/orb/testing/send_request.h"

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
    const std::string failure = SendRequest(echo_text);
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
  const std::string failure = SendRequest(echo_variant);
  if (!failure.empty()) return report + "EchoVariant failed: " + failure;
  const CORBA::Any* echoed = nullptr;
  const CORBA::WChar* back = nullptr;
  if (*echo_variant->arguments()->item(1)->value() >>= echoed) *echoed >>= back;
  return report + "EchoVariant " + Compare(text, back);
}

// One EchoText request written by hand; answers the reply as the DII exchange does.
std::string RawEchoText(RawConnection& connection, const std::string& key, uint32_t id,
                        std::u16string_view text) {
  GiopRequest request(id, key, "EchoText");
  request.body().WString(text);  // an empty text as no units at all
  connection.Send(request.Message());
  const std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(10));
  if (!reply) return "no reply";
  if (reply->status != 0) return "reply status " + std::to_string(reply->status);
  CdrReader body(*reply);
  const uint32_t characters = body.ULong();
  const std::u16string back = body.WString();
  return "EchoText " + std::to_string(characters) + " " + (back == text ? "same" : "differs");
}

// In the client process: EchoText with an empty text and with Cyrillic, each in a request
// written by hand on a connection of its own making.
std::string RawExchange(CORBA::ORB_ptr orb, const std::string& echo_ior) {
  CORBA::Object_var factory = orb->string_to_object(echo_ior.c_str());
  CORBA::Object_var echo = CreateInstance(factory, "Echo");
  const ObjectAddress address = AddressOf(echo);
  RawConnection connection(address.host, address.port);
  std::string report = RawEchoText(connection, address.key, 1, u"") + "; ";
  return report + RawEchoText(connection, address.key, 2, u"Привет, мир");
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
