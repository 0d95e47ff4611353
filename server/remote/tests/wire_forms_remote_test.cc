// IDocuments, IReportXls and IVocsManager over IIOP: their stubs and hand-made requests against
// test objects in a child process, for the wire forms whose order and types matter (in,out
// values, outs before ins, octets, the Light accessors, the plain interface's HRESULT first,
// the caps of variants).
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/orb/any_variant.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/send_request.h"
#include "platform/orb/testing/server_process.h"
#include "server/remote/documents_interface.h"
#include "server/remote/registration.h"
#include "server/remote/report_xls_interface.h"
#include "server/remote/stubs.h"
#include "server/remote/variant_caps.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::remote {
namespace {

// Answers what it received; everything else, the Light accessors included, stays unbuilt.
class TestDocuments final : public IDocuments {
 public:
  // after_date is in,out: the list keeps the date as it arrived, tagged as a date, and the date
  // goes back one day later (45000.5 to 45001.5, or 10.25 to 11.25 by hand). The result is always
  // 7.
  int32_t GetInbound(double& after_date, Variant& list) override {
    list = Variant::VariantArray({Variant::Date(after_date)});
    after_date += 1;
    return 7;
  }
  // data is an out declared before the in USERCODE. The result doubles the code, so 21 gives 42
  // and 5 gives 10.
  int32_t GetHistory(Variant& data, int32_t USERCODE) override {
    data = Variant(USERCODE);
    return USERCODE * 2;
  }
  // Returns the move flag itself, so an octet of 200, above the signed char range, must arrive
  // unchanged. copyeventid is eventid + folderid, 30 + 4 = 34.
  int32_t DocCopy(int32_t eventid, int32_t folderid, uint8_t move, int32_t& copyeventid) override {
    copyeventid = eventid + folderid;
    return move;
  }
  // With eventid 2 and 'Y' the result is 2000 plus the character's code; the unsigned char cast
  // keeps high codes positive.
  int32_t UpdateSettled(int32_t eventid, char settled) override {
    return eventid * 1000 + static_cast<unsigned char>(settled);
  }
  void DisconnectUser() override {}
};

class TestReportXls final : public IReportXls {
 public:
  // A negative HRESULT is an ordinary answer of the plain interface.
  int32_t SetConfig(int32_t code, char delimiter) override { return -code * 1000 - delimiter; }
  // list echoes crit, listName carries BSQL as wide text, and RCode is -202, so the test can tell
  // the retval slot from the other outs. The HRESULT is 3.
  int32_t GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                      const Variant& crit, int32_t& RCode) override {
    list = crit;
    listName = Variant::WideText(BSQL);
    RCode = -202;
    return 3;
  }
  int32_t DisconnectUser() override { return 0; }
};

// Only InsertVoc is implemented, so GetVocList, which is left out, shows how an unbuilt operation
// fails.
class TestVocsManager final : public IVocsManager {
 public:
  int32_t InsertVoc(const std::string& name, const std::string& descr, int32_t access,
                    int32_t& vocab_id) override {
    // The sizes are in bytes: "ab" is 2 and the seven Cyrillic letters of "словарь" are 14 UTF-8
    // bytes, so access 100 gives 116 only if both texts arrived whole.
    vocab_id = access + static_cast<int32_t>(name.size() + descr.size());
    return 0;
  }
  void DisconnectUser() override {}
};

class WireEnvironment : public ::testing::Environment {
 public:
  // The server's callback registers three factories, one per test object. Each is reached through
  // the IOR the server publishes under the factory's name.
  void SetUp() override {
    RegisterInterfaces();
    server_ = std::make_unique<orb::testing::ServerProcess>([](orb::Broker&) {
      orb::RegisterFactory({"DocumentsFactory", "Documents",
                            "IDL:TalvexServer/DocumentsFactory:1.0", kDocumentsIid,
                            [] { return std::make_unique<TestDocuments>(); }});
      orb::RegisterFactory({"ReportXlsFactory", "ReportXls",
                            "IDL:TalvexServer/ReportXlsFactory:1.0", kReportXlsIid,
                            [] { return std::make_unique<TestReportXls>(); }});
      orb::RegisterFactory({"VocsManagerFactory", "VocsManager",
                            "IDL:TalvexServer/VocsManagerFactory:1.0", kVocsManagerIid,
                            [] { return std::make_unique<TestVocsManager>(); }});
    });
    client_ = std::make_unique<orb::Broker>(args_.argc, args_.argv);
  }
  void TearDown() override {
    // The client broker is released before the server process.
    client_.reset();
    server_.reset();
  }

