// End-to-end calls: a client stub (or a hand-made DII request) in this process, the broker,
// the skeleton and the test implementation in a child process, IIOP on loopback in between.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/orb/any_variant.h"
#include "platform/orb/broker.h"
#include "platform/orb/errors.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/orb/testing/server_process.h"
#include "platform/orb/testing/type_codes.h"
#include "platform/orb/tests/echo.h"
#include "platform/orb/testing/send_request.h"

namespace talvex::orb::testing {
namespace {

// Starts the server child once for the whole test binary and keeps the client broker beside it.
// Tests reach both through the static instance, which is set before any test runs and which
// gtest's SetUp has filled by the time a test body executes.
class RemoteEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkstemp replaces the six X's in place and creates the file. Only the name is kept, so the
    // descriptor is closed at once and the child opens the file by path.
    char path[] = "/tmp/talvex-orb-errors-XXXXXX";
    close(mkstemp(path));
    error_log_path_ = path;
    // Registered in this process only. The factories are registered inside the callback below,
    // which runs for the server child's broker.
    RegisterEchoInterfaces();
    // The path is captured by value: the callback is handed to ServerProcess and may run after
    // SetUp's locals are gone.
    server_ = std::make_unique<ServerProcess>([path = error_log_path_](Broker& broker) {
      RegisterEchoFactories();
      // Each error text is appended as its own line, opening and closing the file per message.
      // AnObjectWithoutSkeletonIsNotCreated can therefore read the line back as soon as the
      // failing call has returned.
      broker.SetErrorLog(
          [path](const std::string& text) { std::ofstream(path, std::ios::app) << text << "\n"; });
    });
    // The client broker is built from the loopback arguments, so its calls travel over IIOP on
    // 127.0.0.1.
    client_ = std::make_unique<Broker>(args_.argc, args_.argv);
  }
  // The client broker is dropped before the server process object, reversing the order SetUp made
  // them in. Only then is the error log removed.
  void TearDown() override {
    client_.reset();
    server_.reset();
    std::remove(error_log_path_.c_str());
  }

  // Points at the object that AddGlobalTestEnvironment took ownership of; gtest deletes it, not
  // the tests.
  static RemoteEnvironment* instance;
  LoopbackArgs args_;
  std::string error_log_path_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Broker> client_;
};
// Runs during static initialization, so the environment is registered before gtest runs any test.
RemoteEnvironment* RemoteEnvironment::instance =
    static_cast<RemoteEnvironment*>(::testing::AddGlobalTestEnvironment(new RemoteEnvironment));

// Turns the server's IOR string for the named factory into a reference. The caller owns the
// returned pointer; every caller wraps it in an Object_var.
CORBA::Object_ptr Factory(const char* name) {
  RemoteEnvironment& env = *RemoteEnvironment::instance;
  return env.client_->orb()->string_to_object(env.server_->Ior(name).c_str());
}

// Creates an instance through the factory and the stub registered for iid. dynamic_cast gives null
// if that stub is not an S.
template <class S>
std::unique_ptr<S> NewObject(const char* factory_name, const char* instance, const char* iid) {
  CORBA::Object_var factory = Factory(factory_name);
  std::unique_ptr<Stub> stub = CreateRemoteObject(factory, instance, iid);
  return std::unique_ptr<S>(dynamic_cast<S*>(stub.release()));
}

std::unique_ptr<EchoStub> NewEcho() { return NewObject<EchoStub>("EchoFactory", "Echo", kEchoIid); }

// A bare reference instead of a typed stub, for DII requests and hand-written GIOP, where the test
// chooses every argument itself.
CORBA::Object_ptr NewEchoReference() {
  CORBA::Object_var factory = Factory("EchoFactory");
  return CreateInstance(factory, "Echo");
}

// Inserting a wchar_t string makes the any carry a CORBA wstring, the wire type of EchoText's text
// parameters.
CORBA::Any WideAny(const std::wstring& text) {
  CORBA::Any any;
  any <<= text.c_str();
  return any;
}

// A DII request of EchoText, under any operation name.
std::string SendEchoText(CORBA::Object_ptr object, const std::string& name,
                         CORBA::Long* result = nullptr) {
  // Arguments must be added in the operation's declaration order: the in text, then the out text.
  // The out any already holds a wide string so the reply's value has its type.
  CORBA::Request_var request = object->_request(name.c_str());
  request->add_in_arg() = WideAny(L"abc");
  request->add_out_arg() = WideAny(L"");
  request->set_return_type(CORBA::_tc_long);
  std::string failure = SendRequest(request);
  // The return value is read only when SendRequest reported no failure (an empty string).
  if (failure.empty() && result != nullptr) request->return_value() >>= *result;
  return failure;
}

