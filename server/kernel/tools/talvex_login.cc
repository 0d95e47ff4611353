// talvex-login: logs in to a running talvex-server over IIOP the way a client does (greeting,
// registration with the password digest, keep-alive, a numbered session, disconnection) and
// prints what the server answered. Stops at the first answer other than the expected one, or
// the first call that failed (its exception with its minor code, never a value the reply did
// not set), and says what it means in one line on standard error. Exit status 0 when every
// step answered as expected, 1 when one did not, 2 for a wrong command line.
#include <omniORB4/CORBA.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/orb/broker.h"
#include "platform/orb/errors.h"
#include "platform/orb/stub.h"
#include "platform/orb/registry.h"
#include "server/core/tables/any_array.h"
#include "server/core/settings/settings.h"
#include "server/kernel/login_handshake.h"
#include "server/remote/registration.h"
#include "server/remote/stubs.h"

namespace {

using talvex::remote::IKernel;

constexpr char kUsage[] =
    "Usage: talvex-login [options]\n"
    "\n"
    "Logs in to a running talvex-server and out again, printing each answer. Stops at the\n"
    "first answer other than the expected one and says what it means in one line on standard\n"
    "error (exit status 1).\n"
    "\n"
    "Options:\n"
    "  --address URL        the kernel factory (default corbaloc::127.0.0.1:2809/KernelFactory)\n"
    "  --login NAME         the login (default admin)\n"
    "  --password TEXT      the password\n"
    "  --password-file F    a file whose first line is the password (default var/admin.password,\n"
    "                       which scripts/db writes for the run database)\n"
    "  --settings FILE      the server's settings file, for its HandshakeKey (default: the\n"
    "                       built-in key)\n";

constexpr char kDefaultPasswordFile[] = "var/admin.password";

struct Options {
  std::string address = "corbaloc::127.0.0.1:2809/KernelFactory";
  std::string login = "admin";
  std::string password;
  std::string password_file = kDefaultPasswordFile;
  std::string settings;  // empty: the built-in handshake key
  bool has_password = false;
};

enum class Parsed { kRun, kHelp, kWrong };

// kWrong after saying on standard error what is wrong with the command line.
Parsed Wrong(const std::string& why) {
  std::cerr << "talvex-login: " << why << "\n\n";
  return Parsed::kWrong;
}

Parsed Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return Parsed::kHelp;
    std::string* value = arg == "--address"         ? &options.address
                         : arg == "--login"         ? &options.login
                         : arg == "--password"      ? &options.password
                         : arg == "--password-file" ? &options.password_file
                         : arg == "--settings"      ? &options.settings
                                                    : nullptr;
    if (value == nullptr) return Wrong("unknown option " + std::string(arg));
    if (i + 1 >= argc) return Wrong(std::string(arg) + " needs a value");
    *value = argv[++i];
    if (arg == "--password") options.has_password = true;
  }
  if (!options.settings.empty()) talvex::core::SetSettingsFile(options.settings);
  if (!options.has_password) {
    std::ifstream in(options.password_file);
    if (!std::getline(in, options.password)) {
      // The default is relative: run outside the checkout, it is not there.
      return Wrong("no password: give --password or --password-file (" +
                   (options.password_file == kDefaultPasswordFile
                        ? "it looked for var/admin.password in the current folder, " +
                              std::filesystem::current_path().string() +
                              "; scripts/db writes it in the checkout"
                        : "it read none from " + options.password_file) +
                   ")");
    }
  }
  return Parsed::kRun;
}

// What an answer other than the expected one means, in words, by the step that gave it (an
// empty step: any): the server tells a client no more than the number, its log says which of
// the causes it was.
struct Refusal {
  std::string_view step;
  int32_t status;
  std::string_view meaning;
};
constexpr Refusal kRefusals[] = {
    {"WellcomeNN", -201,
     "the server cannot reach its database (it is down, or refuses the server's log-on); the"
     " server's log says why"},
    {"RegisterUser", -201,
     "the server is not ready (its database was down when it started, or its settings are"
     " unusable: it retries neither, start it again) or met an error; the server's log, or its"
     " standard error when it has none, says which"},
    {"RegisterUser", -202,
     "refused: no such login, or a wrong password; after wrong passwords the attempts of that"
     " login from this address, or of every login from it, may be delayed for a while (the"
     " server's log says so)"},
    {"", -689, "refused: the server expects another client version"},
    {"", -690, "refused: the client's major and minor version differ from the server's"},
};