  static WireEnvironment* instance;
  orb::testing::LoopbackArgs args_;
  std::unique_ptr<orb::testing::ServerProcess> server_;
  std::unique_ptr<orb::Broker> client_;
};
WireEnvironment* WireEnvironment::instance =
    static_cast<WireEnvironment*>(::testing::AddGlobalTestEnvironment(new WireEnvironment));

// Resolves the named factory's IOR and asks it for the named instance. The caller takes the
// returned reference into an Object_var.
CORBA::Object_ptr NewReference(const char* factory_name, const char* instance) {
  WireEnvironment& env = *WireEnvironment::instance;
  CORBA::Object_var factory =
      env.client_->orb()->string_to_object(env.server_->Ior(factory_name).c_str());
  return orb::CreateInstance(factory, instance);
}

// The registry picks the stub by iid, and dynamic_cast gives null when that stub is not an S,
// which the tests check with ASSERT_NE.
template <class S>
std::unique_ptr<S> NewStub(const char* factory_name, const char* instance, const char* iid) {
  CORBA::Object_var reference = NewReference(factory_name, instance);
  std::unique_ptr<orb::Stub> stub = orb::CreateStub(iid, reference);
  return std::unique_ptr<S>(dynamic_cast<S*>(stub.release()));
}

CORBA::Long LongOut(CORBA::Request_ptr request, CORBA::ULong index) {
  CORBA::Long value = -1;
  *request->arguments()->item(index)->value() >>= value;
  return value;
}

// Gives -1 when the reply's result is not a long.
CORBA::Long Returned(CORBA::Request_ptr request) {
  CORBA::Long value = -1;
  request->return_value() >>= value;
  return value;
}

TEST(DocumentsWire, InOutDatesAndOutsBeforeInsTravelInTheirPlaces) {
  auto documents = NewStub<TDocumentsStub>("DocumentsFactory", "Documents", kDocumentsIid);
  ASSERT_NE(documents, nullptr);
  double after_date = 45000.5;
  Variant list;
  int32_t result = 0;
  ASSERT_EQ(documents->Call<&IDocuments::GetInbound>(after_date, list, result), 0);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(after_date, 45001.5);
  ASSERT_EQ(list.Elements().size(), 1u);
  EXPECT_EQ(list.Elements()[0].ToDate(), 45000.5);

  Variant data;
  ASSERT_EQ(documents->Call<&IDocuments::GetHistory>(data, 21, result), 0);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(data.ToInt32(), 21);

  // By hand: GetInbound reads one double and answers result, after_date, list; GetHistory's
  // request holds only USERCODE.
  CORBA::Object_var reference = NewReference("DocumentsFactory", "Documents");
  // Slot 0 is after_date as an in,out double and slot 1 is the out list. After the reply, slot 0
  // holds the new date.
  CORBA::Request_var inbound = reference->_request("GetInbound");
  inbound->add_inout_arg() <<= CORBA::Double(10.25);
  inbound->add_out_arg() <<= CORBA::Any();
  inbound->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(inbound), "");
  EXPECT_EQ(Returned(inbound), 7);
  CORBA::Double date = 0;
  *inbound->arguments()->item(0)->value() >>= date;
  EXPECT_EQ(date, 11.25);

  CORBA::Request_var history = reference->_request("GetHistory");
  // The out comes before the in, as declared, so the server reads USERCODE from the second slot.
  history->add_out_arg() <<= CORBA::Any();
  history->add_in_arg() <<= CORBA::Long(5);
  history->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(history), "");
  EXPECT_EQ(Returned(history), 10);
}

TEST(DocumentsWire, FlagsTravelAsOctetsAndSettledAsAChar) {
  CORBA::Object_var reference = NewReference("DocumentsFactory", "Documents");
  // Slots: 0 eventid, 1 folderid, 2 move as an octet, 3 the out copyeventid.
  CORBA::Request_var copy = reference->_request("DocCopy");
  copy->add_in_arg() <<= CORBA::Long(30);
  copy->add_in_arg() <<= CORBA::Long(4);
  copy->add_in_arg() <<= CORBA::Any::from_octet(200);
  copy->add_out_arg() <<= CORBA::Long(0);
  copy->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(copy), "");
  EXPECT_EQ(Returned(copy), 200);
  EXPECT_EQ(LongOut(copy, 3), 34);

  CORBA::Request_var settled = reference->_request("UpdateSettled");
  settled->add_in_arg() <<= CORBA::Long(2);
  settled->add_in_arg() <<= CORBA::Any::from_char('Y');
  settled->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(settled), "");
  EXPECT_EQ(Returned(settled), 2000 + 'Y');
}

