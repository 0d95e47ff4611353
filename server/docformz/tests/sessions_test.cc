// The document forms object's transactions and numbered sessions, over IIOP against the test
// server: numbers, the current session, sessions shared by name with the kernel, commits and
// savepoints, the recovery of lost package state, the cap, and what an unregistered object
// answers. The test control object stands in for the client's other objects, which work on the
// same shared sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::HasLine;
using kernel::testing::IKernelControl;
using remote::IDocFormz;
using remote::IKernel;
using testing::Texts;
namespace ids = testing::ids;

class DocFormzSessionsTest : public testing::DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    Run("create table if not exists docformz_test_rows (n integer)");
  }
  void SetUp() override {
    DocFormzTest::SetUp();
    Run("delete from docformz_test_rows");
  }

  int32_t Insert(const std::string& purpose, int n) {
    return Exec(purpose, "insert into docformz_test_rows values (" + std::to_string(n) + ")");
  }
  // The committed rows, as "1,2,3".
  static std::string Rows() {
    return Run("select coalesce(string_agg(n::text, ',' order by n), '') from docformz_test_rows");
  }
  int32_t NewSession() {
    int32_t number = 0;
    docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
    return number;
  }
  // The value of kText that the object's current session reads, "" when none.
  std::string CurrentValue() {
    Variant list;
    int32_t kind = 0, res = 1;
    docformz_->Call<&IDocFormz::DocFGetValueList>(ids::kSource, ids::kText, 0, list, kind, res);
    const std::vector<std::string> rows = kernel::testing::TableRows(list);
    return res == 0 && !rows.empty() ? rows[0] : "";
  }
  // Writes kText's value on `purpose` without committing.
  void Uncommitted(const std::string& purpose, const std::string& value) {
    ASSERT_EQ(Exec(purpose, "insert into doc_properties (document_id, docprop_id, doc_prop_value)"
                            " values (52201, 52101, '" + value + "')"),
              0);
  }
  // An operation that takes a session number (it reads on `session` and goes back to main).
  void ReadOn(int32_t session) {
    core::TAnyArray idlist = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akByte}, core::NullAware::kOn);
    idlist.AddRow({ids::kSource, ids::kText, 1});
    Variant list;
    int32_t res = 1;
    docformz_->Call<&IDocFormz::DocFGetValuesListUnion>(idlist.SaveToVariant(true), list, session,
                                                        0, res);
    ASSERT_EQ(res, 0);
  }
  int32_t Sid(const std::string& purpose) {
    int32_t sid = 0;
    server_.Control().Call<&IKernelControl::Sid>(usernum_, purpose, sid);
    return sid;
  }
};

TEST_F(DocFormzSessionsTest, TheNewSessionBecomesCurrentUntilAnOperationTakesANumber) {
  ASSERT_EQ(NewSession(), 1);
  Uncommitted("DocFormz1", "на первой");
  Uncommitted("Kernel", "на основной");
  EXPECT_EQ(CurrentValue(), "на первой||");  // an operation without a number runs on 1
  ASSERT_EQ(NewSession(), 2);
  EXPECT_EQ(CurrentValue(), "");  // now on 2
  ReadOn(1);
  EXPECT_EQ(CurrentValue(), "на основной||");  // back on the main session
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Создана сессия 2"));
  Exec("DocFormz1", "rollback");
  docformz_->Call<&IDocFormz::Rollback>();
}