// The length counts characters, not octets. "Привет, мир" gives 11, and in "Ёлка 😀 и ещё" the
// emoji counts as one character: 4 + 1 + 1 + 1 + 1 + 1 + 3 = 12.
TEST(RemoteCall, ScalarsAndWideTextsTravelBothWays) {
  auto echo = NewEcho();
  struct Case {
    std::string text;
    int32_t characters;
  };
  for (const Case& c : {Case{"Привет, мир", 11}, Case{"", 0}, Case{"Ёлка 😀 и ещё", 12},
                        Case{std::string(5000, 'x'), 5000}}) {
    std::string echoed;
    int32_t length = -1;
    ASSERT_EQ(echo->Call<&IEcho::EchoText>(c.text, echoed, length), 0);
    EXPECT_EQ(echoed, c.text);
    EXPECT_EQ(length, c.characters);
  }
  double date_back = 0;
  std::string seen;
  int32_t code = 0;
  // Sends 'Y', 200, 1.5f, -2.25 and the date 45000.5. The implementation answers the char as the
  // code, returns the date unchanged, and writes the other three as text, the floats with six
  // decimals.
  ASSERT_EQ(
      echo->Call<&IEcho::Scalars>('Y', uint8_t{200}, 1.5f, -2.25, 45000.5, date_back, seen, code),
      0);
  EXPECT_EQ(code, 'Y');
  EXPECT_EQ(date_back, 45000.5);
  EXPECT_EQ(seen, "200 1.500000 -2.250000");
}

// Each kind, including the empty and null ones and a nested array of variants, must come back with
// the same VType. The description stays empty because every one of them converts.
TEST(RemoteCall, VariantsKeepTheirKindOnTheWire) {
  auto echo = NewEcho();
  const std::vector<Variant> cases = {
      Variant(),
      Variant::Null(),
      Variant(42),
      Variant::WideText("Слово"),
      Variant::Date(45000.25),
      Variant::Currency(15000),
      Variant(true),
      Variant::VariantArray({Variant(1), Variant::VariantArray({Variant::WideText("в")})})};
  for (const Variant& value : cases) {
    SCOPED_TRACE(VarTypeName(value.VType()));
    Variant echoed;
    std::string description;
    int32_t vtype = -1;
    ASSERT_EQ(echo->Call<&IEcho::EchoVariant>(value, echoed, description, vtype), 0);
    EXPECT_EQ(vtype, value.VType());
    EXPECT_EQ(echoed.VType(), value.VType());
    EXPECT_TRUE(description.empty());
  }
}

// Uses DII because no Variant can hold an unsigned long, so a typed stub could not send one.
TEST(RemoteCall, AnUnconvertibleAnyReachesTheImplementationRawAndGoesBackUnchanged) {
  CORBA::Object_var echo = NewEchoReference();
  CORBA::Request_var request = echo->_request("EchoVariant");
  CORBA::Any unsigned_long;  // no Variant has this type
  unsigned_long <<= CORBA::ULong(4000000000u);
  // EchoVariant's parameter is itself an any, so the prepared any is inserted into the argument's
  // any and not copied over it.
  request->add_in_arg() <<= unsigned_long;  // the parameter is an any: nest it
  // The two out placeholders fix the reply's types: an any for the echoed value and a wide string
  // for the description.
  request->add_out_arg() <<= CORBA::Any();
  request->add_out_arg() = WideAny(L"");
  request->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(SendRequest(request), "");
  CORBA::Long vtype = 0;
  request->return_value() >>= vtype;
  EXPECT_EQ(vtype, 0x0101);
  // The request's NVList holds the reply's values: item 0 is the in argument, item 1 the echoed
  // any, item 2 the description.
  CORBA::NVList_ptr arguments = request->arguments();
  const CORBA::Any* echoed = nullptr;
  ASSERT_TRUE(*arguments->item(1)->value() >>= echoed);
  CORBA::ULong back = 0;
  EXPECT_TRUE(*echoed >>= back);
  EXPECT_EQ(back, 4000000000u);
  const CORBA::WChar* text = nullptr;
  ASSERT_TRUE(*arguments->item(2)->value() >>= text);
  EXPECT_EQ(std::wstring(text), L"CORBA any of kind 5");
}

// Three in, two out and one in,out parameter are interleaved, so a shift of one place would show
// as a wrong value. "stale" checks that an out text is overwritten.
TEST(RemoteCall, InAndOutParametersKeepTheirPlaces) {
  auto echo = NewEcho();
  int32_t first_out = -1, both = 100, result = 0;
  std::string text_out = "stale";
  ASSERT_EQ(echo->Call<&IEcho::Order>(3, first_out, both, std::string("x"), text_out, 4, result),
            0);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(first_out, 30);
  EXPECT_EQ(both, 107);
  EXPECT_EQ(text_out, "x!");

  // The reply read by hand: the result, then the out and in,out values in declaration order.
  CORBA::Object_var reference = NewEchoReference();
  // DII arguments follow the declaration order with their own directions. Item 1 is therefore the
  // first out value and item 2 the in,out one, which went in as 100.
  CORBA::Request_var request = reference->_request("Order");
  request->add_in_arg() <<= CORBA::Long(3);
  request->add_out_arg() <<= CORBA::Long(0);
  request->add_inout_arg() <<= CORBA::Long(100);
  request->add_in_arg() = WideAny(L"x");
  request->add_out_arg() = WideAny(L"");
  request->add_in_arg() <<= CORBA::Long(4);
  request->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(SendRequest(request), "");
  CORBA::Long values[3] = {0, 0, 0};
  request->return_value() >>= values[0];
  *request->arguments()->item(1)->value() >>= values[1];
  *request->arguments()->item(2)->value() >>= values[2];
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(values[1], 30);
  EXPECT_EQ(values[2], 107);
}

