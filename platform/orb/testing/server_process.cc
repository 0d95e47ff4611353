#include "platform/orb/testing/server_process.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/omniIOR.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/orb/registry.h"

namespace talvex::orb::testing {
namespace {

char kProgram[] = "talvex-test";
char kEndpointOption[] = "-ORBendPoint";
char kLoopback[] = "giop:tcp:127.0.0.1:";

std::string& Published() {
  static std::string published;  // "name IOR" lines
  return published;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) _exit(3);
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void Serve(const std::function<void(Broker&)>& setup,
                        std::vector<std::string> options, int report_fd, int control_fd) {
  try {
    LoopbackArgs loopback;
    std::vector<char*> argv(loopback.argv, loopback.argv + loopback.argc);
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    Broker broker(argc, argv.data());
    setup(broker);
    broker.ActivateFactories();
    std::string report = Published();
    for (const auto& factory : Factories()) {
      report += factory->interface_name + " " + broker.FactoryIor(factory->interface_name) + "\n";
    }
    WriteAll(report_fd, report + "ready\n");
    close(report_fd);
    char byte;
    while (read(control_fd, &byte, 1) > 0) {
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test server failed: %s\n", e.what());
    _exit(2);
  }
  _exit(0);
}

}  // namespace

void PublishReference(const std::string& name, const std::string& ior) {
  Published() += name + " " + ior + "\n";
}

LoopbackArgs::LoopbackArgs() : argc(3), argv{kProgram, kEndpointOption, kLoopback, nullptr} {}

ServerProcess::ServerProcess(std::function<void(Broker&)> setup,
                             std::vector<std::string> broker_options) {
  int report[2];
  int control[2];
  if (pipe(report) != 0 || pipe(control) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(report[0]);
    close(control[1]);
    Serve(setup, std::move(broker_options), report[1], control[0]);
  }
  close(report[1]);
  close(control[0]);
  control_fd_ = control[1];
  std::string text;
  char buffer[4096];
  ssize_t n;
  while (text.find("ready\n") == std::string::npos &&
         (n = read(report[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  std::istringstream lines(text);
  std::string name, ior;
  while (lines >> name && name != "ready" && lines >> ior) iors_[name] = ior;
  if (name != "ready") throw std::runtime_error("the test server did not start");
}

ServerProcess::~ServerProcess() {
  close(control_fd_);
  int status;
  waitpid(pid_, &status, 0);
}

const std::string& ServerProcess::Ior(std::string_view factory) const {
  auto it = iors_.find(factory);
  if (it == iors_.end()) throw std::runtime_error("no factory " + std::string(factory));
  return it->second;
}

bool ServerProcess::Running() const {
  int status;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

namespace {

IIOP::ProfileBody FirstProfileOf(CORBA::Object* object) {
  omniIOR* ior = object->_PR_getobj()->_getIOR();
  IIOP::ProfileBody body;
  IIOP::unmarshalProfile(ior->iopProfiles()[0], body);
  ior->release();
  return body;
}

}  // namespace

Endpoint EndpointOf(CORBA::Object* object) {
  IIOP::ProfileBody body = FirstProfileOf(object);
  return {body.address.host.in(), body.address.port};
}

std::string ObjectKeyOf(CORBA::Object* object) {
  IIOP::ProfileBody body = FirstProfileOf(object);
  return std::string(reinterpret_cast<const char*>(body.object_key.get_buffer()),
                     body.object_key.length());
}

}  // namespace talvex::orb::testing
