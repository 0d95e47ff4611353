// The life of the remote objects that join a client's registration, over IIOP against the
// test server, for each of the seven: registration and its refusals, keep-alive,
// disconnection, Light, names that reach no handler, release after the registration ended.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/db/query.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/send_request.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::registration {
namespace {

using kernel::testing::HasLine;
using kernel::testing::KernelServer;
using kernel::testing::LogIn;
using orb::testing::SendRequest;

// One row per remote object the tests create; the flags decide which expectations each loop
// applies to that object, so a new row needs every flag set from how that object behaves on the
// server.
struct ObjectKind {
  // The instance name handed to NewObjectReference, and the label that SCOPED_TRACE and the
  // failure messages print.
  const char* instance;
  bool plain;            // IReportXls: the HRESULT comes first in every reply
  bool keep_alive;       // offers UserNotification
  bool ends_client;      // its DisconnectUser ends the client's registration
  bool light;            // offers Get_Light / Set_Light
};

// Tests also reach rows by position: kObjects[0] is DocFormz, [1] Documents (the witness), [3]
// UserManager and [6] ReportXls, so reordering the rows breaks those tests. Equipment is the only
// row whose disconnection leaves the client alive, and ReportXls is the only plain one.
constexpr ObjectKind kObjects[] = {
    {"DocFormz", false, true, true, true},     {"Documents", false, true, true, true},
    {"Resources", false, true, true, false},   {"UserManager", false, true, true, false},
    {"Equipment", false, false, false, false}, {"VocsManager", false, true, true, false},
    {"ReportXls", true, false, true, false},
};

// What a call answered: the exception's name ("" when none), the result (the HRESULT of a
// plain interface) and, for a plain RegisterUser, its `res`.
struct Answer {
  std::string failure;
  // Starts at 1, a value no test expects, so a call that fails or skips the read cannot pass an
  // expectation of 0 or -202 by accident; res starts at 1 for the same reason.
  int32_t result = 1;
  int32_t res = 1;
};

class ObjectLifeTest : public ::testing::Test {
 protected:
  // Rewrites the default settings before each test, which undoes the grace setting that the
  // release test writes.
  void SetUp() override { server_.WriteSettings(); }

  // Sends `operation` through the dynamic invocation interface. retval false marks a void
  // operation: a non-plain object then gets no return type and result stays 1, while a plain one
  // still returns its HRESULT. With retval true a plain object also gets a trailing long out
  // argument for res. For example, a plain RegisterUser carries three ins plus that out, and res
  // is read from argument index 3.
  static Answer Call(CORBA::Object_ptr object, const ObjectKind& kind, const char* operation,
                     std::initializer_list<CORBA::Long> ins = {}, bool retval = true) {
    CORBA::Request_var request = object->_request(operation);
    for (CORBA::Long value : ins) request->add_in_arg() <<= value;
    // Appended after every in argument so that it is the last one, which the read of res below
    // relies on.
    if (kind.plain && retval) request->add_out_arg() <<= CORBA::Long(0);
    if (kind.plain || retval) request->set_return_type(CORBA::_tc_long);
    Answer answer;
    // SendRequest yields the exception's name, or an empty string on success; the results are read
    // only in the success case.
    answer.failure = SendRequest(request);
    if (!answer.failure.empty()) return answer;
    if (kind.plain || retval) request->return_value() >>= answer.result;
    if (kind.plain && retval) {
      *request->arguments()->item(request->arguments()->count() - 1)->value() >>= answer.res;
    }
    return answer;
  }
  // connection goes last on the wire; the tests pass 1 to register from a connection other than
  // the client's.
  static Answer Register(CORBA::Object_ptr object, const ObjectKind& kind, int32_t usernum,
                         int32_t contact_id, int32_t connection = 0) {
    return Call(object, kind, "RegisterUser", {usernum, contact_id, connection});
  }
  // RegisterUser sent by hand from the local address `from`: the result (a plain interface's
  // HRESULT) and res.
  static Answer RegisterFrom(const std::string& from, CORBA::Object_ptr object,
                             const ObjectKind& kind, int32_t usernum, int32_t contact_id) {
    const orb::testing::ObjectAddress address = orb::testing::AddressOf(object);
    orb::testing::RawConnection connection(address.host, address.port, from);
    orb::testing::GiopRequest request(1, address.key, "RegisterUser");
    // Marshalled in Register's order with the connection fixed at 0, so the source address is the
    // only difference from Register.
    request.body().Long(usernum);
    request.body().Long(contact_id);
    request.body().Long(0);
    connection.Send(request.Message());
    // Waits at most ten seconds; a missing reply becomes the failure "no reply" instead of hanging
    // the test.
    std::optional<orb::testing::GiopReply> reply = connection.Receive(std::chrono::seconds(10));
    Answer answer;
    // A non-zero reply status means an exception: its id becomes the failure, and result and res
    // keep their initial 1.
    if (!reply || reply->status != 0) {
      answer.failure = reply ? reply->exception_id : "no reply";
      return answer;
    }
    // A GIOP reply body holds the return value first and the out arguments after it, so a plain
    // object's HRESULT is the first long and its res is the second.
    answer.result = reply->LongAt(0);
    if (kind.plain) answer.res = reply->LongAt(1);
    return answer;
  }
  // Only called on keep-alive objects, none of them plain, so the answer is the operation's own
  // return value.
  static int32_t Notify(CORBA::Object_ptr object, const ObjectKind& kind) {
    return Call(object, kind, "UserNotification").result;
  }
  // A fresh client of the administrator, logged in through a kernel of its own.
  kernel::testing::Registration NewClient(std::unique_ptr<remote::TKernelStub>& kernel) {
    // Reassigning the caller's pointer destroys any kernel it held before; the caller keeps the
    // new kernel for later kernel calls.
    kernel = server_.NewKernel();
    return LogIn(*kernel, "admin", kernel::testing::kAdminPassword);
  }
  static int32_t KernelNotify(remote::TKernelStub& kernel) {
    // 5 is neither the 0 nor the 1 the tests expect, so a call that leaves it unwritten fails the
    // expectation.
    int32_t result = 5;
    kernel.Call<&remote::IKernel::UserNotification>(result);
    return result;
  }

