// The generic SQL provider over IIOP, through the kernel, equipment and resources objects of
// the kernel's test server, as a client calls it: every operation word, the error record,
// "UPDATES" and its savepoint, the sessions a call runs on, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/tables/dataset_packet.h"
#include "server/core/tables/mem_table.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/provider/tests/provider_request.h"
#include "server/remote/stubs.h"

namespace talvex::provider {
namespace {

using kernel::testing::KernelServer;
using kernel::testing::LogIn;
using testing::Cell;
using testing::Float;
using testing::Int;
using testing::Null;
using testing::Request;
using testing::Table;
using testing::Text;

constexpr int32_t kAdminContact = 1002;

enum class Via { kKernel, kEquipment, kResources };
constexpr Via kAllObjects[] = {Via::kKernel, Via::kEquipment, Via::kResources};
const char* NameOf(Via via) {
  switch (via) {
    case Via::kKernel: return "kernel";
    case Via::kEquipment: return "equipment";
    case Via::kResources: return "resources";
  }
  return "?";
}

struct Reply {
  int32_t call = -1;  // 0 when the call went through
  int32_t rcode = 1;
  Variant out;
  Variant out1;
};

template <class StubT>
std::unique_ptr<StubT> NewStub(KernelServer& server, const char* instance, const char* iid) {
  std::unique_ptr<orb::Stub> stub = server.NewObject(instance, iid);
  return std::unique_ptr<StubT>(dynamic_cast<StubT*>(stub.release()));
}

class ProviderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunDb("create table provider_items (id integer primary key, name varchar(50), "
          "price numeric(10,2), made date)");
    RunDb("create table provider_tags (id integer, tag varchar(20))");
  }

  void SetUp() override {
    server_.WriteSettings();
    NewClient();
  }
  void TearDown() override { kernel_->Call<&remote::IKernel::DisconnectUser>(); }

  // The three rows of provider_items, and a client that logged in anew with its kernel,
  // equipment and resources objects.
  void NewClient() {
    if (kernel_ != nullptr) kernel_->Call<&remote::IKernel::DisconnectUser>();
    RunDb("delete from provider_items");
    RunDb("insert into provider_items values (1, 'one', 1.5, date '2024-01-02'), "
          "(2, 'two', null, null), (3, 'three', 3, date '2024-03-04')");
    kernel_ = server_.NewKernel();
    const kernel::testing::Registration client = LogIn(*kernel_, "admin", kernel::testing::kAdminPassword);
    ASSERT_EQ(client.result, 0);
    usernum_ = client.usernum;
    equipment_ = NewStub<remote::TEquipmentStub>(server_, "Equipment", remote::kEquipmentIid);
    resources_ = NewStub<remote::TResourcesStub>(server_, "Resources", remote::kResourcesIid);
    int32_t result = 1;
    equipment_->Call<&remote::IEquipment::RegisterUser>(usernum_, kAdminContact, 0, result);
    ASSERT_EQ(result, 0);
    resources_->Call<&remote::IResources::RegisterUser>(usernum_, kAdminContact, 0, result);
    ASSERT_EQ(result, 0);
  }

  // A statement of the test process, committed; the first cell of its first row as text.
  static std::string RunDb(const std::string& sql) { return KernelServer::Get().Run(sql); }
  // The committed rows, as "1:one,2:two".
  static std::string Committed() {
    return RunDb("select coalesce(string_agg(id || ':' || coalesce(name, '-'), ',' order by id), '') "
                 "from provider_items");
  }
  // A data set packet of the rows that `sql` reads in the test process.
  static Variant Packet(const std::string& sql) {
    db::Query q(&KernelServer::Get().Db());
    q.SetSQL(sql);
    Variant packet;
    core::DataSetToVariant(q, packet);
    return packet;
  }