std::string_view Meaning(std::string_view step, int32_t status) {
  for (const Refusal& refusal : kRefusals) {
    if ((refusal.step.empty() || refusal.step == step) && refusal.status == status) {
      return refusal.meaning;
    }
  }
  return "not the expected answer";
}

// Thrown by a step whose answer was not the expected one.
struct Unexpected {
  std::string line;
};

// What a call's exception most likely means at that step: the server's log names the bound.
struct Failure {
  std::string_view step;       // empty: any
  std::string_view exception;  // empty: any
  std::string_view meaning;
};
constexpr Failure kFailures[] = {
    {"CreateInstance", "COMM_FAILURE",
     "the server closed the connection: it refuses connections past its bound per address"
     " (MaxHostConnections, whatever else from this address holds them); its log says which"},
    {"CreateInstance", "TRANSIENT",
     "the server refused a new object for now: this address holds as many objects without a"
     " logged-in client as it may (MaxUnregisteredObjects), or has as many requests under way"
     " before login (MaxUnregisteredCalls), or the server is busy; its log says which"},
    {"", "NO_RESOURCES",
     "the server refused the call: this login's contact has as many calls under way, over all"
     " its logins, as it may (MaxContactCalls); its log says so"},
    {"", "TRANSIENT",
     "the server refused the call for now: this address has as many requests under way before"
     " login as it may (MaxUnregisteredCalls), or the server is starting or busy; its log says"
     " which"},
    {"", "COMM_FAILURE", "the connection was lost during the call; the server's log may say why"},
    {"", "", "the call failed; the server's log may say why"},
};

// A call that failed on the wire, in words: the exception with its minor code and whether the
// call completed, then what it means at that step.
std::string FailedCall(std::string_view step, const talvex::orb::CallFailed& e) {
  const talvex::orb::RaisedException& raised = e.Raised();
  std::string line = std::string(step) + " failed: " + (raised.name.empty() ? e.what() : raised.name);
  if (!raised.completed.empty()) {
    char minor[24];
    std::snprintf(minor, sizeof minor, "0x%lx", raised.minor);
    line += std::string(" (minor code ") + minor + (raised.minor_name.empty() ? "" : " " + raised.minor_name) +
            "; completed: " + raised.completed + ")";
  }
  for (const Failure& failure : kFailures) {
    if ((failure.step.empty() || failure.step == step) &&
        (failure.exception.empty() || failure.exception == raised.name)) {
      return line + ": " + std::string(failure.meaning);
    }
  }
  return line;
}

// One call of the kernel, named `step`: a failure on the wire ends the run saying what failed
// and why (a server that no longer answers, as at the start).
template <auto M, class... Args>
void Ask(const talvex::remote::TKernelStub& kernel, std::string_view step, Args&&... args) {
  try {
    kernel.Checked<M>(args...);
  } catch (const talvex::orb::CallFailed& e) {
    if (e.Unreachable()) throw;
    throw Unexpected{FailedCall(step, e)};
  }
}