TEST(DocumentsWire, LightTravelsOnlyThroughItsAccessors) {
  CORBA::Object_var reference = NewReference("DocumentsFactory", "Documents");
  // The accessors are found in any letter case (and are not built yet); the bare property name
  // and other interfaces' names reach no handler.
  for (const char* name : {"Get_Light", "GET_LIGHT", "get_light"}) {
    CORBA::Request_var r = reference->_request(name);
    r->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(orb::testing::SendRequest(r), "NO_IMPLEMENT") << name;
  }
  CORBA::Request_var set = reference->_request("Set_Light");
  set->add_in_arg() <<= CORBA::Long(1);
  EXPECT_EQ(orb::testing::SendRequest(set), "NO_IMPLEMENT");
  // The bare property name and names of other interfaces raise BAD_OPERATION: no table entry
  // matches them.
  for (const char* name : {"Light", "GetVocList", "Commit"}) {
    CORBA::Request_var r = reference->_request(name);
    r->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(orb::testing::SendRequest(r), "BAD_OPERATION") << name;
  }
  CORBA::Request_var disconnect = reference->_request("DisconnectUser");
  EXPECT_EQ(orb::testing::SendRequest(disconnect), "");
}

TEST(ReportXlsWire, TheHresultComesFirstAndTheRetvalLast) {
  auto report = NewStub<TReportXlsStub>("ReportXlsFactory", "ReportXls", kReportXlsIid);
  ASSERT_NE(report, nullptr);
  // A negative HRESULT is an ordinary result, not a stub failure: 7 and ';' give -7000 minus the
  // code of ';'.
  EXPECT_EQ(report->Call<&IReportXls::SetConfig>(7, ';'), -7000 - ';');
  Variant list, names;
  int32_t rcode = 0;
  EXPECT_EQ(report->Call<&IReportXls::GetRepBySql>(std::string("select 1"), list, names, Variant(9),
                                                   rcode),
            3);
  EXPECT_EQ(list.ToInt32(), 9);
  EXPECT_EQ(names.ToString(), "select 1");
  EXPECT_EQ(rcode, -202);
  EXPECT_EQ(report->Call<&IReportXls::DisconnectUser>(), 0);

  // By hand: the reply's first long is the HRESULT, then list, listName and RCode.
  CORBA::Object_var reference = NewReference("ReportXlsFactory", "ReportXls");
  // Slots: 0 BSQL, 1 list, 2 listName, 3 crit (an in after two outs), 4 RCode, the retval, sent as
  // the last out.
  CORBA::Request_var r = reference->_request("GetRepBySql");
  r->add_in_arg() <<= L"q";
  r->add_out_arg() <<= CORBA::Any();
  r->add_out_arg() <<= CORBA::Any();
  CORBA::Any crit;
  orb::VariantToAny(Variant(4), crit);
  r->add_in_arg() <<= crit;
  r->add_out_arg() <<= CORBA::Long(0);
  r->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(r), "");
  EXPECT_EQ(Returned(r), 3);
  EXPECT_EQ(LongOut(r, 4), -202);

  // An operation without outs answers its HRESULT alone; the interface has no keep-alive,
  // no property and no data-provider part.
  CORBA::Request_var disconnect = reference->_request("DisconnectUser");
  disconnect->set_return_type(CORBA::_tc_long);
  ASSERT_EQ(orb::testing::SendRequest(disconnect), "");
  EXPECT_EQ(Returned(disconnect), 0);
  for (const char* name : {"UserNotification", "Get_Light", "AS_GetProviderNames"}) {
    CORBA::Request_var unknown = reference->_request(name);
    unknown->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(orb::testing::SendRequest(unknown), "BAD_OPERATION") << name;
  }
  // CreateReport is in the table, but TestReportXls does not implement it.
  CORBA::Request_var unbuilt = reference->_request("CreateReport");
  unbuilt->set_return_type(CORBA::_tc_long);
  EXPECT_EQ(orb::testing::SendRequest(unbuilt), "NO_IMPLEMENT");
}