  Reply Call(Via via, const Variant& in, const Variant& in1 = Variant(), int32_t num_session = -1) {
    Reply r;
    switch (via) {
      case Via::kKernel:
        r.call = kernel_->Call<&remote::IKernel::Provider_Generic>(in, r.out, in1, r.out1,
                                                                    num_session, r.rcode);
        break;
      case Via::kEquipment:
        r.call = equipment_->Call<&remote::IEquipment::Provider_Generic>(in, r.out, in1, r.out1,
                                                                          num_session, r.rcode);
        break;
      case Via::kResources:
        r.call = resources_->Call<&remote::IResources::Provider_Generic>(in, r.out, in1, r.out1,
                                                                          r.rcode);
        break;
    }
    return r;
  }
  // The rows the client's own session sees, as Committed() shows them.
  std::string Seen(Via via, int32_t num_session = -1) {
    const Reply r = Call(via,
                         Request("SELECTAR",
                                 "select id || ':' || coalesce(name, '-') from provider_items "
                                 "order by id"),
                         Variant(), num_session);
    std::string rows;
    const core::TAnyArray table = Table(r.out, true);
    for (int32_t i = 0; i < table.Count(); ++i) {
      rows += (i ? "," : "") + table.GetValue(i, 0).ToString();
    }
    return rows;
  }
  std::vector<std::string> Protocol() {
    return kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), usernum_));
  }

  KernelServer& server_ = KernelServer::Get();
  std::unique_ptr<remote::TKernelStub> kernel_;
  std::unique_ptr<remote::TEquipmentStub> equipment_;
  std::unique_ptr<remote::TResourcesStub> resources_;
  int32_t usernum_ = -1;
};

bool IsEmpty(const Variant& v) { return v.IsEmpty(); }
bool IsTrue(const Variant& v) { return !v.IsEmpty() && v.type() == VarType::kBoolean && v.ToBool(); }
bool IsFalse(const Variant& v) { return !v.IsEmpty() && v.type() == VarType::kBoolean && !v.ToBool(); }

// The rows of a compressed table or of a packet, as "a|b;c|d".
std::string TableRows(const core::TAnyArray& table) {
  std::string rows;
  for (int32_t i = 0; i < table.Count(); ++i) {
    if (i) rows += ";";
    for (int32_t c = 0; c < table.TypesCount(); ++c) {
      rows += (c ? "|" : "") + VarToStr(table.GetValue(i, c));
    }
  }
  return rows;
}
std::string PacketRows(const Variant& packet) {
  core::TMemTable table;
  core::VariantToMemTable(table, packet);
  std::string rows;
  for (size_t i = 0; i < table.rows.size(); ++i) {
    if (i) rows += ";";
    for (size_t c = 0; c < table.rows[i].size(); ++c) {
      rows += (c ? "|" : "") + (table.rows[i][c].IsNull() ? "null" : table.rows[i][c].AsString());
    }
  }
  return rows;
}

