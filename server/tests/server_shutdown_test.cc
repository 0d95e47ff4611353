// talvex-server as it runs: its shut-down ends within the settings' bound whatever a client
// does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "server/tests/server_child.h"

namespace {

using std::chrono::steady_clock;
using talvex::testing::ConnectTo;

// The start of a GIOP 1.2 request (little endian) whose header announces `announced` bytes:
// the request header for `operation` on `key`, then a string argument claiming nearly all of
// them, of which only `sent` characters follow. The broker starts the call and reads on.
std::string HalfSentRequest(const std::string& key, const std::string& operation,
                            uint32_t announced, size_t sent) {
  std::string body;
  const auto align = [&](size_t n) {
    while ((12 + body.size()) % n != 0) body += '\0';
  };
  const auto ulong = [&](uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) body += static_cast<char>(v >> (8 * i) & 0xFF);
  };
  ulong(1);                          // request id
  body.append("\x03\0\0\0", 4);      // response expected; reserved
  body.append("\0\0", 2);            // target: the object key
  ulong(static_cast<uint32_t>(key.size()));
  body += key;
  ulong(static_cast<uint32_t>(operation.size() + 1));
  body.append(operation).append(1, '\0');
  ulong(0);  // no service contexts
  align(8);
  ulong(announced - 256);
  body.append(sent, 'K');
  std::string header("GIOP\x01\x02\x01\x00", 8);
  for (int i = 0; i < 4; ++i) header += static_cast<char>(announced >> (8 * i) & 0xFF);
  return header + body;
}

using ServerShutdownTest = talvex::testing::ServerChildTest;

TEST_F(ServerShutdownTest, EndsWithinTheBoundWhileAClientHoldsAHalfSentRequest) {
  StartServer();
  const int client = ConnectTo(port_);
  ASSERT_GE(client, 0);
  // Within what a request may carry before any client registered (64 KiB), so that the call
  // stays under way, waiting for the rest of its name.
  const std::string request =
      HalfSentRequest("KernelFactory", "CreateInstance", 48u << 10, 16 << 10);
  ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the call is under way

  kill(pid_, SIGTERM);
  // ShutdownSeconds is 2; 30 s stands for a hang (the half-sent call held the old server for
  // ever). The log below says the bound ended it.
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(30)), 0) << "the server did not end";
  close(client);

  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  log.erase(log.begin(), log.end() - 4);
  EXPECT_EQ(log, (std::vector<std::string>{
                     " |Получен сигнал SIGTERM: завершение работы сервера TServer. "
                     "Подключенных клиентов : 0",
                     " |ОСТАНОВ сервера TServer", " |" + std::string(80, '*'),
                     "!|Клиенты задерживают завершение работы сервера TServer дольше 2000 мс: "
                     "процесс завершается, не дожидаясь их"}));
}

}  // namespace