TEST_F(DocFormzSessionsTest, FreeingTheCurrentSessionGoesBackToTheMainOne) {
  ASSERT_EQ(NewSession(), 1);
  int32_t rcode = 1;
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(1, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(Exec("DocFormz1", "select 1"), -2);  // gone from the session manager
  Uncommitted("Kernel", "на основной");
  EXPECT_EQ(CurrentValue(), "на основной||");
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(1, rcode);
  EXPECT_EQ(rcode, -100);
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(-1, rcode);
  EXPECT_EQ(rcode, -100);
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Сессия освобождена. Номер сессии -1"));
  EXPECT_EQ(NewSession(), 2);  // numbers are never handed out twice
  docformz_->Call<&IDocFormz::Rollback>();
}

TEST_F(DocFormzSessionsTest, NumbersNameTheSessionsTheKernelOpensAndFrees) {
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  const int32_t kernels = Sid("DocFormz1");
  ASSERT_EQ(NewSession(), 1);  // joins the kernel's
  EXPECT_EQ(Sid("DocFormz1"), kernels);
  ASSERT_EQ(Insert("DocFormz1", 1), 0);
  docformz_->Call<&IDocFormz::CommitSession>(1);
  EXPECT_EQ(Rows(), "1");

  // The kernel frees it: the object's entry names a session that is gone. A commit of 1 is
  // then the main session's, and the next operation that takes 1 opens it anew.
  int32_t rcode = 1;
  kernel_->Call<&IKernel::DocFFreeNumSession>(1, rcode);
  ASSERT_EQ(rcode, 0);
  ASSERT_EQ(Insert("Kernel", 2), 0);
  docformz_->Call<&IDocFormz::CommitSession>(1);
  EXPECT_EQ(Rows(), "1,2");
  EXPECT_EQ(Sid("DocFormz1"), -1);
  ReadOn(1);
  const int32_t reopened = Sid("DocFormz1");
  EXPECT_NE(reopened, -1);
  EXPECT_NE(reopened, kernels);
  ASSERT_EQ(Insert("DocFormz1", 3), 0);
  docformz_->Call<&IDocFormz::CommitSession>(1);
  EXPECT_EQ(Rows(), "1,2,3");
  docformz_->Call<&IDocFormz::SavePoint>("P", 1, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_TRUE(
      HasLine(Protocol(), '?', "0-1 Выполнено: Установлена точка отката : P.Номер сессии 1"));
}

TEST_F(DocFormzSessionsTest, CommitsAndSavepointsActOnTheSessionTheyName) {
  ASSERT_EQ(NewSession(), 1);
  ASSERT_EQ(NewSession(), 2);
  ASSERT_EQ(Insert("DocFormz1", 1), 0);
  ASSERT_EQ(Insert("DocFormz2", 2), 0);
  docformz_->Call<&IDocFormz::CommitSession>(1);
  EXPECT_EQ(Rows(), "1");

  int32_t rcode = 1;
  docformz_->Call<&IDocFormz::SavePoint>("A", 2, rcode);
  EXPECT_EQ(rcode, 0);
  ASSERT_EQ(Insert("DocFormz2", 3), 0);
  docformz_->Call<&IDocFormz::RollBackTo>("A", 2, rcode);
  EXPECT_EQ(rcode, 0);
  // A savepoint that does not exist leaves the session's work as it was.
  ASSERT_EQ(Insert("DocFormz2", 4), 0);
  docformz_->Call<&IDocFormz::RollBackTo>("NOPE", 2, rcode);
  EXPECT_EQ(rcode, -201);
  docformz_->Call<&IDocFormz::CommitSession>(2);
  EXPECT_EQ(Rows(), "1,2,4");

  // The main session: Commit and Rollback, whatever session is current, and numbers never
  // handed out.
  ASSERT_EQ(Insert("Kernel", 5), 0);
  docformz_->Call<&IDocFormz::Commit>();
  ASSERT_EQ(Insert("Kernel", 6), 0);
  docformz_->Call<&IDocFormz::Rollback>();
  ASSERT_EQ(Insert("Kernel", 7), 0);
  docformz_->Call<&IDocFormz::CommitSession>(9);
  EXPECT_EQ(Rows(), "1,2,4,5,7");
  docformz_->Call<&IDocFormz::SavePoint>("B", 7, rcode);
  EXPECT_EQ(rcode, 0);
  ASSERT_EQ(Insert("Kernel", 8), 0);
  docformz_->Call<&IDocFormz::RollBackTo>("B", -1, rcode);
  EXPECT_EQ(rcode, 0);
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Rows(), "1,2,4,5,7");

  const std::vector<std::string> protocol = Protocol();
  for (const char* line : {"Завершение транзакции.Номер сессии 1", "ФМД.Завершение транзакции",
                           "ФМД.Откат транзакции", "Установлена точка отката : A.Номер сессии 2",
                           "Откат до точки : A.Номер сессии 2",
                           "Установлена точка отката : B.Номер сессии 7"}) {
    EXPECT_TRUE(HasLine(protocol, '?', std::string("0-1 Выполнено: ") + line)) << line;
  }
  EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(), [](const std::string& line) {
    return line.starts_with(
        "?|0-1 Выполнено: Не могу откатить до точки : NOPE.Номер сессии 2 ORA-01086");
  }));
}