TEST_F(ProviderTest, EveryWordAnswersWithItsBindsSubstitutionAndOuts) {
  struct Case {
    const char* what;
    Variant request;
    int32_t rcode;  // kPacketSize: the size of the packet answered
    bool out1;      // True, or both outs Empty
    std::function<std::string(const Variant&)> out;
    std::string expected;
  };
  constexpr int32_t kPacketSize = 1 << 30;
  const auto rows = [](const Variant& out) { return TableRows(Table(out, true)); };
  const auto empty = [](const Variant& out) { return out.IsEmpty() ? "" : "not empty"; };
  const Case cases[] = {
      {"SELECTAR with a bind",
       Request("SELECTAR", "select id, name, price, made from provider_items where id >= :LOW order by id",
               {Int(3), Text("LOW"), Int(2)}),
       2, true, rows, "2|two|0|;3|three|3|04.03.2024"},
      {"SELECTAR binds SUBST as 1",
       Request("SELECTAR", "select name from provider_items where id = :SUBST",
               {Int(3), Text("SUBST"), Text("provider_items")}),
       1, true, rows, "one"},
      {"SELECT substitutes SUBST",
       Request("SELECT", "select id, name from :SUBST where id = :ID",
               {Int(5), Text("SUBST"), Text("provider_items"), Text("ID"), Int(3)}),
       kPacketSize, true, PacketRows, "3|three"},
      {"SELECT without rows",
       Request("SELECT", "select id, name from provider_items where id < 0"), kPacketSize, true,
       PacketRows, ""},
      {"EXECUTE with an out block",
       Request("EXECUTE", "begin :R := :A + 1; end;",
               {Int(4), Text("A"), Int(41), Int(2), Text("R"), Text("R")}),
       0, true, rows, "42"},
      {"EXECUTE without an out block",
       Request("EXECUTE", "update provider_items set name = name where id = :ID",
               {Int(3), Text("ID"), Int(1)}),
       0, true, empty, ""},
      {"INSERT", Request("INSERT", "insert into provider_items (id, name) values (:ID, :NAME)",
                         {Int(5), Text("ID"), Int(8), Text("NAME"), Text("eight")}),
       0, true, empty, ""},
      {"DELETE", Request("DELETE", "delete from provider_items where id = :ID", {Int(3), Text("ID"), Int(1)}),
       0, true, empty, ""},
      {"a word in another case", Request("select", "select 1 from dual"), -201, false, empty, ""},
      {"a word that is none", Request("FETCH", "select 1 from dual"), -201, false, empty, ""},
  };
  for (Via via : kAllObjects) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(via)) + ": " + c.what);
      const Reply r = Call(via, c.request);
      ASSERT_EQ(r.call, 0);
      if (c.rcode == kPacketSize) {
        ASSERT_TRUE(r.out.IsByteArray());
        EXPECT_EQ(r.rcode, static_cast<int32_t>(r.out.Bytes().size()));
        EXPECT_GE(r.rcode, 8);
      } else {
        EXPECT_EQ(r.rcode, c.rcode);
      }
      if (c.out1) {
        EXPECT_TRUE(IsTrue(r.out1));
      } else {
        EXPECT_TRUE(IsEmpty(r.out1));
      }
      EXPECT_EQ(c.out(r.out), c.expected);
    }
    EXPECT_EQ(Seen(via), "2:two,3:three,8:eight");  // INSERT and DELETE ran, uncommitted
    kernel_->Call<&remote::IKernel::Rollback>();
  }
}

TEST_F(ProviderTest, FailedStepsAnswerTheErrorRecordAndOnlyTheKernelLogsThem) {
  const std::string bad_sql = "select nope from provider_missing";
  for (Via via : {Via::kEquipment, Via::kResources, Via::kKernel}) {
    SCOPED_TRACE(NameOf(via));
    // The record, cell by cell.
    const Reply failed = Call(via, Request("SELECT", bad_sql));
    ASSERT_EQ(failed.call, 0);
    EXPECT_EQ(failed.rcode, -201);
    EXPECT_TRUE(IsFalse(failed.out1));
    const core::TAnyArray record = Table(failed.out, false);
    ASSERT_EQ(record.Count(), 1);
    ASSERT_EQ(record.TypesCount(), 7);
    const std::vector<uint8_t> kinds = {core::akInteger, core::akString, core::akString,
                                        core::akString,  core::akInteger, core::akString,
                                        core::akString};
    for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(record.Types(c), kinds[c]) << c;
    EXPECT_EQ(record.GetValue(0, 0).ToInt32(), 6);
    EXPECT_EQ(record.GetValue(0, 1).ToString(), "SELECT");
    EXPECT_EQ(record.GetValue(0, 2).ToString(), testing::kFree2);
    EXPECT_EQ(record.GetValue(0, 3).ToString(), testing::kFree3);
    EXPECT_EQ(record.GetValue(0, 4).ToInt32(), -201);
    EXPECT_NE(record.GetValue(0, 5).ToString().find("ORA-00942"), std::string::npos);
    EXPECT_EQ(record.GetValue(0, 6).ToString(), bad_sql);

    // "SELECTAR" absorbs the same failure: True, no record.
    const Reply absorbed = Call(via, Request("SELECTAR", bad_sql));
    EXPECT_EQ(absorbed.rcode, -201);
    EXPECT_TRUE(IsTrue(absorbed.out1));
    EXPECT_TRUE(IsEmpty(absorbed.out));

    // A binding failure of "SELECTAR" and a failing "EXECUTE" answer the record with the
    // statement's text.
    for (const char* word : {"SELECTAR", "EXECUTE"}) {
      const Reply bind = Call(via, Request(word, "select :X from dual", {Int(3), Text(""), Int(1)}));
      EXPECT_EQ(bind.rcode, -201) << word;
      EXPECT_TRUE(IsFalse(bind.out1)) << word;
      EXPECT_EQ(Table(bind.out, false).GetValue(0, 6).ToString(), "select :X from dual") << word;
    }

    const std::vector<std::string> protocol = Protocol();
    const std::string line = " |Error during Provider_Generic : " + bad_sql + " = ORA-00942";
    const bool logged = std::any_of(protocol.begin(), protocol.end(), [&](const std::string& l) {
      return l.find(line) != std::string::npos;
    });
    EXPECT_EQ(logged, via == Via::kKernel);
  }
}

