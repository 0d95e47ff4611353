// Every operation of the eight remote interfaces (and of IAppServer beneath the dual ones), called
// over IIOP by a registered client with arguments made from the operation's declaration: neutral
// ones (zeros, empty texts, empty variants), then variants of the wrong shape. No call may fail
// with UNKNOWN (a C++ exception escaping the implementation) or leave the connection without an
// answer, but those that kAllowed names. README.md beside this file says how operations join.
#include <omniORB4/CORBA.h>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/db/query.h"
#include "platform/orb/errors.h"
#include "platform/orb/operation.h"
#include "platform/orb/registry.h"
#include "platform/orb/stub.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::remote {
namespace {

using kernel::testing::KernelServer;

// The objects, each made through its factory "<instance>Factory".
struct ObjectKind {
  const char* instance;
  const char* iid;
  const orb::InterfaceDecl& (*decl)();
};
const ObjectKind kObjects[] = {
    {"Kernel", kKernelIid, KernelInterface},
    {"DocFormz", kDocFormzIid, DocFormzInterface},
    {"Documents", kDocumentsIid, DocumentsInterface},
    {"Resources", kResourcesIid, ResourcesInterface},
    {"UserManager", kUserManagerIid, UserManagerInterface},
    {"Equipment", kEquipmentIid, EquipmentInterface},
    {"VocsManager", kVocsManagerIid, VocsManagerInterface},
    {"ReportXls", kReportXlsIid, ReportXlsInterface},
};

// Who sweeps: an ordinary user (role 848, made by the suite) and the administrator (847), whose
// role opens the operations that refuse others.
struct Login {
  const char* name;
  const char* login;
  const char* password;
  int32_t contact_id;
};
const Login kLogins[] = {
    {"ordinary", "sweeper", "Обход-1", 19901},
    {"admin", kernel::testing::kAdminLogin, kernel::testing::kAdminPassword, 1002},
};

// The value every in and in,out variant gets in one round. Numbers, texts and characters are
// neutral in every round; an operation without a variant to read runs the neutral round only.
struct Shape {
  const char* name;
  Variant (*make)();
};

Variant OneColumnTable(bool compressed) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  table.AddRow({int32_t{1}});
  return table.SaveToVariant(compressed);
}

const Shape kShapes[] = {
    {"neutral", [] { return Variant(); }},
    {"number for a table", [] { return Variant(int32_t{7}); }},
    {"image too short", [] { return Variant::ByteArray({0x01, 0x00, 0x00}); }},
    {"table of one column", [] { return OneColumnTable(false); }},
    {"packed table of one column", [] { return OneColumnTable(true); }},
    {"array of one variant", [] { return Variant::VariantArray({Variant(int32_t{1})}); }},
};

// Calls that fail with an exception by design.
struct Allowed {
  const char* interface;  // the interface that declares the operation
  const char* operation;
  const char* exception;
  const char* why;
};
const Allowed kAllowed[] = {
    {"IAppServer", "AS_ApplyUpdates", "UNKNOWN", "no provider is exported"},
    {"IAppServer", "AS_GetRecords", "UNKNOWN", "no provider is exported"},
    {"IAppServer", "AS_DataRequest", "UNKNOWN", "no provider is exported"},
    {"IAppServer", "AS_GetParams", "UNKNOWN", "no provider is exported"},
    {"IAppServer", "AS_RowRequest", "UNKNOWN", "no provider is exported"},
    {"IAppServer", "AS_Execute", "UNKNOWN", "no provider is exported"},
    // The report run catches nothing: a failure fails the call once its line is in the
    // client's protocol (document 0 has no kind; a filter that is no criteria table).
    {"IReportXls", "CreateReport", "UNKNOWN", "the report run catches nothing"},
    {"IReportXls", "SetConfig", "UNKNOWN", "the report run catches nothing"},
    {"IReportXls", "SetDefaultHead", "UNKNOWN", "the report run catches nothing"},
    {"IReportXls", "SetFilter", "UNKNOWN", "the report run catches nothing"},
    {"IReportXls", "GetBodyDoc", "UNKNOWN", "the report run catches nothing"},
};

// Operations that end the client's registration or the object's, or start it anew: swept after
// the others, each call followed by a fresh client.
constexpr std::string_view kEnding[] = {
    "DisconnectUser", "UnregisterUser", "DropUser", "NewProtocol", "RegisterUser",
    "RegisterUserL",  "WellcomeNN",     "Wellcome", "WellcomeEx",
};

