/*
 * Implements the test-only control object that the kernel test server serves. A table of
 * operations maps each remote operation name and the order and direction of its parameters to an
 * IKernelControl method, and ControlInterface wraps that table in one interface declaration that
 * extends the app-server interface. KernelControl's methods reach into the server's global users
 * registry, session manager, host and broker to sweep dead clients, run SQL on a client's session,
 * release idle objects, tick the host or report call memory. RegisterKernelControlStub records the
 * client-side stub and repository id. RegisterKernelControl also records the skeleton and a
 * factory whose objects hold the broker by reference, so the broker must outlive them.
 */
#include "server/kernel/tests/kernel_control.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/orb/binding.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/release_policy.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/settings.h"
#include "server/core/users/users_registry.h"

namespace talvex::kernel::testing {
namespace {

using namespace orb::decl;

// Each entry pairs an operation name with its bound method and lists the parameters in the
// method's order. Exec's three inputs and one wide-string output mirror its four parameters, and
// the output slot carries the error text back.
constexpr orb::Operation kOperations[] = {
    Op("Sweep", orb::Bind<&IKernelControl::Sweep>, {in(i32)}, ret(i32)),
    Op("Exec", orb::Bind<&IKernelControl::Exec>, {in(i32), in(wstr), in(wstr), out(wstr)}, ret(i32)),
    Op("Sid", orb::Bind<&IKernelControl::Sid>, {in(i32), in(wstr)}, ret(i32)),
    Op("ReleaseObjects", orb::Bind<&IKernelControl::ReleaseObjects>, {}, ret(i32)),
    Op("MailCount", orb::Bind<&IKernelControl::MailCount>, {in(i32)}, ret(i32)),
    Op("Echo", orb::Bind<&IKernelControl::Echo>, {in(var)}, ret(var)),
    Op("Sized", orb::Bind<&IKernelControl::Sized>, {in(var), in(i32)}, ret(var)),
    Op("Tick", orb::Bind<&IKernelControl::Tick>, {}, ret(i32)),
    Op("CallMemoryKib", orb::Bind<&IKernelControl::CallMemoryKib>, {}, ret(i32)),
};

// A function-local static is built once on first use, so the stub, skeleton and factory
// registrations all share the same declaration object.
const orb::InterfaceDecl& ControlInterface() {
  static const orb::InterfaceDecl decl{"IKernelControl", "IDL:TalvexTest/IKernelControl:1.0",
                                       kKernelControlIid,  true,
                                       kOperations,        &orb::AppServerInterface()};
  return decl;
}

class KernelControl final : public IKernelControl {
 public:
  explicit KernelControl(orb::Broker& broker) : broker_(broker) { NoteRegistered(nullptr); }
  bool ClientGone() const override { return false; }

  // Each pass is one full sweep, and the drops are summed. For example, ticks 3 dropping 1, 0 and
  // 0 answers 1. A zero or negative count answers 0 without sweeping.
  int32_t Sweep(int32_t ticks) override {
    int32_t dropped = 0;
    for (int32_t i = 0; i < ticks; ++i) dropped += core::UsrMgr()->DropDeadUsers();
    return dropped;
  }

  int32_t Exec(int32_t usernum, const std::string& purpose, const std::string& sql,
               std::string& error) override {
    std::vector<std::shared_ptr<db::Session>> sessions;
    core::OSCM()->GetUserSessions(usernum, sessions);
    for (const std::shared_ptr<db::Session>& session : sessions) {
      // Only a session whose name is exactly purpose followed by the decimal usernum qualifies,
      // and the first such session wins. Nothing is committed, so the statement stays in that
      // session's open transaction.
      if (session->Name() != purpose + std::to_string(usernum)) continue;
      try {
        db::Query q(session.get());
        q.SetSQL(sql);
        q.Execute();
        return 0;
      } catch (const std::exception& e) {
        error = e.what();
        return -1;
      }
    }
    // Reached when no session matched, including when the user has no sessions at all.
    return -2;
  }

  int32_t Sid(int32_t usernum, const std::string& purpose) override {
    return core::OSCM()->GetSessionSid(usernum, purpose);
  }

  int32_t ReleaseObjects() override {
    // Both graces are read from the settings on every call, so a test that rewrote the settings
    // file gets the new values on its next release.
    const orb::GraceReleasePolicy policy(
        std::chrono::seconds(core::ReadObjectGraceSeconds()),
        std::chrono::seconds(core::ReadUnregisteredGraceSeconds()));
    return static_cast<int32_t>(broker_.ReleaseIdleObjects(policy));
  }

  int32_t MailCount(int32_t usernum) override { return core::UsrMgr()->GetEntry(usernum).MailCount; }

  Variant Echo(const Variant& value) override { return value; }
  Variant Sized(const Variant&, int32_t reply_octets) override {
    // A negative size is clamped to zero, so -5 gives an empty byte array. The request value is
    // never read.
    return Variant::ByteArray(std::vector<uint8_t>(static_cast<std::size_t>(std::max(0, reply_octets))));
  }

  int32_t Tick() override {
    core::TNotVisiHost* host = core::TNotVisiHost::Instance();
    host->NotifyTick();
    // The host is notified exactly once per call, and the tray state is read afterwards, so the
    // answer reflects that tick.
    return host->TrayConnected() ? 1 : 0;
  }

  // Shifting right by 10 divides bytes by 1024 and truncates, so 5000 bytes answer 4.
  int32_t CallMemoryKib() override { return static_cast<int32_t>(call::MemoryInUse() >> 10); }

 private:
  orb::Broker& broker_;
};

}  // namespace

void RegisterKernelControlStub() {
  // Any object reference received for this interface id is wrapped in a KernelControlStub built on
  // the shared declaration.
  orb::RegisterStub(kKernelControlIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<KernelControlStub>(object, ControlInterface());
  });
  orb::RegisterInterfaceId(kKernelControlIid, ControlInterface().repository_id);
}

void RegisterKernelControl(orb::Broker& broker) {
  // The stub is registered here as well, so the server process can also make stubs of the
  // interface.
  RegisterKernelControlStub();
  orb::RegisterSkeleton(kKernelControlIid, orb::SkeletonOf<IKernelControl>(ControlInterface()));
  // The factory lambda captures the broker by reference, and every object it creates keeps that
  // reference.
  orb::RegisterFactory({"KernelControlFactory", "KernelControl",
                        "IDL:TalvexTest/KernelControlFactory:1.0", kKernelControlIid,
                        [&broker] { return std::make_unique<KernelControl>(broker); }});
}

}  // namespace talvex::kernel::testing