TEST_F(ProviderTest, UpdateExecutesAndAWordInAnotherCaseRunsNothing) {
  for (Via via : kAllObjects) {
    SCOPED_TRACE(NameOf(via));
    const Reply lower = Call(via, Request("select", "insert into provider_items values (7, 'seven')"));
    EXPECT_EQ(lower.rcode, -201);
    EXPECT_EQ(Seen(via), "1:one,2:two,3:three");

    const Reply update = Call(via, Request("UPDATE", "insert into provider_items values (7, 'seven')"));
    EXPECT_EQ(update.rcode, 0);
    EXPECT_TRUE(IsTrue(update.out1));
    EXPECT_EQ(Seen(via), "1:one,2:two,3:three,7:seven");  // pending on the client's session
    EXPECT_EQ(Committed(), "1:one,2:two,3:three");
    kernel_->Call<&remote::IKernel::Rollback>();
  }
}

TEST_F(ProviderTest, UpdatesRunsItsFirstStatementAppendsByNameAndCommits) {
  for (Via via : kAllObjects) {
    SCOPED_TRACE(NameOf(via));
    NewClient();
    // Earlier work of the client's transaction goes with the commit.
    ASSERT_EQ(Call(via, Request("EXECUTE", "insert into provider_items values (50, 'earlier')")).rcode, 0);
    // SUBST: bound as 1 in the first statement, substituted in the data set's.
    const Reply r = Call(
        via,
        Request("UPDATES", "select name as label, id, name, 1 as one from :SUBST where id < 0",
                {Int(3), Text("SUBST"), Text("provider_items")},
                "delete from provider_items where id = :SUBST"),
        Packet("select 101 as id, cast(null as varchar) as name, 'x' as other "
               "union all select 100, 'сто', 'y' order by 1 desc"));
    EXPECT_EQ(r.rcode, 0);
    EXPECT_TRUE(IsTrue(r.out1));
    EXPECT_TRUE(r.out.IsNull());
    EXPECT_EQ(Committed(), "2:two,3:three,50:earlier,100:сто,101:-");
  }
}

TEST_F(ProviderTest, UpdatesWithAnEmptyPacketRunsTheFirstStatementAndCommits) {
  const Reply r = Call(Via::kEquipment,
                       Request("UPDATES", "select id, name from provider_items", {},
                               "delete from provider_items where id = 3"),
                       Packet("select id, name from provider_items where id < 0"));
  EXPECT_EQ(r.rcode, 0);
  EXPECT_TRUE(IsTrue(r.out1));
  EXPECT_EQ(Committed(), "1:one,2:two");
}

TEST_F(ProviderTest, AFailingUpdatesLeavesNothingOfItselfAndKeepsEarlierWork) {
  struct Case {
    const char* what;
    std::string data_set;
    Variant packet;
    const char* message;  // part of the error record's message
  };
  const Case cases[] = {
      {"a row that breaks the key half way", "select id, name from provider_items",
       Packet("select 100 as id, 'a' as name union all select 2, 'dup'"), "ORA-00001"},
      {"a data set of two tables",
       "select i.id, t.tag from provider_items i join provider_tags t on t.id = i.id",
       Packet("select 100 as id"), "несколько таблиц"},
      {"no packet", "select id, name from provider_items", Variant("no packet"), ""},
  };
  for (Via via : kAllObjects) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(via)) + ": " + c.what);
      ASSERT_EQ(Call(via, Request("EXECUTE", "insert into provider_items values (50, 'earlier')")).rcode, 0);
      const std::string first = "delete from provider_items where id = 1";
      const Reply r = Call(via, Request("UPDATES", c.data_set, {}, first), c.packet);
      EXPECT_EQ(r.rcode, -201);
      EXPECT_TRUE(IsFalse(r.out1));
      const core::TAnyArray record = Table(r.out, false);
      EXPECT_EQ(record.GetValue(0, 1).ToString(), "UPDATES");
      EXPECT_NE(record.GetValue(0, 5).ToString().find(c.message), std::string::npos)
          << record.GetValue(0, 5).ToString();
      EXPECT_EQ(Seen(via), "1:one,2:two,3:three,50:earlier");
      EXPECT_EQ(Committed(), "1:one,2:two,3:three");
      kernel_->Call<&remote::IKernel::Rollback>();
    }
  }
}