TEST_F(DocFormzSessionsTest, ASavepointNameThatIsNoIdentifierRollsNothingBack) {
  ASSERT_EQ(Insert("Kernel", 1), 0);
  int32_t rcode = 1;
  docformz_->Call<&IDocFormz::SavePoint>("x; commit", -1, rcode);
  EXPECT_EQ(rcode, -201);
  docformz_->Call<&IDocFormz::RollBackTo>("x; commit", -1, rcode);
  EXPECT_EQ(rcode, -201);
  EXPECT_EQ(Rows(), "");  // nothing committed by the name
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Rows(), "1");  // and nothing rolled back for it
}

TEST_F(DocFormzSessionsTest, LostPackageStateRollsEverySessionBackAndRegistersAgain) {
  ASSERT_EQ(Insert("Kernel", 1), 0);
  const int before = Registrations();
  Run("select setval('docformz_test_fault', 1, false)");
  EXPECT_EQ(NewSession(), -100);
  // The manager registered the user again on "Kernel" and "DocFormz1", the object once more.
  EXPECT_EQ(Registrations() - before, 3);
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Rows(), "");  // rolled back
  const std::vector<std::string> protocol = Protocol();
  EXPECT_TRUE(kernel::testing::HasMessage(protocol, '?',
                      "0-1 Выполнено: Не могу создать(подключиться) сессиию 1 ORA-04068: "
                      "existing state of packages has been discarded"));
  EXPECT_TRUE(HasLine(protocol, '?', "0-1 Выполнено: Не создана сессия 1"));
  EXPECT_FALSE(HasLine(protocol, '?', "0-1 Выполнено: Нет возможности обновить пакеты"));
  EXPECT_EQ(NewSession(), 2);

  // Any other failure leaves pending work alone.
  ASSERT_EQ(Insert("Kernel", 2), 0);
  int32_t rcode = 1;
  docformz_->Call<&IDocFormz::RollBackTo>("NOPE", -1, rcode);
  EXPECT_EQ(rcode, -201);
  docformz_->Call<&IDocFormz::Commit>();
  EXPECT_EQ(Rows(), "2");
}