// The implementation assigns none of its outs. Every prior value (99, "stale", Variant 5, 1.5)
// must come back zero or empty, while the result still arrives as 5.
TEST(RemoteCall, UnsetOutsGoBackEmptyOrZero) {
  auto echo = NewEcho();
  int32_t number = 99, result = 0;
  std::string text = "stale";
  Variant value(5);
  double date = 1.5;
  ASSERT_EQ(echo->Call<&IEcho::Unset>(number, text, value, date, result), 0);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(date, 0);
}

// The stub reports kStubFailure. The text out is emptied before the call and the number keeps 12,
// because no reply was read.
TEST(RemoteCall, AFailingImplementationFailsTheCallWithoutResults) {
  auto echo = NewEcho();
  std::string text = "stale";
  int32_t result = 12;
  EXPECT_EQ(echo->Call<&IEcho::Fail>(text, result), kStubFailure);
  EXPECT_EQ(text, "");    // emptied by the stub, and no reply was written
  EXPECT_EQ(result, 12);  // numbers are left until read
  CORBA::Object_var reference = NewEchoReference();
  CORBA::Request_var request = reference->_request("Fail");
  request->add_out_arg() = WideAny(L"");
  request->set_return_type(CORBA::_tc_long);
  // The same failure seen through DII arrives as the UNKNOWN system exception.
  EXPECT_EQ(SendRequest(request), "UNKNOWN");
}

// The data provider operations are answered on the echo object as well. The provider names come
// back Null, replacing the 1 they held, and a records request fails at the stub.
TEST(RemoteCall, DataProviderOperationsFindNoProvider) {
  auto echo = NewEcho();
  Variant names(1);
  ASSERT_EQ(echo->Call<&IAppServer::AS_GetProviderNames>(names), 0);
  EXPECT_TRUE(names.IsNull());
  int32_t records = 0;
  Variant params, owner_data, result;
  EXPECT_EQ(echo->Call<&IAppServer::AS_GetRecords>(std::string("Provider"), -1, records, 0,
                                                   std::string(""), params, owner_data, result),
            kStubFailure);
}

// The sizes are 20,480 and 1,048,576 octets. The pattern shifts by one every 251 octets and wraps
// modulo 256 (i = 251 gives 1758 % 256 = 222), so a moved or repeated chunk would not compare
// equal.
TEST(RemoteCall, ByteArraysOfTwentyKibAndOneMibTravelAsTheLastArgument) {
  auto echo = NewEcho();
  for (std::size_t size : {std::size_t{20} << 10, std::size_t{1} << 20}) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    Variant back;
    int32_t received = 0;
    ASSERT_EQ(echo->Call<&IEcho::Bytes>(1, back, Variant::ByteArray(bytes), received), 0);
    EXPECT_EQ(received, static_cast<int32_t>(size));
    ASSERT_TRUE(back.IsByteArray());
    EXPECT_EQ(back.Bytes(), bytes);
  }
}

// One call at a time per object (a second one is refused: tests/calls_at_once_test.cc), and
// different objects in parallel.
TEST(RemoteCall, ObjectsRunInParallel) {
  // Two separate instances. A call is refused while another runs on the same object, so
  // parallelism is only checked across objects.
  auto first = NewEcho();
  auto second = NewEcho();
  // Hold keeps the call open for 300 (as its first argument reads). It reports the most calls seen
  // at once anywhere and the most seen on this object; the argument order differs from the
  // lambda's parameter order.
  auto hold = [](EchoStub& echo, int32_t& most_here, int32_t& most_anywhere) {
    EXPECT_EQ(echo.Call<&IEcho::Hold>(300, most_anywhere, most_here), 0);
  };
  int32_t here[2] = {}, anywhere[2] = {};
  {
    std::jthread a(hold, std::ref(*first), std::ref(here[0]), std::ref(anywhere[0]));
    std::jthread b(hold, std::ref(*second), std::ref(here[1]), std::ref(anywhere[1]));
  }
  EXPECT_EQ(here[0], 1);
  EXPECT_EQ(here[1], 1);
  // Each object saw only its own call, and at least one of the two calls overlapped the other,
  // giving a maximum of 2.
  EXPECT_EQ(std::max(anywhere[0], anywhere[1]), 2);
}