TEST_F(ProviderTest, NumberedSessionsAreOpenedWithoutRegistrationAndMinusOneIsKernel) {
  const Variant who = Request(
      "SELECTAR",
      "select pg_backend_pid(), coalesce(compat.registration_get('user_id')::text, '-')");
  for (Via via : {Via::kKernel, Via::kEquipment}) {
    SCOPED_TRACE(NameOf(via));
    NewClient();
    int32_t sid = 0;
    server_.Control().Call<&kernel::testing::IKernelControl::Sid>(usernum_, "DocFormz3", sid);
    EXPECT_EQ(sid, -1);
    const Reply numbered = Call(via, who, Variant(), 3);
    ASSERT_EQ(numbered.rcode, 1);
    server_.Control().Call<&kernel::testing::IKernelControl::Sid>(usernum_, "DocFormz3", sid);
    EXPECT_EQ(TableRows(Table(numbered.out, true)), std::to_string(sid) + "|-");

    const Reply main = Call(via, who);
    server_.Control().Call<&kernel::testing::IKernelControl::Sid>(usernum_, "Kernel", sid);
    EXPECT_EQ(TableRows(Table(main.out, true)),
              std::to_string(sid) + "|" + std::to_string(kAdminContact));
  }
}

// The session manager caps a client's numbered sessions over all its objects: past the cap a
// provider call on a new number fails its step as any failed step does, and the kernel writes
// its line. A word that runs nothing asks for no session at all.
TEST_F(ProviderTest, ANumberedSessionPastTheCapFailsTheStep) {
  const auto sid = [&](int32_t number) {
    int32_t found = 0;
    server_.Control().Call<&kernel::testing::IKernelControl::Sid>(
        usernum_, "DocFormz" + std::to_string(number), found);
    return found;
  };
  EXPECT_EQ(Call(Via::kKernel, Request("NOSUCH", "select 1 from dual"), Variant(), 500).rcode, -201);
  EXPECT_EQ(Call(Via::kEquipment, Request("NOSUCH", "select 1 from dual"), Variant(), 501).rcode, -201);
  EXPECT_EQ(sid(500), -1);
  EXPECT_EQ(sid(501), -1);

  const Variant one = Request("SELECTAR", "select 1 from dual");
  for (int32_t number = 1; number <= 32; ++number) {
    ASSERT_EQ(Call(number % 2 ? Via::kKernel : Via::kEquipment, one, Variant(), number).rcode, 1)
        << number;
  }
  const size_t log_before = server_.LogSize();
  for (Via via : {Via::kKernel, Via::kEquipment}) {
    SCOPED_TRACE(NameOf(via));
    const Reply refused = Call(via, one, Variant(), 33);
    EXPECT_EQ(refused.rcode, -201);
    EXPECT_TRUE(IsFalse(refused.out1));
    const core::TAnyArray record = Table(refused.out, false);
    EXPECT_EQ(record.GetValue(0, 5).ToString(), "Сессия DocFormz33 не получена");
    EXPECT_EQ(record.GetValue(0, 6).ToString(), "select 1 from dual");
    // The numbers it holds still answer.
    EXPECT_EQ(Call(via, one, Variant(), 32).rcode, 1);
  }
  EXPECT_EQ(sid(33), -1);
  const std::vector<std::string> log = server_.Log(log_before);
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "!|[" + std::to_string(usernum_) +
                           "] OSCM : Сессия DocFormz33 не открыта: нумерованных сессий клиента уже 32"
                           " (MaxNumberedSessions = 32)"),
            2)
      << ::testing::PrintToString(log);
  const std::vector<std::string> protocol = Protocol();
  EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(), [](const std::string& l) {
    return l.ends_with(" |Error during Provider_Generic : select 1 from dual = Сессия DocFormz33 не получена");
  })) << ::testing::PrintToString(protocol);
}