// Opening a document runs its four calls back to back. The user's registration in DOCUMENTS,
// which each call that takes a session number makes on that session and on the main one, is
// sent again only when something else used the session since: a client's SQL or another
// object there may have registered someone else, and the registration then stands again.
TEST_F(DocFormzSessionsTest, RegistersAgainOnlyWhenSomethingElseUsedTheSession) {
  const Variant idlist = [] {
    core::TAnyArray t = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akByte}, core::NullAware::kOff);
    t.AddRow({ids::kSource, ids::kText, 1});
    t.AddRow({ids::kSource, ids::kRefs, 2});
    return t.SaveToVariant(true);
  }();
  const auto info = [&](int32_t session_num) {
    int32_t kind = 0, status = 0, locked = 0, event = 0, res = 1;
    std::string name, namevar, kind_name;
    Variant list;
    double date = 0;
    docformz_->Call<&IDocFormz::DocFGetDocumentInfo>(ids::kFirst, kind, name, namevar, kind_name,
                                                      status, list, locked, event, date,
                                                      session_num, res);
    return res;
  };
  const auto open = [&] {
    Variant list;
    int32_t res = 1, all = 0;
    all |= info(-1);
    docformz_->Call<&IDocFormz::DocFGetPropertiesList>(ids::kKind, ids::kSource, list, res);
    all |= res;
    docformz_->Call<&IDocFormz::DocFGetValuesListUnion>(idlist, list, -1, 0, res);
    all |= res;
    docformz_->Call<&IDocFormz::DocFGetNavList>(ids::kSource, ids::kKind, list, -1, res);
    return all | res;
  };
  const std::string registered =
      "documents.registered_user_id() = 1002 and documents.register_regime() = 1";
  ASSERT_EQ(open(), 0);
  int before = Registrations();
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(Registrations(), before);  // nothing but the calls used the session

  // The package state cleared on the shared session between the calls (client SQL may clear
  // its own), and a plain statement.
  for (const char* between : {"select dbms_session.modify_package_state(1)", "select 1"}) {
    SCOPED_TRACE(between);
    ASSERT_EQ(Exec("Kernel", between), 0);
    before = Registrations();
    EXPECT_EQ(info(-1), 0);
    EXPECT_EQ(Registrations(), before + 1);
    EXPECT_TRUE(Holds("Kernel", registered));
  }
  // A numbered session: registered there, and on the main session again on the way back.
  const int32_t number = NewSession();
  ASSERT_EQ(number, 1);
  docformz_->Call<&IDocFormz::CommitSession>(number);  // the object is back on the main one
  before = Registrations();
  EXPECT_EQ(info(number), 0);
  EXPECT_EQ(Registrations(), before + 2);
  EXPECT_TRUE(Holds("DocFormz1", registered));
  EXPECT_TRUE(Holds("Kernel", registered));
}

// Past MaxNumberedSessions (32) a numbered session fails as a failed acquisition does, and the
// number is used up. The client is one of its own, so that its backends can be counted.
TEST_F(DocFormzSessionsTest, NumberedSessionsStopAtTheCap) {
  Run("insert into clients_tree (ct_item_id, parent, display) values (3102, 1001, 'Формовщик')"
      " on conflict do nothing");
  Run("insert into contacts (ct_item_id, login, password, user_role)"
      " values (3102, 'formz', 'secret', 848) on conflict do nothing");
  std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
  const kernel::testing::Registration r = kernel::testing::LogIn(*kernel, "formz", "secret");
  ASSERT_EQ(r.result, 0);
  int32_t registered = 1;
  std::unique_ptr<remote::TDocFormzStub> docformz = NewDocFormz(r.usernum, 3102, &registered);
  ASSERT_EQ(registered, 0);
  const auto next = [&] {
    int32_t number = 0;
    docformz->Call<&IDocFormz::DocFGetNumSession>(number);
    return number;
  };
  const auto backends = [&](int expected) {
    const std::string sql = "select count(*) from v$session where client_info like 'formz/%'";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = std::stoi(Run(sql));
    while (count > expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      count = std::stoi(Run(sql));
    }
    return count;
  };
  for (int32_t n = 1; n <= 32; ++n) ASSERT_EQ(next(), n);
  const std::size_t log_before = server_.LogSize();
  EXPECT_EQ(next(), -100);
  EXPECT_EQ(backends(33), 33);  // "Kernel" and 32 numbered
  EXPECT_TRUE(HasLine(server_.Log(log_before), '!',
                      "[" + std::to_string(r.usernum) +
                          "] OSCM : Сессия DocFormz33 не открыта: нумерованных сессий клиента уже"
                          " 32 (MaxNumberedSessions = 32)"));
  const std::vector<std::string> protocol =
      kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), r.usernum));
  EXPECT_TRUE(HasLine(protocol, '?',
                      "0-1 Выполнено: Не могу создать(подключиться) сессиию 33 Сессия DocFormz33"
                      " не получена"));
  EXPECT_TRUE(HasLine(protocol, '?', "0-1 Выполнено: Не создана сессия 33"));
  int32_t rcode = 1;
  docformz->Call<&IDocFormz::DocFFreeNumSession>(5, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(backends(32), 32);
  EXPECT_EQ(next(), 34);
  kernel->Call<&IKernel::DisconnectUser>();
  EXPECT_EQ(backends(0), 0);
}

