// IKernel over IIOP: TKernelStub and hand-made requests against a test kernel object in a
// child process, for the wire forms whose order and types matter.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/orb/any_variant.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/testing/send_request.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/registration.h"
#include "server/remote/stubs.h"

namespace talvex::remote {
namespace {

// Answers what it received, so that the client can check the wire form.
class TestKernel final : public IKernel {
 public:
  void Commit() override { ++empty_calls_; }
  void Rollback() override { ++empty_calls_; }
  void DisconnectUser() override { ++empty_calls_; }
  void SetTransaction() override { ++empty_calls_; }
  void voclnkInsertValue() override { ++empty_calls_; }
  // Adds its argument rather than one, so a value lost on the wire would show in
  // UserNotification's count.
  void CommitSession(int32_t Num) override { empty_calls_ += Num; }
  int32_t UserNotification() override { return empty_calls_; }

  // Every out gets its own value, so each reply slot can be told apart. The in,out dockind_id is
  // raised by one (41 in gives 42 out), doctree echoes the in session_num, and the result echoes
  // document_id.
  int32_t DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id, std::string& document_name,
                              std::string& dockind_namevar, std::string& dockind_name,
                              int32_t& current_status, Variant& status_list,
                              int32_t& document_locked, int32_t& document_eventid,
                              double& document_eventdate, int32_t session_num,
                              int32_t& doctree) override {
    dockind_id += 1;
    document_name = "документ";
    dockind_namevar = "вид";
    dockind_name = "Вид документа";
    current_status = 3;
    status_list = Variant::VariantArray({Variant(4), Variant(5)});
    document_locked = 6;
    document_eventid = 7;
    // The value has a fractional part, so a date rounded to an integer on the wire would fail the
    // comparison.
    document_eventdate = 45000.5;
    doctree = session_num;
    return document_id;
  }

  // Ohtml echoes crit, and two ins are packed into the result: readonly_data 3 and num_report 4
  // give 3*100+4 = 304. emsg joins OFunction with std::to_string(time_save), which gives "f
  // 2.500000" for 2.5f.
  int32_t GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                     std::string& emsg, int32_t readonly_data, float time_save,
                     int32_t num_report) override {
    Ohtml = crit;
    emsg = OFunction + " " + std::to_string(time_save);
    return readonly_data * 100 + num_report;
  }

  // The list tags the two dates as dates and subst as wide text, so the client can check the types
  // that arrived as well as the values.
  int32_t GetUserListArchive(double start_date, double finish_date, const std::string& subst,
                             Variant& list) override {
    list = Variant::VariantArray(
        {Variant::Date(start_date), Variant::Date(finish_date), Variant::WideText(subst)});
    return 0;
  }

  // With eventid 2 and 'Y' the result is 2000 plus the character's code. The unsigned char cast
  // keeps codes above 127 positive.
  int32_t UpdateSettled(int32_t eventid, char settled) override {
    return eventid * 1000 + static_cast<unsigned char>(settled);
  }

 private:
  // Atomic, so increments from concurrent dispatch are not lost.
  std::atomic<int32_t> empty_calls_{0};
};

// Built once for the whole test binary. It fills the interface registry, starts the server
// process, whose callback registers a KernelFactory that hands out TestKernel objects, and then
// builds the client broker.
class KernelEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterInterfaces();
    // The callback runs on the server side and only registers the factory. The client reaches it
    // through the IOR that the server publishes under "KernelFactory".
    server_ = std::make_unique<orb::testing::ServerProcess>([](orb::Broker&) {
      orb::RegisterFactory({"KernelFactory", "Kernel", "IDL:TalvexServer/KernelFactory:1.0",
                            kKernelIid, [] { return std::make_unique<TestKernel>(); }});
    });
    client_ = std::make_unique<orb::Broker>(args_.argc, args_.argv);
  }
  void TearDown() override {
    // Torn down in reverse order of creation: the client broker goes before the server it talks
    // to.
    client_.reset();
    server_.reset();
  }

  static KernelEnvironment* instance;
  orb::testing::LoopbackArgs args_;
  std::unique_ptr<orb::testing::ServerProcess> server_;
  std::unique_ptr<orb::Broker> client_;
};
// AddGlobalTestEnvironment keeps the environment and returns it, so the helpers below can reach
// the broker and server through instance. Static initialisation registers the environment before
// the tests run.
KernelEnvironment* KernelEnvironment::instance =
    static_cast<KernelEnvironment*>(::testing::AddGlobalTestEnvironment(new KernelEnvironment));