// For a plain interface the implementation's result of -5 becomes Call's own return value instead
// of a failure, and the out number is the 0 the implementation wrote.
TEST(RemoteCall, PlainInterfacesAnswerTheHresultFirstAndNeverCheckIt) {
  auto plain = NewObject<PlainEchoStub>("PlainEchoFactory", "PlainEcho", kPlainEchoIid);
  std::string text;
  int32_t code = 9;
  EXPECT_EQ(plain->Call<&IPlainEcho::Status>(-5, text, code), -5);
  EXPECT_EQ(text, "status -5");
  EXPECT_EQ(code, 0);
}

// Matching ignores case, but a prefix such as "EchoTex" is refused. A name of 256 letters is
// refused too. "EchoText" followed by 300 spaces, cut at 255 characters, still keeps 247 spaces
// after the name, so it matches nothing.
TEST(Dispatch, OperationNamesAreMatchedWithoutRegardToCaseAndCutAt255) {
  CORBA::Object_var echo = NewEchoReference();
  CORBA::Long length = 0;
  EXPECT_EQ(SendEchoText(echo, "echotext", &length), "");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(SendEchoText(echo, "ECHOTEXT"), "");
  EXPECT_EQ(SendEchoText(echo, "EchoTex"), "BAD_OPERATION");
  EXPECT_EQ(SendEchoText(echo, std::string(256, 'a')), "BAD_OPERATION");
  EXPECT_EQ(SendEchoText(echo, "EchoText" + std::string(300, ' ')), "BAD_OPERATION");
  // Status belongs to IPlainEcho, so the echo object does not know it.
  EXPECT_EQ(SendEchoText(echo, "Status"), "BAD_OPERATION");  // the plain interface's
  // The last call shows the refused names left the object working.
  EXPECT_EQ(SendEchoText(echo, "EchoText"), "");
}

// Light is a property. Its setter and getter travel as two separate operations, named
// case-insensitively like any other; the bare property name is not an operation.
TEST(Dispatch, PropertyAccessorsTravelAsTwoOperations) {
  auto echo = NewEcho();
  EXPECT_EQ(echo->Call<&IEcho::Set_Light>(-1), 0);
  int32_t light = 0;
  EXPECT_EQ(echo->Call<&IEcho::Get_Light>(light), 0);
  EXPECT_EQ(light, -1);
  CORBA::Object_var reference = NewEchoReference();
  for (const char* name : {"GET_LIGHT", "get_light"}) {
    CORBA::Request_var request = reference->_request(name);
    request->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(SendRequest(request), "") << name;
  }
  CORBA::Request_var request = reference->_request("Light");
  request->set_return_type(CORBA::_tc_long);
  EXPECT_EQ(SendRequest(request), "BAD_OPERATION");
}

// Each call returns a distinct object with the IEcho repository id. An empty instance name still
// gives a working echo.
TEST(Factory, EachCreateInstanceMakesANewObject) {
  CORBA::Object_var factory = Factory("EchoFactory");
  CORBA::Object_var first = CreateInstance(factory, "Echo");
  CORBA::Object_var second = CreateInstance(factory, "Echo");
  EXPECT_FALSE(first->_is_equivalent(second));
  EXPECT_TRUE(first->_is_a("IDL:TalvexTest/IEcho:1.0"));
  CORBA::Object_var unnamed = CreateInstance(factory, "");
  EXPECT_EQ(SendEchoText(unnamed, "EchoText"), "");
}

// Unlike an object's operations, the factory's CreateInstance must match case exactly. Every
// spelling here, including a prefix, gets BAD_OPERATION.
TEST(Factory, OnlyCreateInstanceInExactlyThatCaseIsAnswered) {
  CORBA::Object_var factory = Factory("EchoFactory");
  for (const char* name : {"createinstance", "CREATEINSTANCE", "CreateInstancE", "Create"}) {
    CORBA::Request_var request = factory->_request(name);
    request->add_in_arg() <<= "Echo";
    request->set_return_type(CORBA::_tc_Object);
    EXPECT_EQ(SendRequest(request), "BAD_OPERATION") << name;
  }
}

// OrphanFactory has no skeleton for its objects. The client sees an Error, and the child writes
// the reason to the log that SetUp's callback appends to.
TEST(Factory, AnObjectWithoutSkeletonIsNotCreated) {
  CORBA::Object_var factory = Factory("OrphanFactory");
  EXPECT_THROW(CreateInstance(factory, "Lost"), Error);
  std::ifstream log(RemoteEnvironment::instance->error_log_path_);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("CORBA server skeleton not registered for object Lost"),
            std::string::npos)
      << text.str();
}

// The refusal happens in the client, before any object is asked for. FAIL runs only if no Error
// was thrown.
TEST(Factory, AnIidWithoutStubIsRefused) {
  CORBA::Object_var factory = Factory("EchoFactory");
  try {
    CreateRemoteObject(factory, "Echo", "no-such-iid");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "CORBA client stub not registered");
  }
}