TEST_F(ProviderTest, ObjectsWithoutARegistrationAreRefused) {
  const Variant request = Request("EXECUTE", "insert into provider_items values (9, 'nine')");
  std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
  equipment_ = NewStub<remote::TEquipmentStub>(server_, "Equipment", remote::kEquipmentIid);
  resources_ = NewStub<remote::TResourcesStub>(server_, "Resources", remote::kResourcesIid);
  int32_t result = 1;
  equipment_->Call<&remote::IEquipment::RegisterUser>(usernum_, kAdminContact + 1, 0, result);
  EXPECT_EQ(result, -202);  // another contact
  kernel_.swap(kernel);
  for (Via via : kAllObjects) {
    SCOPED_TRACE(NameOf(via));
    const Reply r = Call(via, request);
    EXPECT_EQ(r.call, 0);
    EXPECT_EQ(r.rcode, -202);
    EXPECT_TRUE(IsEmpty(r.out));
    EXPECT_TRUE(IsEmpty(r.out1));
  }
  kernel_.swap(kernel);
  EXPECT_EQ(Seen(Via::kKernel), "1:one,2:two,3:three");
}

TEST_F(ProviderTest, ObjectsOfAnEndedRegistrationAreRefused) {
  kernel_->Call<&remote::IKernel::DisconnectUser>();
  for (Via via : kAllObjects) {
    SCOPED_TRACE(NameOf(via));
    const Reply r = Call(via, Request("SELECTAR", "select 1 from dual"));
    EXPECT_EQ(r.rcode, -202);
    EXPECT_TRUE(IsEmpty(r.out));
    EXPECT_TRUE(IsEmpty(r.out1));
  }
}

// Row 0 of an uncompressed table image of these kinds, the cells' values as given.
Variant Image(const std::vector<uint8_t>& kinds, const std::vector<core::AnyArrayArg>& row) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  if (!row.empty()) table.AddRow(row);
  return table.SaveToVariant(false);
}

TEST_F(ProviderTest, ARequestThatCannotBeReadRunsNothingAndAnswersAsAnUnknownWord) {
  using core::akInteger;
  using core::akString;
  const std::string insert = "insert into provider_items values (9, 'nine')";
  const struct {
    const char* what;
    Variant request;
  } cases[] = {
      {"empty", Variant()},
      {"a text", Variant("no table")},
      {"an image too short", Variant::ByteArray({1, 0, 0})},
      {"no row", Image({akInteger, akString, akString, akString, akString}, {})},
      {"no cell 3", Image({akInteger, akString, akString}, {int32_t{4}, "EXECUTE", insert})},
      {"cell 0 not a number",
       Image({akString, akString, akString, akString, akString}, {"four", "EXECUTE", "", "", insert})},
  };
  for (Via via : kAllObjects) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(NameOf(via)) + ", " + c.what);
      const Reply r = Call(via, c.request);
      EXPECT_EQ(r.call, 0);
      EXPECT_EQ(r.rcode, -201);
      EXPECT_TRUE(IsEmpty(r.out));
      EXPECT_TRUE(IsEmpty(r.out1));
    }
    EXPECT_EQ(Seen(via), "1:one,2:two,3:three");
  }
  for (const std::string& line : Protocol()) {
    EXPECT_EQ(line.find("Provider_Generic"), std::string::npos) << line;
  }
}

TEST_F(ProviderTest, EquipmentDisconnectionLeavesTheClientWorking) {
  equipment_->Call<&remote::IEquipment::DisconnectUser>();
  for (Via via : kAllObjects) {
    EXPECT_EQ(Seen(via), "1:one,2:two,3:three") << NameOf(via);
  }
}

}  // namespace
}  // namespace talvex::provider