// Turns the factory's IOR into a reference and asks the factory for a "Kernel" instance. The
// caller takes the returned reference into an Object_var.
CORBA::Object_ptr NewKernelReference() {
  KernelEnvironment& env = *KernelEnvironment::instance;
  CORBA::Object_var factory =
      env.client_->orb()->string_to_object(env.server_->Ior("KernelFactory").c_str());
  return orb::CreateInstance(factory, "Kernel");
}

// The registry picks the stub by kKernelIid. It is downcast to TKernelStub to reach the typed
// Call.
std::unique_ptr<TKernelStub> NewKernel() {
  CORBA::Object_var kernel = NewKernelReference();
  std::unique_ptr<orb::Stub> stub = orb::CreateStub(kKernelIid, kernel);
  return std::unique_ptr<TKernelStub>(dynamic_cast<TKernelStub*>(stub.release()));
}

// Wraps a wide string in an Any. An empty text serves as an out placeholder that only fixes the
// type of the slot.
CORBA::Any Wide(const wchar_t* text) {
  CORBA::Any any;
  any <<= text;
  return any;
}

std::wstring WideOut(CORBA::Request_ptr request, CORBA::ULong index) {
  const CORBA::WChar* text = nullptr;
  *request->arguments()->item(index)->value() >>= text;
  return text ? std::wstring(text) : L"<none>";
}

// Gives -1 when the slot holds no long.
CORBA::Long LongOut(CORBA::Request_ptr request, CORBA::ULong index) {
  CORBA::Long value = -1;
  *request->arguments()->item(index)->value() >>= value;
  return value;
}

// The typed calls return 0 when the call itself succeeded, and a result reaches the caller through
// an extra last argument. The hand-made requests afterwards check that an operation without
// parameters sends nothing and that its reply carries nothing back.
TEST(KernelRemote, OperationsWithoutParametersSendAndAnswerNothing) {
  auto kernel = NewKernel();
  EXPECT_EQ(kernel->Call<&IKernel::Commit>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::Rollback>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::SetTransaction>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::voclnkInsertValue>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::DisconnectUser>(), 0);
  EXPECT_EQ(kernel->Call<&IKernel::CommitSession>(10), 0);
  int32_t calls = 0;
  // The calls made before this one on the same stub add 1+1+1+1+1+10 = 15, so the count proves
  // that each of them reached this one object.
  EXPECT_EQ(kernel->Call<&IKernel::UserNotification>(calls), 0);
  EXPECT_EQ(calls, 15);

  // By hand: a request without values has a reply without values.
  CORBA::Object_var reference = NewKernelReference();
  // No return type is set, because a reply without a result is expected. SendRequest answers ""
  // when the call raised no exception.
  CORBA::Request_var commit = reference->_request("Commit");
  EXPECT_EQ(orb::testing::SendRequest(commit), "");
  CORBA::Request_var commit_session = reference->_request("CommitSession");
  commit_session->add_in_arg() <<= CORBA::Long(1);
  EXPECT_EQ(orb::testing::SendRequest(commit_session), "");
}