// Three DII requests whose arguments do not fit the operation: none at all, a long in place of an
// any, and a text length of 0x7FFFFFF0 with no text. Each must fail without stopping the server.
TEST(Malformed, BadRequestsFailAndTheServerKeepsServing) {
  CORBA::Object_var echo = NewEchoReference();
  {
    CORBA::Request_var missing = echo->_request("EchoText");  // no arguments at all
    missing->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(SendRequest(missing), "MARSHAL");
  }
  {
    CORBA::Request_var wrong = echo->_request("Bytes");  // a long where an any belongs
    wrong->add_in_arg() <<= CORBA::Long(1);
    wrong->add_in_arg() <<= CORBA::Long(-1);
    wrong->set_return_type(CORBA::_tc_long);
    EXPECT_NE(SendRequest(wrong), "");
  }
  {
    CORBA::Request_var wrong = echo->_request("EchoText");  // a huge length for the text
    wrong->add_in_arg() <<= CORBA::Long(0x7FFFFFF0);
    wrong->set_return_type(CORBA::_tc_long);
    EXPECT_NE(SendRequest(wrong), "");
  }
  const ObjectAddress address = AddressOf(echo);
  // Each raw message gets its own connection. The write side is shut after sending, and whatever
  // arrives within 5 seconds is ignored; only the server's survival is checked below.
  auto send_raw = [&](const std::string& bytes) {
    RawConnection connection(address.host, address.port);
    connection.Send(bytes);
    connection.CloseWrite();
    connection.Receive(std::chrono::seconds(5));
  };
  // A GIOP 1.2 request that announces 1000 bytes and ends after 8 of them.
  send_raw(std::string("GIOP\x01\x02\x01\x00\xe8\x03\x00\x00", 12) + std::string(8, '\x01'));
  // Octets that do not begin a GIOP message at all.
  send_raw("this is not GIOP at all\r\n");
  // Twelve octets and nothing after them.
  send_raw(std::string("GIOP\x01\x02\x01\x00\xff\xff\xff\x7f", 12));
  // The child must still be alive, and the EchoText call below must still be answered.
  EXPECT_TRUE(RemoteEnvironment::instance->server_->Running());
  CORBA::Long length = 0;
  EXPECT_EQ(SendEchoText(echo, "EchoText", &length), "");
  EXPECT_EQ(length, 3);
}

// A request written octet by octet must get the same reply as one sent through omniORB.
TEST(Malformed, AHandMadeRequestIsAnsweredLikeAStubs) {
  CORBA::Object_var echo = NewEchoReference();
  const ObjectAddress address = AddressOf(echo);
  RawConnection connection(address.host, address.port);
  // Request id 7, which the reply must carry back.
  GiopRequest request(7, address.key, "EchoText");
  request.body().WString(u"Лес");
  connection.Send(request.Message());
  std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(5));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->request_id, 7u);
  // GIOP reply status 0 means no exception. Otherwise the exception's id is printed.
  ASSERT_EQ(reply->status, 0u) << reply->exception_id;
  // "Лес" has three characters.
  EXPECT_EQ(reply->LongAt(0), 3);

  // Sent on the same connection after the good request. It must be answered with MARSHAL (reply
  // status 2, a system exception) rather than ending the connection.
  GiopRequest truncated(8, address.key, "EchoText");
  truncated.body().ULong(1000);  // a text of 1000 octets that is not there
  connection.Send(truncated.Message());
  reply = connection.Receive(std::chrono::seconds(5));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 2u);
  EXPECT_EQ(reply->exception_id, "IDL:omg.org/CORBA/MARSHAL:1.0");
}