// Before registration every operation with a status answers -202 and the others do nothing;
// the kernel's reserved CanWork likewise, and 0 with an empty sidname once registered.
TEST_F(DocFormzSessionsTest, AnUnregisteredObjectRefusesEveryOperation) {
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  auto& fresh = dynamic_cast<remote::TDocFormzStub&>(*stub);
  const Variant values = Texts({{"v", "", ""}});
  const struct {
    const char* name;
    int32_t (*call)(remote::TDocFormzStub&, const Variant&, int32_t&);
  } cases[] = {
      {"SavePoint", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::SavePoint>("A", -1, r);
       }},
      {"RollBackTo", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::RollBackTo>("A", -1, r);
       }},
      {"DocFGetNumSession", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::DocFGetNumSession>(r);
       }},
      {"DocFFreeNumSession", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::DocFFreeNumSession>(1, r);
       }},
      {"DocFGetValueList", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         Variant list;
         int32_t kind = 0;
         return d.Call<&IDocFormz::DocFGetValueList>(ids::kSource, ids::kText, 0, list, kind, r);
       }},
      {"DocFInsertValue", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::DocFInsertValue>(ids::kSource, ids::kText, "v", 0, r);
       }},
      {"DocFUpdateValueList", [](remote::TDocFormzStub& d, const Variant& v, int32_t& r) {
         return d.Call<&IDocFormz::DocFUpdateValueList>(ids::kSource, ids::kText, 0, v, r);
       }},
      {"DocFUpdateRefValuesList", [](remote::TDocFormzStub& d, const Variant& v, int32_t& r) {
         return d.Call<&IDocFormz::DocFUpdateRefValuesList>(ids::kSource, ids::kRefs, 0, v, r);
       }},
      {"DocFDeleteValues", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::DocFDeleteValues>(ids::kSource, ids::kText, 0, r);
       }},
      {"DocFDeleteCalcValues", [](remote::TDocFormzStub& d, const Variant&, int32_t& r) {
         return d.Call<&IDocFormz::DocFDeleteCalcValues>(ids::kSource, -1, r);
       }},
      {"DocFGetValuesListUnion", [](remote::TDocFormzStub& d, const Variant& v, int32_t& r) {
         Variant list;
         return d.Call<&IDocFormz::DocFGetValuesListUnion>(v, list, -1, 0, r);
       }},
      {"DocFUpdateValueAll", [](remote::TDocFormzStub& d, const Variant& v, int32_t& r) {
         int32_t newid = 0;
         return d.Call<&IDocFormz::DocFUpdateValueAll>(0, v, newid, -1, r);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t rcode = 1;
    EXPECT_EQ(c.call(fresh, values, rcode), 0);
    EXPECT_EQ(rcode, -202);
  }
  ASSERT_EQ(Insert("Kernel", 1), 0);
  EXPECT_EQ(fresh.Call<&IDocFormz::Commit>(), 0);
  EXPECT_EQ(fresh.Call<&IDocFormz::Rollback>(), 0);
  EXPECT_EQ(fresh.Call<&IDocFormz::CommitSession>(-1), 0);
  EXPECT_EQ(Rows(), "");  // none of them reached the client's session
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from docformz_test_rows)"));

  std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
  std::string sidname = "x";
  int32_t rcode = 1;
  EXPECT_EQ(kernel->Call<&IKernel::CanWork>(sidname, rcode), 0);
  EXPECT_EQ(rcode, -202);
  kernel_->Call<&IKernel::CanWork>(sidname, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(sidname, "");
  docformz_->Call<&IDocFormz::Rollback>();
}

}  // namespace
}  // namespace talvex::docformz
