// Wide strings from clients of either wide code set, over IIOP: the broker (in a child process)
// with its default code sets, each client in a process of its own (one ORB per process) whose
// native wide code set is UTF-16 or UCS-4, as desktop clients on other brokers have. The
// clients send their own native form by hand (DII), so what is tested is the server's reading.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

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

// In the client process: EchoText and EchoVariant with the text; answers what came back,
// "same" for the text as sent.
std::string Exchange(CORBA::ORB_ptr orb, const std::string& echo_ior, const std::string& code_set) {
  const std::wstring text = SampleOf(code_set).text;
  const auto same = [&](const CORBA::WChar* back) {
    return back != nullptr && text == back ? std::string("same") : Hex(back);
  };
  CORBA::Object_var factory = orb->string_to_object(echo_ior.c_str());
  CORBA::Object_var echo = CreateInstance(factory, "Echo");
  std::string report;

  CORBA::Request_var echo_text = echo->_request("EchoText");
  echo_text->add_in_arg() <<= text.c_str();
  echo_text->add_out_arg() <<= L"";
  echo_text->set_return_type(CORBA::_tc_long);
  std::string failure = Send(echo_text);
  if (!failure.empty()) return "EchoText failed: " + failure;
  CORBA::Long characters = -1;
  echo_text->return_value() >>= characters;
  const CORBA::WChar* back = nullptr;
  *echo_text->arguments()->item(1)->value() >>= back;
  report += "EchoText " + std::to_string(characters) + " " + same(back);

  CORBA::Request_var echo_variant = echo->_request("EchoVariant");
  CORBA::Any value;
  value <<= text.c_str();
  echo_variant->add_in_arg() <<= value;  // the parameter is an any: nest it
  echo_variant->add_out_arg() <<= CORBA::Any();
  echo_variant->add_out_arg() <<= L"";
  echo_variant->set_return_type(CORBA::_tc_long);
  failure = Send(echo_variant);
  if (!failure.empty()) return report + "; EchoVariant failed: " + failure;
  const CORBA::Any* echoed = nullptr;
  back = nullptr;
  if (*echo_variant->arguments()->item(1)->value() >>= echoed) *echoed >>= back;
  return report + "; EchoVariant " + same(back);
}

// Runs Exchange in a child process whose broker holds wide characters in `code_set`.
std::string ExchangeFromClientOf(const std::string& code_set, const std::string& echo_ior) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    std::string text;
    try {
      std::string option = "-ORBnativeWCharCodeSet";
      std::string value = code_set;
      LoopbackArgs loopback;
      char* argv[] = {loopback.argv[0], loopback.argv[1], loopback.argv[2],
                      option.data(),    value.data(),     nullptr};
      int argc = 5;
      Broker client(argc, argv);
      text = Exchange(client.orb(), echo_ior, code_set);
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
  for (const std::string code_set : {"UTF-16", "UCS-4"}) {
    SCOPED_TRACE(code_set);
    const std::string expected = "EchoText " + std::to_string(SampleOf(code_set).characters) +
                                 " same; EchoVariant same";
    EXPECT_EQ(ExchangeFromClientOf(code_set, server.Ior("EchoFactory")), expected);
    EXPECT_TRUE(server.Running());
  }
}

}  // namespace
}  // namespace talvex::orb::testing