// A field of the server child's /proc status ("VmRSS", "VmHWM"), in KiB.
long ServerMemoryKib(const std::string& field) {
  // Reads the child's status file, so the figures are the server's and not this process's.
  std::ifstream status("/proc/" + std::to_string(RemoteEnvironment::instance->server_->pid()) +
                       "/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind at position 0 tests for a prefix. std::stol skips the blanks after the colon and stops
    // at the unit, so "VmHWM:    12345 kB" gives 12345; "Threads" has no unit and parses the same
    // way.
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  // A missing field fails the test and gives 0, which keeps the memory comparisons from passing by
  // accident.
  ADD_FAILURE() << "no " << field << " in the server's status";
  return 0;
}

// 8 << 10 KiB is 8 MiB, the growth allowed for one hostile request.
constexpr long kFewMib = 8 << 10;  // KiB
// CORBA TCKind values written into the hand-made type codes: null, long, octet and any.
constexpr uint32_t kNullKind = 0;
constexpr uint32_t kLongKind = 3;
constexpr uint32_t kOctetKind = 10;
constexpr uint32_t kAnyKind = 11;

// A request body for one in-argument written by `write`, after the argument's alignment.
struct HostileRequest {
  // Labels the case in the trace.
  const char* what;
  std::string operation;
  std::function<void(CdrWriter&)> write;
  // When set, the request goes to the factory's object key instead of the echo's. The connection
  // is opened to the echo's host and port in either case.
  bool to_factory = false;
};

std::string MessageOf(const HostileRequest& c, const ObjectAddress& echo,
                      const ObjectAddress& factory, std::optional<uint32_t> announced) {
  // Every hostile request uses request id 1. The body is aligned to 4 before the argument, as the
  // operation's first parameter expects.
  GiopRequest request(1, c.to_factory ? factory.key : echo.key, c.operation);
  request.body().Align(4);
  c.write(request.body());
  // With `announced` set, the header claims that size in place of the real one;
  // AnnouncedButUnsentBytesTakeNoMemory sends 16 KiB under a 100 MiB claim.
  return request.Message(announced);
}

// omniORB parsed an any's type code before any check of ours: 20,000 nested sequences took
// gigabytes and seconds, a malformed value type code crashed the server.
TEST(Malformed, HostileTypeCodesAndLengthsAreRefusedQuicklyWithoutMemory) {
  CORBA::Object_var echo = NewEchoReference();
  CORBA::Object_var factory = Factory("EchoFactory");
  const ObjectAddress echo_address = AddressOf(echo);
  const ObjectAddress factory_address = AddressOf(factory);
  // Built once and reused, alone and inside an array of variants.
  const std::string value_type = MalformedValueType();
  const std::vector<HostileRequest> cases = {
      {"20,000 nested sequences", "EchoVariant",
       [](CdrWriter& w) {
         w.Raw(NestedSequences(20000));
         w.ULong(0);
       }},
      {"a malformed value type code", "EchoVariant", [&](CdrWriter& w) { w.Raw(value_type); }},
      {"a value type code inside an array of variants", "EchoVariant",
       [&](CdrWriter& w) {
         // An array of variants with one element whose type code is the malformed value type. The
         // check must reach type codes nested inside elements too.
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         w.ULong(1);
         w.Raw(value_type);
       }},
      {"an encapsulation of 2^32-1 octets", "EchoVariant",
       [](CdrWriter& w) {
         // The encapsulation claims 0xFFFFFFFF octets, far more than the message holds.
         w.Raw(Encapsulated(21, NameOf("IDL:A:1.0"), ByteOrder::kLittle, ByteOrder::kLittle,
                            0xFFFFFFFF));
       }},
      {"an array of 2^32-1 octets", "EchoVariant",
       [](CdrWriter& w) { w.Raw(ArrayType(KindOnly(kOctetKind), 0xFFFFFFFF)); }},
      {"a byte array of 2^32-1 octets", "EchoVariant",
       [](CdrWriter& w) {
         // The byte array's length claims 2^32-1 octets, and none follow.
         w.Raw(SequenceType(KindOnly(kOctetKind)));
         w.ULong(0xFFFFFFFF);
       }},
      {"a sequence of 2^32-1 longs", "EchoVariant",
       [](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(5)));
         w.ULong(0xFFFFFFFF);
       }},
      {"a wide text of 2^32-1 octets", "EchoText", [](CdrWriter& w) { w.ULong(0xFFFFFFFF); }},
      {"an instance name of 2^32-1 octets", "CreateInstance",
       [](CdrWriter& w) { w.ULong(0xFFFFFFFF); }, true},
  };
  // Each case runs on a fresh connection. The ASSERT at the end stops the loop if the child has
  // died, since later cases could not tell anything.
  for (const HostileRequest& c : cases) {
    SCOPED_TRACE(c.what);
    // The peak (VmHWM) rather than the current size, so memory taken and freed again before the
    // reply still counts.
    const long peak_before = ServerMemoryKib("VmHWM");
    RawConnection connection(echo_address.host, echo_address.port);
    connection.Send(MessageOf(c, echo_address, factory_address, std::nullopt));
    // Refused before its announced length arrives: a server that waited for it would answer
    // nothing before its call time-out (60 s), and the memory below shows nothing was taken.
    std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(10));
    // A refusal must be a MARSHAL system exception (reply status 2).
    if (reply) {
      EXPECT_EQ(reply->status, 2u);
      EXPECT_EQ(reply->exception_id, "IDL:omg.org/CORBA/MARSHAL:1.0");
    } else {
      ADD_FAILURE() << "no reply";
    }
    EXPECT_LT(ServerMemoryKib("VmHWM") - peak_before, kFewMib);
    ASSERT_TRUE(RemoteEnvironment::instance->server_->Running());
  }
  // After every hostile case the echo object must still answer normally.
  CORBA::Long length = 0;
  EXPECT_EQ(SendEchoText(echo, "EchoText", &length), "");
  EXPECT_EQ(length, 3);
}