TEST(VocsManagerWire, InsertVocReadsItsInsAndAnswersErrThenTheId) {
  auto vocs = NewStub<TVocsManagerStub>("VocsManagerFactory", "VocsManager", kVocsManagerIid);
  ASSERT_NE(vocs, nullptr);
  int32_t vocab_id = 0, err = -1;
  ASSERT_EQ(vocs->Call<&IVocsManager::InsertVoc>(std::string("ab"), std::string("словарь"), 100,
                                                 vocab_id, err),
            0);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(vocab_id, 100 + 2 + 14);  // UTF-8 bytes: the text arrived whole
  EXPECT_EQ(vocs->Call<&IVocsManager::DisconnectUser>(), 0);
  Variant list;
  // TestVocsManager does not override GetVocList, so the stub reports kStubFailure.
  EXPECT_EQ(vocs->Call<&IVocsManager::GetVocList>(list, err), orb::kStubFailure);

  CORBA::Object_var reference = NewReference("VocsManagerFactory", "VocsManager");
  for (const char* name : {"Get_Light", "UnregisterUser"}) {
    CORBA::Request_var r = reference->_request(name);
    r->set_return_type(CORBA::_tc_long);
    EXPECT_EQ(orb::testing::SendRequest(r), "BAD_OPERATION") << name;
  }
  // The lowercase name reaches GetVocList, so the answer is NO_IMPLEMENT, not BAD_OPERATION.
  CORBA::Request_var lower = reference->_request("getvoclist");
  lower->add_out_arg() <<= CORBA::Any();
  lower->set_return_type(CORBA::_tc_long);
  EXPECT_EQ(orb::testing::SendRequest(lower), "NO_IMPLEMENT");
}

// The caps that the tables declare hold on the wire: a value at its cap is read and reaches the
// object (or its missing implementation), one element more fails the call before it runs.
TEST(CapsWire, DeclaredCapsAdmitTheirCountAndNotOneMore) {
  struct Case {
    const char* what;
    const char* factory;
    const char* instance;
    const char* operation;
    uint32_t cap;
    const char* at_cap;  // how the call ends with a value at the cap
    std::function<void(CORBA::Request_ptr, const CORBA::Any&)> arguments;
  };
  // Each case fills the request in its declared slot order around the variant under test. at_cap
  // is "" for GetRepBySql, which TestReportXls implements; NO_IMPLEMENT for DocSend, which
  // TestDocuments leaves out; and UNKNOWN for the inherited AS_DataRequest.
  const Case cases[] = {
      {"recipients of DocSend (a list)", "DocumentsFactory", "Documents", "DocSend", caps::kList,
       "NO_IMPLEMENT",
       [](CORBA::Request_ptr r, const CORBA::Any& info) {
         r->add_in_arg() <<= CORBA::Long(1);
         r->add_in_arg() <<= info;
         r->add_in_arg() <<= CORBA::Any::from_octet(0);
         r->add_in_arg() <<= CORBA::Any::from_octet(0);
         r->add_out_arg() <<= CORBA::Long(0);
         r->set_return_type(CORBA::_tc_long);
       }},
      {"criteria of GetRepBySql (a packed table)", "ReportXlsFactory", "ReportXls", "GetRepBySql",
       caps::kPackedTable, "",
       [](CORBA::Request_ptr r, const CORBA::Any& crit) {
         r->add_in_arg() <<= L"q";
         r->add_out_arg() <<= CORBA::Any();
         r->add_out_arg() <<= CORBA::Any();
         r->add_in_arg() <<= crit;
         r->add_out_arg() <<= CORBA::Long(0);
         r->set_return_type(CORBA::_tc_long);
       }},
      {"data of the inherited AS_DataRequest", "DocumentsFactory", "Documents", "AS_DataRequest",
       orb::kFewElements, "UNKNOWN",
       [](CORBA::Request_ptr r, const CORBA::Any& data) {
         r->add_in_arg() <<= L"provider";
         r->add_in_arg() <<= data;
         r->set_return_type(CORBA::_tc_any);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CORBA::Object_var reference = NewReference(c.factory, c.instance);
    // The value is sent once at the cap and once with one element more. The second must fail with
    // MARSHAL while the request is read, before any handler runs.
    for (const uint32_t count : {c.cap, c.cap + 1}) {
      CORBA::Any value;
      // An array of count default-constructed Variants, so only the element count differs between
      // the two requests.
      orb::VariantToAny(Variant::VariantArray(std::vector<Variant>(count)), value);
      CORBA::Request_var r = reference->_request(c.operation);
      c.arguments(r, value);
      EXPECT_EQ(orb::testing::SendRequest(r), count == c.cap ? c.at_cap : "MARSHAL") << count;
    }
  }
}

}  // namespace
}  // namespace talvex::remote