TEST(KernelRemote, DocumentInfoWritesTheResultThenTheInOutThenTheOuts) {
  auto kernel = NewKernel();
  int32_t dockind_id = 41, current_status = 0, locked = 0, event_id = 0, doctree = 0, res = 0;
  std::string name, namevar, kind_name;
  Variant statuses;
  double event_date = 0;
  // The interface's parameters in declaration order, then res, which receives the operation's
  // result.
  ASSERT_EQ(kernel->Call<&IKernel::DocFGetDocumentInfo>(77, dockind_id, name, namevar, kind_name,
                                                        current_status, statuses, locked, event_id,
                                                        event_date, 8, doctree, res),
            0);
  EXPECT_EQ(res, 77);
  EXPECT_EQ(dockind_id, 42);
  EXPECT_EQ(name, "документ");
  EXPECT_EQ(kind_name, "Вид документа");
  EXPECT_EQ(statuses.Elements().size(), 2u);
  EXPECT_EQ(event_date, 45000.5);
  EXPECT_EQ(doctree, 8);

  // The same by hand, in the published order.
  CORBA::Object_var reference = NewKernelReference();
  // The slots follow the declaration: 0 document_id, 1 dockind_id (in,out), 2-4 the three texts, 5
  // current_status, 6 status_list, 7 locked, 8 eventid, 9 date, 10 session_num (an in after the
  // outs), 11 doctree.
  CORBA::Request_var r = reference->_request("DocFGetDocumentInfo");
  r->add_in_arg() <<= CORBA::Long(77);
  r->add_inout_arg() <<= CORBA::Long(41);
  r->add_out_arg() = Wide(L"");
  r->add_out_arg() = Wide(L"");
  r->add_out_arg() = Wide(L"");
  r->add_out_arg() <<= CORBA::Long(0);
  // An Any is inserted into the Any, so the slot's type is any, which is how a variant travels.
  r->add_out_arg() <<= CORBA::Any();
  r->add_out_arg() <<= CORBA::Long(0);
  r->add_out_arg() <<= CORBA::Long(0);
  r->add_out_arg() <<= CORBA::Double(0);
  r->add_in_arg() <<= CORBA::Long(8);
  r->add_out_arg() <<= CORBA::Long(0);
  r->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(r), "");
  CORBA::Long result = 0;
  r->return_value() >>= result;
  EXPECT_EQ(result, 77);
  EXPECT_EQ(LongOut(r, 1), 42);
  EXPECT_EQ(WideOut(r, 2), L"документ");
  EXPECT_EQ(WideOut(r, 3), L"вид");
  EXPECT_EQ(LongOut(r, 5), 3);
  EXPECT_EQ(LongOut(r, 7), 6);
  EXPECT_EQ(LongOut(r, 8), 7);
  CORBA::Double date = 0;
  *r->arguments()->item(9)->value() >>= date;
  EXPECT_EQ(date, 45000.5);
  // Slot 11, doctree, carries back the 8 sent in slot 10.
  EXPECT_EQ(LongOut(r, 11), 8);
}