// A 16 KiB request whose header announces 100 MiB: the lengths inside it fit the announced
// size, but their bytes never come. Memory must follow the bytes that did.
TEST(Malformed, AnnouncedButUnsentBytesTakeNoMemory) {
  CORBA::Object_var echo = NewEchoReference();
  CORBA::Object_var factory = Factory("EchoFactory");
  const ObjectAddress echo_address = AddressOf(echo);
  const ObjectAddress factory_address = AddressOf(factory);
  // 100 << 20 = 104,857,600 octets are claimed in the header, and 16 << 10 = 16,384 are sent.
  constexpr uint32_t kAnnounced = 100u << 20;
  const std::string sent(16 << 10, 'x');
  const auto text = [&](CdrWriter& w) {
    // The text's length, 1 KiB under the announced size, fits in the message. Only the 16 KiB
    // below ever follow it.
    w.ULong(kAnnounced - 1024);
    w.Raw(sent);
  };
  const std::vector<HostileRequest> cases = {
      {"a byte array", "EchoVariant",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kOctetKind)));
         text(w);
       }},
      {"an array of variants within its cap", "CountElements",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         // The array claims kRowsCap elements but only 500 are sent, each a long's kind and value.
         // The length is within the cap, so only the missing bytes are tested.
         w.ULong(kRowsCap);
         for (int i = 0; i < 500; ++i) {
           w.Raw(KindOnly(kLongKind));
           w.Long(i);
         }
       }},
      {"a sequence of longs (a raw value)", "EchoVariant",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(5)));
         // 104,857,600 / 4 - 1024 = 26,213,376 longs are claimed, about 100 MiB; again only 16 KiB
         // follow.
         w.ULong(kAnnounced / 4 - 1024);
         w.Raw(sent);
       }},
      {"a string inside an any", "EchoVariant",
       [&](CdrWriter& w) {
         w.Raw(TextType(18, 0));
         text(w);
       }},
      {"a wide text", "EchoText", text},
      {"an instance name", "CreateInstance", text, true},
  };
  for (const HostileRequest& c : cases) {
    SCOPED_TRACE(c.what);
    // The current resident size rather than the peak, because the request is still pending while
    // it is measured.
    const long before = ServerMemoryKib("VmRSS");
    {
      RawConnection connection(echo_address.host, echo_address.port);
      connection.Send(MessageOf(c, echo_address, factory_address, kAnnounced));
      // Gives the server time to read the octets that did arrive before its memory is measured.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_LT(ServerMemoryKib("VmRSS") - before, kFewMib);
      // No reply within 1 ms shows the server is still waiting for the announced octets rather
      // than having refused the request.
      EXPECT_FALSE(connection.Receive(std::chrono::milliseconds(1)));  // still waiting
    }
    ASSERT_TRUE(RemoteEnvironment::instance->server_->Running());
  }
  CORBA::Long length = 0;
  EXPECT_EQ(SendEchoText(echo, "EchoText", &length), "");
  EXPECT_EQ(length, 3);
}

// A DII request of CountElements (or of EchoVariant, whose table declares no cap) with `value`;
// answers the failure's name, or "" and the count.
std::string SendElements(const char* operation, const Variant& value, CORBA::Long* count) {
  // A new echo object per call. The value goes in as an any nested in the argument's any, as
  // EchoVariant and CountElements take it.
  CORBA::Object_var echo = NewEchoReference();
  CORBA::Request_var request = echo->_request(operation);
  CORBA::Any any;
  VariantToAny(value, any);
  request->add_in_arg() <<= any;
  // Only EchoVariant has outs: the echoed any and the description. CountElements takes the value
  // alone.
  if (std::string(operation) == "EchoVariant") {
    request->add_out_arg() <<= CORBA::Any();
    request->add_out_arg() = WideAny(L"");
  }
  request->set_return_type(CORBA::_tc_long);
  std::string failure = SendRequest(request);
  // The count is read only on success, so a failed case leaves the caller's -1.
  if (failure.empty()) request->return_value() >>= *count;
  return failure;
}

// count empty values in one array of variants.
Variant Empties(std::size_t count) { return Variant::VariantArray(std::vector<Variant>(count)); }

// Rows of `width` empty values each.
Variant RowsOf(std::size_t rows, std::size_t width) {
  // Each row is a copy of one array of `width` empties, so a row counts as 1 element plus its
  // width.
  return Variant::VariantArray(std::vector<Variant>(rows, Empties(width)));
}