// Prints the step's answer, with what it means when a number alone would not say (`meaning`).
void Step(std::string_view what, int32_t got, int32_t expected, std::string_view meaning = "") {
  if (got != expected) {
    throw Unexpected{std::string(what) + " answered " + std::to_string(got) + ": " +
                     std::string(Meaning(what, got))};
  }
  std::cout << what << ": " << got;
  if (!meaning.empty()) std::cout << " (" << meaning << ")";
  std::cout << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  switch (Parse(argc, argv, options)) {
    case Parsed::kHelp:
      std::cout << kUsage;
      return 0;
    case Parsed::kWrong:
      std::cerr << kUsage;
      return 2;
    case Parsed::kRun:
      break;
  }
  try {
    // A client's broker listens on loopback only (it serves no objects).
    char program[] = "talvex-login", option[] = "-ORBendPoint", loopback[] = "giop:tcp:127.0.0.1:";
    char* orb_argv[] = {program, option, loopback, nullptr};
    int orb_argc = 3;
    talvex::orb::Broker broker(orb_argc, orb_argv);
    talvex::remote::RegisterInterfaces();
    CORBA::Object_var factory = broker.orb()->string_to_object(options.address.c_str());
    std::unique_ptr<talvex::orb::Stub> stub;
    try {
      stub = talvex::orb::CreateRemoteObject(factory, "Kernel", talvex::remote::kKernelIid);
    } catch (const talvex::orb::CallFailed& e) {
      if (e.Unreachable()) throw;
      throw Unexpected{FailedCall("CreateInstance", e)};
    }
    auto& kernel = dynamic_cast<talvex::remote::TKernelStub&>(*stub);

    std::string version;
    int32_t status = 0;
    Ask<&IKernel::VersionInfo>(kernel, "VersionInfo", version, status);
    std::cout << "server expects client version " << version << "\n";

    std::string timestamp;
    Ask<&IKernel::WellcomeNN>(kernel, "WellcomeNN", options.login, "127.0.0.1", version, timestamp, -1,
                              1, "", status);
    Step("WellcomeNN", status, 0);
    const std::string digest = talvex::kernel::LoginDigest(
        options.password, talvex::kernel::HandshakeKey() + timestamp);
    talvex::Variant info;
    int32_t schema_id = 0;
    Ask<&IKernel::RegisterUser>(kernel, "RegisterUser", options.login, digest, "127.0.0.1", version,
                                0, info, 1, schema_id, "", "", status);
    Step("RegisterUser", status, 0);
    talvex::core::TAnyArray row = talvex::core::TAnyArray::CreateFromVariant(
        info, true, talvex::core::NullAware::kOn);
    std::cout << "  user number " << row.GetValue(0, 0).ToInt32() << ", contact "
              << row.GetValue(0, 1).ToInt32() << " \"" << row.GetValue(0, 2).ToString()
              << "\", role \"" << row.GetValue(0, 8).ToString() << "\", database \""
              << row.GetValue(0, 10).ToString() << "\", service " << schema_id << "\n";

    Ask<&IKernel::UserNotification>(kernel, "UserNotification", status);
    Step("UserNotification", status, 0, "registered and active");
    int32_t number = 0;
    Ask<&IKernel::DocFGetNumSession>(kernel, "DocFGetNumSession", number);
    Step("DocFGetNumSession", number, 1);
    Ask<&IKernel::SavePoint>(kernel, "SavePoint", "before_work", number, status);
    Step("SavePoint", status, 0);
    Ask<&IKernel::DocFFreeNumSession>(kernel, "DocFFreeNumSession", number, status);
    Step("DocFFreeNumSession", status, 0);
    Ask<&IKernel::Commit>(kernel, "Commit");
    Ask<&IKernel::DisconnectUser>(kernel, "DisconnectUser");
    Ask<&IKernel::UserNotification>(kernel, "UserNotification after DisconnectUser", status);
    Step("UserNotification after DisconnectUser", status, 1, "logged off, as expected");
    std::cout << "OK: " << options.login << " logged in and out; every answer was the expected one\n";
    return 0;
  } catch (const Unexpected& e) {
    std::cerr << "talvex-login: " << e.line << "\n";
  } catch (const talvex::orb::CallFailed& e) {
    if (e.Unreachable()) {
      std::cerr << "talvex-login: nothing answers at " << options.address
                << ": no server listens there (scripts/run starts one; --address names another)\n";
    } else {
      std::cerr << "talvex-login: the server at " << options.address << ": " << e.what() << "\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "talvex-login: " << e.what() << "\n";
  } catch (const CORBA::Exception& e) {
    // string_to_object's answer to an address it cannot read.
    std::cerr << "talvex-login: " << options.address << ": " << e._name()
              << " (an address reads corbaloc::HOST:PORT/KernelFactory)\n";
  }
  return 1;
}