// Slots for GetRepHtml: 0 crit, 1 OFunction, 2 Ohtml, 3 emsg, 4 readonly_data, 5 time_save, 6
// num_report.
TEST(KernelRemote, SinglesDatesAndCharsTravelAsFloatDoubleAndChar) {
  CORBA::Object_var reference = NewKernelReference();
  {
    CORBA::Request_var r = reference->_request("GetRepHtml");
    CORBA::Any crit;
    orb::VariantToAny(Variant(5), crit);
    r->add_in_arg() <<= crit;
    r->add_in_arg() = Wide(L"f");
    r->add_out_arg() <<= CORBA::Any();
    r->add_out_arg() = Wide(L"");
    r->add_in_arg() <<= CORBA::Long(3);
    // A single travels as an IDL float, not a double; sending a Double here would not match the
    // declaration.
    r->add_in_arg() <<= CORBA::Float(2.5f);
    r->add_in_arg() <<= CORBA::Long(4);
    r->set_return_type(CORBA::_tc_long);
    ASSERT_EQ(orb::testing::SendRequest(r), "");
    CORBA::Long res = 0;
    r->return_value() >>= res;
    EXPECT_EQ(res, 304);
    EXPECT_EQ(WideOut(r, 3), L"f 2.500000");
  }
  {
    CORBA::Request_var r = reference->_request("GetUserListArchive");
    r->add_in_arg() <<= CORBA::Double(45000.25);
    r->add_in_arg() <<= CORBA::Double(45001.75);
    r->add_in_arg() = Wide(L"ив");
    r->add_out_arg() <<= CORBA::Any();
    r->set_return_type(CORBA::_tc_long);
    ASSERT_EQ(orb::testing::SendRequest(r), "");
    const CORBA::Any* list = nullptr;
    // Extracting a pointer leaves the value inside the argument's Any; it is converted to a
    // Variant before the request is released.
    ASSERT_TRUE(*r->arguments()->item(3)->value() >>= list);
    Variant rows = orb::AnyToVariant(*list);
    ASSERT_EQ(rows.Elements().size(), 3u);
    EXPECT_EQ(rows.Elements()[0].type(), VarType::kDate);
    EXPECT_EQ(rows.Elements()[1].ToDate(), 45001.75);
    EXPECT_EQ(rows.Elements()[2].ToString(), "ив");
  }
  {
    CORBA::Request_var r = reference->_request("UpdateSettled");
    r->add_in_arg() <<= CORBA::Long(2);
    // from_char sends an IDL char; an octet would be a different wire type.
    r->add_in_arg() <<= CORBA::Any::from_char('Y');
    r->set_return_type(CORBA::_tc_long);
    ASSERT_EQ(orb::testing::SendRequest(r), "");
    CORBA::Long res = 0;
    r->return_value() >>= res;
    EXPECT_EQ(res, 2000 + 'Y');
  }
}

// Names declared only by other interfaces raise BAD_OPERATION here. "COMMIT" in capitals still
// reaches Commit, so operation names are matched without regard to letter case.
TEST(KernelRemote, NamesOfOtherInterfacesAreUnknown) {
  CORBA::Object_var reference = NewKernelReference();
  for (const char* name : {"GetVocList", "Get_Light", "Light"}) {
    CORBA::Request_var r = reference->_request(name);
    r->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(orb::testing::SendRequest(r), "BAD_OPERATION") << name;
  }
  CORBA::Request_var r = reference->_request("COMMIT");
  EXPECT_EQ(orb::testing::SendRequest(r), "");
}

TEST(KernelRemote, TheDataProviderPartFindsNoProvider) {
  auto kernel = NewKernel();
  // Starts non-null, so IsNull proves that the reply overwrote it.
  Variant names(1);
  ASSERT_EQ(kernel->Call<&orb::IAppServer::AS_GetProviderNames>(names), 0);
  EXPECT_TRUE(names.IsNull());
  Variant owner, result;
  EXPECT_EQ(kernel->Call<&orb::IAppServer::AS_GetParams>(std::string("dsp"), owner, result),
            orb::kStubFailure);
}

// TestKernel does not override WellcomeNN, so the stub reports kStubFailure, and timestamp comes
// back empty instead of keeping the caller's "stale".
TEST(KernelRemote, OperationsNotBuiltFailTheCall) {
  auto kernel = NewKernel();
  std::string timestamp = "stale";
  int32_t result = 0;
  EXPECT_EQ(kernel->Call<&IKernel::WellcomeNN>(std::string("u"), std::string("127.0.0.1"),
                                               std::string("6.5.5.7"), timestamp, 0, 0,
                                               std::string(""), result),
            orb::kStubFailure);
  EXPECT_EQ(timestamp, "");
  CORBA::Object_var reference = NewKernelReference();
  // A name the table knows but the object does not implement raises NO_IMPLEMENT, while an unknown
  // name raises BAD_OPERATION.
  CORBA::Request_var r = reference->_request("SubMail");
  r->set_return_type(CORBA::_tc_long);
  EXPECT_EQ(orb::testing::SendRequest(r), "NO_IMPLEMENT");
}

}  // namespace
}  // namespace talvex::remote