// A variant holds at most its parameter's cap of elements of arrays of variants, nested ones
// included; a byte array is one element.
TEST(Caps, VariantsAreReadUpToTheirCapAndRefusedPastIt) {
  struct Case {
    const char* what;
    const char* operation;
    Variant value;
    const char* failure;
  };
  // Counting every array element: 100 rows of 9 give 100 + 900 = 1000, reaching the cap. The outer
  // pair around 99 rows of 9 and one row of 9 gives 2 + 99 + 891 + 9 = 1001, one past it.
  const std::vector<Case> cases = {
      {"exactly the cap", "CountElements", Empties(kRowsCap), ""},
      {"one past the cap", "CountElements", Empties(kRowsCap + 1), "MARSHAL"},
      {"rows that reach the cap with their values", "CountElements", RowsOf(100, 9), ""},
      {"rows one value past it", "CountElements",
       Variant::VariantArray({RowsOf(99, 9), Empties(9)}), "MARSHAL"},
      {"byte arrays of 4 KiB as its elements", "CountElements",
       Variant::VariantArray(
           std::vector<Variant>(kRowsCap, Variant::ByteArray(std::vector<uint8_t>(4096)))),
       ""},
      {"the default cap, reached", "EchoVariant", Empties(kDefaultVariantCap), ""},
      {"the default cap, passed", "EchoVariant", RowsOf(13, 4), "MARSHAL"},
  };
  // A byte array counts as one element however long it is, so kRowsCap arrays of 4 KiB reach the
  // cap and no more. EchoVariant uses the default cap: 13 rows of 4 give 13 + 52 = 65 elements,
  // past it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CORBA::Long count = -1;
    EXPECT_EQ(SendElements(c.operation, c.value, &count), c.failure);
    // CountElements reports the elements it counted, so every accepted case must report kRowsCap.
    // EchoVariant's reply has no such count and is not checked.
    if (std::string(c.failure).empty() && std::string(c.operation) == "CountElements") {
      EXPECT_EQ(count, static_cast<CORBA::Long>(kRowsCap));
    }
  }
}

// Before any login, one request of 120 MB carrying 30 million empty anys was decoded whole
// before it was refused, 2.9 GB at the server's peak. Now an array is counted against the cap
// as soon as its length is read, before any element is made: a request carrying a million
// empty values (4 MB) is refused and the server's peak memory does not grow by their cost
// (about 100 bytes each once decoded).
TEST(Caps, AMillionElementsAreRefusedAtTheCapWithoutTakingTheirMemory) {
  constexpr uint32_t kMillion = 1000000;
  CORBA::Object_var echo = NewEchoReference();
  const ObjectAddress address = AddressOf(echo);
  // Writes the length, then that many null kinds of 4 octets each: a million of them makes a body
  // of about 4 MB.
  const auto empties = [](CdrWriter& w, uint32_t count) {
    w.ULong(count);
    for (uint32_t i = 0; i < count; ++i) w.Raw(KindOnly(kNullKind));
  };
  const std::vector<HostileRequest> cases = {
      {"a million empty values", "CountElements",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         empties(w, kMillion);
       }},
      {"a million in a nested array past the others", "CountElements",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         // The outer array of 2 and the first inner array of kRowsCap - 3 already count kRowsCap -
         // 1. The second inner array's length of a million therefore passes the cap as soon as it
         // is read.
         w.ULong(2);
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         empties(w, kRowsCap - 3);
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         empties(w, kMillion);
       }},
      {"a million under the default cap", "EchoVariant",
       [&](CdrWriter& w) {
         w.Raw(SequenceType(KindOnly(kAnyKind)));
         empties(w, kMillion);
       }},
  };
  // Each case must be refused with MARSHAL, and the server's peak must not grow by the decoded
  // elements' cost.
  for (const HostileRequest& c : cases) {
    SCOPED_TRACE(c.what);
    const long peak_before = ServerMemoryKib("VmHWM");
    RawConnection connection(address.host, address.port);
    connection.Send(MessageOf(c, address, address, std::nullopt));
    std::optional<GiopReply> reply = connection.Receive(std::chrono::seconds(10));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 2u);
    EXPECT_EQ(reply->exception_id, "IDL:omg.org/CORBA/MARSHAL:1.0");
    EXPECT_LT(ServerMemoryKib("VmHWM") - peak_before, kFewMib);
  }
  // A small array is still counted right afterwards: three empties give 3.
  CORBA::Long count = 0;
  EXPECT_EQ(SendElements("CountElements", Empties(3), &count), "");
  EXPECT_EQ(count, 3);
}

// A thread per connection made the machine do little but switch threads past a few hundred
// mostly idle clients: beyond a few dozen connections, a pool serves them.
TEST(Threads, ManyIdleConnectionsShareAPoolOfThreads) {
  // Each of the 300 connections sends one EchoText and waits for its reply before the next opens.
  // The connections then stay open and idle until the test ends.
  constexpr int kConnections = 300;
  CORBA::Object_var echo = NewEchoReference();
  const ObjectAddress address = AddressOf(echo);
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kConnections; ++i) {
    auto connection = std::make_unique<RawConnection>(address.host, address.port);
    GiopRequest request(1, address.key, "EchoText");
    request.body().WString(u"Лес");
    connection->Send(request.Message());
    std::optional<GiopReply> reply = connection->Receive(std::chrono::seconds(10));
    ASSERT_TRUE(reply) << i;
    ASSERT_EQ(reply->LongAt(0), 3);
    connections.push_back(std::move(connection));
  }
  // The child's thread count ("Threads" in its status) must stay under 150, half the open
  // connections.
  EXPECT_LT(ServerMemoryKib("Threads"), kConnections / 2);
}

}  // namespace
}  // namespace talvex::orb::testing