  // One server serves every test in the binary, so registration numbers and the log carry over
  // between tests. Tests therefore read the log from a recorded LogSize and compare numbers
  // against their own client's.
  KernelServer& server_ = KernelServer::Get();
};

TEST_F(ObjectLifeTest, EachObjectJoinsItsClientAndRefusesEverythingElseWithoutAnEntry) {
  std::unique_ptr<remote::TKernelStub> kernel, ended_kernel;
  // Registered and at once disconnected before the main client, so its number is an ended entry
  // older than client.usernum.
  const kernel::testing::Registration ended = NewClient(ended_kernel);
  ended_kernel->Call<&remote::IKernel::DisconnectUser>();
  const kernel::testing::Registration client = NewClient(kernel);
  ASSERT_EQ(client.result, 0);
  int host = 20;
  for (const ObjectKind& kind : kObjects) {
    SCOPED_TRACE(kind.instance);
    const std::string from = "127.0.0." + std::to_string(host++);  // refusals of its own
    CORBA::Object_var object = server_.NewObjectReference(kind.instance);
    // Only log lines written after this point are searched.
    const std::size_t log = server_.LogSize();
    // Refused: another contact, an ended entry, another connection, another host.
    for (const Answer& refused :
         {RegisterFrom(from, object, kind, client.usernum, 1003),
          RegisterFrom(from, object, kind, ended.usernum, 1002),
          Register(object, kind, client.usernum, 1002, 1),
          RegisterFrom(from, object, kind, client.usernum, 1002)}) {
      EXPECT_EQ(refused.failure, "");
      EXPECT_EQ(refused.result, -202);
      if (kind.plain) {
        EXPECT_EQ(refused.res, -202);
      }
    }
    // The '!' line must name user 1002, the instance, the client's own number and this kind's
    // address.
    EXPECT_TRUE(HasLine(server_.Log(log), '!',
                        "Пользователь 1002. Регистрация объекта " + std::string(kind.instance) +
                            " отклонена: номер " + std::to_string(client.usernum) +
                            " не принадлежит активному клиенту этого пользователя на адресе " +
                            from + "."));
    if (kind.keep_alive) {  // still unregistered
      EXPECT_EQ(Notify(object, kind), -1);
    }

    const Answer joined = Register(object, kind, client.usernum, 1002);
    EXPECT_EQ(joined.failure, "");
    EXPECT_EQ(joined.result, 0);
    if (kind.plain) {
      EXPECT_EQ(joined.res, 0);
    }
    if (kind.keep_alive) {
      EXPECT_EQ(Notify(object, kind), 0);
    }
  }
  // No refusal made an entry: the next registration takes the next number.
  std::unique_ptr<remote::TKernelStub> next_kernel;
  // The ended client took one number and the main client the next; an entry made by any refusal or
  // object registration would push this number past client.usernum + 1.
  EXPECT_EQ(NewClient(next_kernel).usernum, client.usernum + 1);
}

TEST_F(ObjectLifeTest, KeepAliveFollowsTheEntryAndDisconnectionEndsTheClientButOnEquipment) {
  for (const ObjectKind& kind : kObjects) {
    SCOPED_TRACE(kind.instance);
    std::unique_ptr<remote::TKernelStub> kernel;
    const kernel::testing::Registration client = NewClient(kernel);
    CORBA::Object_var object = server_.NewObjectReference(kind.instance);
    // A second object on the same client; its own keep-alive shows whether the disconnection ended
    // the whole client and not only the object that received it.
    CORBA::Object_var witness = server_.NewObjectReference("Documents");
    ASSERT_EQ(Register(object, kind, client.usernum, 1002).result, 0);
    ASSERT_EQ(Register(witness, kObjects[1], client.usernum, 1002).result, 0);

    // With retval false, DisconnectUser answers only the HRESULT that a plain object sends, and
    // that HRESULT is checked only for plain objects.
    const Answer disconnected = Call(object, kind, "DisconnectUser", {}, false);
    EXPECT_EQ(disconnected.failure, "");
    if (kind.plain) {
      EXPECT_EQ(disconnected.result, 0);
    }
    // Every row but Equipment ends the client. When it is ended, the kernel's notification, the
    // witness's notification and CheckSchemaID's rcode read 1, 1 and -202; otherwise they read 0,
    // 0 and 0.
    EXPECT_EQ(KernelNotify(*kernel), kind.ends_client ? 1 : 0);
    EXPECT_EQ(Notify(witness, kObjects[1]), kind.ends_client ? 1 : 0);
    int32_t rcode = 1;
    kernel->Call<&remote::IKernel::CheckSchemaID>(0, rcode);
    EXPECT_EQ(rcode, kind.ends_client ? -202 : 0);
  }
}

TEST_F(ObjectLifeTest, AnUnregisteredObjectsDisconnectionLeavesEveryClientAlone) {
  std::unique_ptr<remote::TKernelStub> kernel;
  const kernel::testing::Registration client = NewClient(kernel);
  ASSERT_EQ(client.result, 0);
  for (const ObjectKind& kind : kObjects) {
    CORBA::Object_var object = server_.NewObjectReference(kind.instance);
    // The answer is ignored; only the effect on the registered client matters, and for every kind
    // that effect must be none.
    Call(object, kind, "DisconnectUser", {}, false);
    EXPECT_EQ(KernelNotify(*kernel), 0) << kind.instance;
  }
}

TEST_F(ObjectLifeTest, TheSweepShowsInTheKeepAlive) {
  std::unique_ptr<remote::TKernelStub> kernel;
  const kernel::testing::Registration client = NewClient(kernel);
  CORBA::Object_var object = server_.NewObjectReference("UserManager");
  ASSERT_EQ(Register(object, kObjects[3], client.usernum, 1002).result, 0);
  int32_t dropped = 0;
  // Sweep reports through its second argument how many entries it dropped, which must include this
  // client's.
  server_.Control().Call<&kernel::testing::IKernelControl::Sweep>(242, dropped);
  EXPECT_GE(dropped, 1);
  // 2 is the keep-alive answer for a swept entry, distinct from -1 before registration and 1 after
  // the client has ended.
  EXPECT_EQ(Notify(object, kObjects[3]), 2);
}

// (Every operation of these objects is built now; an unbuilt one's NO_IMPLEMENT is the
// interfaces' tests' to show, server/remote/tests.)
TEST_F(ObjectLifeTest, NamesOutsideAnInterfaceReachNoHandler) {
  for (const ObjectKind& kind : kObjects) {
    SCOPED_TRACE(kind.instance);
    CORBA::Object_var object = server_.NewObjectReference(kind.instance);
    // No object here has an operation named just Light, so dispatch refuses the name before any
    // handler runs.
    EXPECT_EQ(Call(object, kind, "Light").failure, "BAD_OPERATION");
    if (!kind.keep_alive) {
      // Equipment and ReportXls offer no UserNotification, so the name is refused for them in the
      // same way.
      EXPECT_EQ(Call(object, kind, "UserNotification").failure, "BAD_OPERATION");
    }
    if (kind.light) {
      EXPECT_EQ(Call(object, kind, "Set_Light", {5}, false).failure, "");
      const Answer light = Call(object, kind, "Get_Light");
      EXPECT_EQ(light.failure, "");
      EXPECT_EQ(light.result, 0);  // whatever was stored
    }
  }
}

TEST_F(ObjectLifeTest, ReportObjectAnswersItsHresultFirst) {
  std::unique_ptr<remote::TKernelStub> kernel;
  const kernel::testing::Registration client = NewClient(kernel);
  CORBA::Object_var report = server_.NewObjectReference("ReportXls");
  const ObjectKind& kind = kObjects[6];
  ASSERT_EQ(Register(report, kind, client.usernum, 1002).result, 0);
  // The report object answers UnregisterUser with an HRESULT alone, which Call reads into result
  // even though retval is false.
  const Answer unregistered = Call(report, kind, "UnregisterUser", {}, false);
  EXPECT_EQ(unregistered.failure, "");
  EXPECT_EQ(unregistered.result, 0);
  EXPECT_EQ(KernelNotify(*kernel), 0);  // the "Kernel" session and the client stay
  int32_t rcode = 1;
  kernel->Call<&remote::IKernel::CheckSchemaID>(0, rcode);
  EXPECT_EQ(rcode, 0);
}

TEST_F(ObjectLifeTest, DocFormzKeepAliveRevivesItsSessionAndSaysSo) {
  std::unique_ptr<remote::TKernelStub> kernel;
  const kernel::testing::Registration client = NewClient(kernel);
  CORBA::Object_var docformz = server_.NewObjectReference("DocFormz");
  const ObjectKind& kind = kObjects[0];
  ASSERT_EQ(Register(docformz, kind, client.usernum, 1002).result, 0);
  int32_t sid = -1;
  // Looks up the database session id that the server holds for this client's Kernel session; it
  // must be positive for the termination below to reach a real backend.
  server_.Control().Call<&kernel::testing::IKernelControl::Sid>(client.usernum, "Kernel", sid);
  ASSERT_GT(sid, 0);
  db::Query terminate(&server_.Db());
  // pg_terminate_backend ends that PostgreSQL backend and waits up to 10000 ms for it to exit, so
  // the server's Kernel session loses its connection.
  terminate.SetSQL("select pg_terminate_backend(" + std::to_string(sid) + ", 10000)");
  terminate.Execute();
  server_.Db().Commit();
  // The keep-alive still answers 0 after the loss, and the client's protocol file must hold a '?'
  // line saying the Kernel session was reconnected.
  EXPECT_EQ(Notify(docformz, kind), 0);
  const auto lines = kernel::testing::LogLines(
      kernel::testing::ProtocolFile(server_.Db(), client.usernum));
  EXPECT_TRUE(kernel::testing::HasLineEnding(
      lines, '?',
      "Formz.UserNotification(ccReconnected) : Session reconnected successfuly Kernel" +
          std::to_string(client.usernum)))
      << ::testing::PrintToString(lines);
}

TEST_F(ObjectLifeTest, ObjectsGoAfterTheirClientWithoutADestructionError) {
  // A one-second grace, so the 1100 ms sleep below has passed it by the time ReleaseObjects runs.
  server_.WriteSettings("\"ObjectGraceSeconds\"=dword:00000001");
  std::unique_ptr<remote::TKernelStub> kernel;
  const kernel::testing::Registration client = NewClient(kernel);
  std::vector<CORBA::Object_var> objects;
  for (const ObjectKind& kind : kObjects) {
    objects.emplace_back(server_.NewObjectReference(kind.instance));
    ASSERT_EQ(Register(objects.back(), kind, client.usernum, 1002).result, 0) << kind.instance;
  }
  const std::size_t log = server_.LogSize();
  kernel->Call<&remote::IKernel::DisconnectUser>();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  int32_t released = 0;
  server_.Control().Call<&kernel::testing::IKernelControl::ReleaseObjects>(released);
  // All seven objects of this client must be among those released; entries left over from earlier
  // tests may raise the count.
  EXPECT_GE(released, static_cast<int32_t>(std::size(kObjects)));
  for (std::size_t i = 0; i < std::size(kObjects); ++i) {
    // A released object is gone from the ORB's view, so any call to it, here DisconnectUser,
    // answers OBJECT_NOT_EXIST.
    EXPECT_EQ(Call(objects[i], kObjects[i], "DisconnectUser", {}, false).failure,
              "OBJECT_NOT_EXIST")
        << kObjects[i].instance;
  }
  // No line written since the disconnection may start with '?', the marker the DocFormz
  // reconnection test looks for.
  for (const std::string& line : server_.Log(log)) EXPECT_NE(line[0], '?') << line;
}

}  // namespace
}  // namespace talvex::registration