// Joins take the client's own numbers, at these positions among the first long parameters: a
// refused join counts against the caller's host, which is blocked for a minute after five.
struct Join {
  const char* operation;
  std::size_t usernum_at;
  std::size_t contact_at;
};
constexpr Join kJoins[] = {{"RegisterUser", 0, 1}, {"RegisterUserL", 1, 0}};

// A call that hangs fails with TIMEOUT instead of holding the suite.
constexpr CORBA::ULong kCallTimeoutMs = 60'000;

bool IsEnding(const orb::Operation& op) {
  for (std::string_view name : kEnding) {
    if (name == op.name) return true;
  }
  return false;
}

bool IsAllowed(const orb::InterfaceDecl& declaring, const orb::Operation& op,
               const std::string& exception) {
  if (exception == "NO_IMPLEMENT") return true;  // declared, not built yet
  for (const Allowed& a : kAllowed) {
    if (std::string_view(a.interface) == declaring.name &&
        std::string_view(a.operation) == op.name && exception == a.exception) {
      return true;
    }
  }
  return false;
}

bool ReadsVariant(const orb::Operation& op) {
  for (const orb::Param& p : op.Params()) {
    if (p.direction != orb::Direction::kOut && p.type == orb::WireType::kVariant) return true;
  }
  return false;
}

// The numbers a client joins with: its kernel's user number and its contact id.
struct Numbers {
  int32_t usernum;
  int32_t contact_id;
};

bool IsInLong(const orb::Operation& op, std::size_t k) {
  return k < op.param_count && op.params[k].direction == orb::Direction::kIn &&
         op.params[k].type == orb::WireType::kLong;
}

// A call's slots: every parameter at its neutral value, the variants read at `shape`, a join's
// numbers the client's.
struct Slots {
  std::array<orb::Value, orb::kMaxParams + 1> values;

  Slots(const orb::Operation& op, const Shape& shape, const Numbers& client) {
    orb::InitSlots(op, values.data());
    for (std::size_t k = 0; k < op.param_count; ++k) {
      const orb::Param& p = op.params[k];
      if (p.direction != orb::Direction::kOut && p.type == orb::WireType::kVariant) {
        values[k] = shape.make();
      }
    }
    for (const Join& join : kJoins) {
      if (join.operation == std::string_view(op.name) && IsInLong(op, join.usernum_at) &&
          IsInLong(op, join.contact_at)) {
        values[join.usernum_at] = client.usernum;
        values[join.contact_at] = client.contact_id;
      }
    }
  }
};

// The name of the CORBA exception that failed the call, "" when it was answered. The stubs
// report a failed call as "CORBA call <operation> failed: <exception>".
std::string Invoke(const orb::Stub& stub, const orb::Operation& op, orb::Value* slots) {
  std::size_t read = 0;
  try {
    stub.Invoke(op, slots, read);
  } catch (const orb::Error& e) {
    const std::string_view text = e.what();
    return std::string(text.substr(text.rfind(' ') + 1));
  }
  return "";
}

const orb::Operation& Named(const orb::InterfaceDecl& decl, const char* name) {
  const orb::Operation* op = orb::FindOperation(decl, name);
  if (op == nullptr) throw orb::Error(std::string("no operation ") + name);
  return *op;
}

// A client logged in through a kernel of its own, and its object of one kind registered with the
// kernel's user number, contact id and connection id (0), as a client does.
struct Client {
  std::unique_ptr<TKernelStub> kernel;
  std::unique_ptr<orb::Stub> object;
  Numbers numbers{};
};

class InterfaceSweepTest : public ::testing::TestWithParam<std::tuple<ObjectKind, Login>> {
 protected:
  static void SetUpTestSuite() {
    db::Session& db = KernelServer::Get().Db();
    for (const char* sql : {
             "insert into clients_tree (ct_item_id, parent, display) values"
             " (19901, 1001, 'Обходчик')",
             "insert into contacts (ct_item_id, login, password, user_role) values"
             " (19901, 'sweeper', 'Обход-1', 848)",
         }) {
      db::Query q(&db);
      q.SetSQL(sql);
      q.Execute();
    }
    db.Commit();
  }

  void SetUp() override { server_.WriteSettings(); }

  const ObjectKind& kind() const { return std::get<0>(GetParam()); }
  const Login& who() const { return std::get<1>(GetParam()); }

  Client Connect() {
    Client client;
    client.kernel = server_.NewKernel();
    omniORB::setClientCallTimeout(client.kernel->object(), kCallTimeoutMs);
    const kernel::testing::Registration r =
        kernel::testing::LogIn(*client.kernel, who().login, who().password);
    if (r.result != 0) throw orb::Error("the login answered " + std::to_string(r.result));
    client.numbers = {r.usernum, who().contact_id};
    if (kind().iid == std::string_view(kKernelIid)) {
      client.object = orb::CreateStub(kKernelIid, client.kernel->object());
      return client;
    }
    client.object = server_.NewObject(kind().instance, kind().iid);
    omniORB::setClientCallTimeout(client.object->object(), kCallTimeoutMs);
    const orb::Operation& op = Named(kind().decl(), "RegisterUser");
    Slots slots(op, kShapes[0], client.numbers);
    const std::string failure = Invoke(*client.object, op, slots.values.data());
    // A plain interface answers its HRESULT and then `res`; a dual one its result.
    const std::size_t status = kind().decl().dual ? op.param_count : op.param_count - 1u;
    if (!failure.empty() || std::get<int32_t>(slots.values[status]) != 0) {
      throw orb::Error(std::string("RegisterUser failed ") + failure);
    }
    return client;
  }

  // What the client's kernel answers to its keep-alive: the exception that failed it, or "" and
  // 0 while the client is registered.
  static std::string KeepAlive(const Client& client, int32_t& result) {
    const orb::Operation& op = Named(KernelInterface(), "UserNotification");
    Slots slots(op, kShapes[0], client.numbers);
    const std::string failure = Invoke(*client.kernel, op, slots.values.data());
    result = std::get<int32_t>(slots.values[op.param_count]);
    return failure;
  }

  KernelServer& server_ = KernelServer::Get();
};

TEST_P(InterfaceSweepTest, NoOperationFailsWithUnknownOrLosesTheConnection) {
  const orb::InterfaceDecl& decl = kind().decl();
  // The interface's own operations and then its base's, those that end the client last.
  std::vector<std::pair<const orb::InterfaceDecl*, const orb::Operation*>> ops;
  for (bool ending : {false, true}) {
    for (const orb::InterfaceDecl* d = &decl; d != nullptr; d = d->base) {
      for (const orb::Operation& op : d->operations) {
        if (IsEnding(op) == ending) ops.emplace_back(d, &op);
      }
    }
  }

  Client client = Connect();
  std::vector<std::string> faults;
  int answered = 0;
  for (const auto& [declaring, op] : ops) {
    for (const Shape& shape : kShapes) {
      if (&shape != &kShapes[0] && !ReadsVariant(*op)) break;
      const std::string where =
          std::string(declaring->name) + "." + op->name + " (" + shape.name + ")";
      Slots slots(*op, shape, client.numbers);
      const std::string failure = Invoke(*client.object, *op, slots.values.data());
      if (failure.empty()) ++answered;
      if (!failure.empty() && !IsAllowed(*declaring, *op, failure)) {
        faults.push_back(where + ": " + failure);
      }
      int32_t registered = 1;
      const std::string lost = KeepAlive(client, registered);
      if (!lost.empty()) {
        faults.push_back(where + ": the keep-alive after it failed with " + lost);
      } else if (registered != 0 && !IsEnding(*op)) {
        faults.push_back(where + ": ended the client's registration (keep-alive " +
                         std::to_string(registered) + "); list it in kEnding if it should");
      }
      if (!lost.empty() || registered != 0 || IsEnding(*op)) {
        ASSERT_NO_THROW(client = Connect()) << "after " << where;
      }
    }
  }
  std::string report;
  for (const std::string& fault : faults) report += "\n  " + fault;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << report;
  RecordProperty("answered", answered);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<ObjectKind, Login>>& info) {
  return std::string(std::get<0>(info.param).instance) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryObject, InterfaceSweepTest,
                         ::testing::Combine(::testing::ValuesIn(kObjects),
                                            ::testing::ValuesIn(kLogins)),
                         CaseName);

}  // namespace
}  // namespace talvex::remote
