// The report run over IIOP, through TReportXlsStub, for clients registered through the kernel
// of the kernel's test server, on the fixture of report_fixture.h: bodies, the index, the
// template's settings and filter, criteria, the default head, failures and the -202 states.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/orb/errors.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"
#include "server/reports/tests/report_fixture.h"
#include "server/reports/tests/stream_reader.h"

namespace talvex::reports {
namespace {

using kernel::testing::KernelServer;
using remote::IReportXls;
using remote::TReportXlsStub;
using Records = std::vector<std::string>;
using namespace testing::fixture;

constexpr int32_t kAdminContact = 1002;
constexpr int32_t kNoRun = -202;

// A client's report object, made through its factory and registered with the client's numbers.
std::unique_ptr<TReportXlsStub> NewReport(int32_t usernum) {
  std::unique_ptr<orb::Stub> stub =
      KernelServer::Get().NewObject("ReportXls", remote::kReportXlsIid);
  std::unique_ptr<TReportXlsStub> report(dynamic_cast<TReportXlsStub*>(stub.release()));
  int32_t res = 1;
  EXPECT_EQ(report->Call<&IReportXls::RegisterUser>(usernum, kAdminContact, 0, res), 0);
  EXPECT_EQ(res, 0);
  return report;
}

// A criteria table as SetFilter takes it: texts in columns 0-5, integers in 6-7, not packed.
struct Row {
  const char *kind, *prop, *op, *value, *display, *status;
  int32_t prop_kind, pattern;
};
Variant Filter(const std::vector<Row>& rows) {
  using namespace core;
  TAnyArray table = TAnyArray::CreateTyped(
      {akString, akString, akString, akString, akString, akString, akInteger, akInteger},
      NullAware::kOff);
  for (const Row& r : rows) {
    table.AddRow({r.kind, r.prop, r.op, r.value, r.display, r.status, r.prop_kind, r.pattern});
  }
  return table.SaveToVariant(false);
}

class ReportRunTest : public kernel::testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() { testing::InstallReportFixture(KernelServer::Get().Db()); }

  void SetUp() override {
    server_.WriteSettings();
    LoggedInTest::SetUp();
    report_ = NewReport(usernum_);
  }

  // A new run configured with `template_id`.
  void Start(int32_t template_id, char delimiter = ',') {
    ASSERT_EQ(report_->Call<&IReportXls::CreateReport>(), 0);
    ASSERT_EQ(report_->Call<&IReportXls::SetConfig>(template_id, delimiter), 0);
  }
  Records Names() {
    Variant index;
    EXPECT_EQ(report_->Call<&IReportXls::GetIndex>(index), 0);
    return testing::IndexNames(index);
  }
  Variant RawBody(int32_t id) {
    Variant doc;
    EXPECT_EQ(report_->Call<&IReportXls::GetBodyDoc>(id, doc), 0);
    return doc;
  }
  Records Body(int32_t id) {
    const Variant doc = RawBody(id);
    return testing::BodyRecords(doc, Names());
  }
  // The name of the CORBA exception that failed a call, "" when it was answered.
  template <class Call>
  static std::string Failure(Call call) {
    try {
      call();
    } catch (const orb::Error& e) {
      const std::string text = e.what();
      return text.substr(text.rfind(' ') + 1);
    }
    return "";
  }

  std::unique_ptr<TReportXlsStub> report_;
};

const Records kCard1Body = {
    "head CARD",
    "*Status=Создан",
    "НОМЕР=12,5 [шт]",
    "ДАТА=43891,5 [Date_format]",
    "СУММА(1)=200.5",
    "СУММА(2)=50.25",
    "СУММА=100,5;300.5",
    "СТАТУС=Сохранен",
    "ВЫЧИСЛ=Карточка",
    "ПРОБЕЛ",
    "group АКТЫ",  // the act, then the document of a kind the block does not list
    "head ACT",
    "*Status=Создан",
    "НОМЕР=A-1;A-2",
    "ПУСТО",
    "end",
};

const Records kCard2Body = {
    "head CARD", "*Status=Сохранен", "НОМЕР=7 [шт]", "ВЫЧИСЛ=!!! Не найдено значение",
    "ДАТА",      "СУММА",            "СТАТУС",       "ПУСТО",
    "ПРОБЕЛ",
};

TEST_F(ReportRunTest, BodiesOfHeadDocumentsAndTheIndexOfTheirNames) {
  Start(kTemplate);
  EXPECT_EQ(Body(kCard1), kCard1Body);
  EXPECT_EQ(Names(), (Records{"", "*EMPTY_DOC", "*EMPTY_FLD", "НОМЕР", "шт", "ДАТА",
                              "Date_format", "СУММА", "СТАТУС", "ВЫЧИСЛ", "ФАЙЛ", "АКТЫ", "ПУСТО",
                              "СКРЫТОЕ", "ПРОБЕЛ", "CARD", "*Status", "СУММА(1)", "СУММА(2)",
                              "НОМЕР", "ССЫЛКА", "ACT"}));
  EXPECT_EQ(Body(kCard2), kCard2Body);
  // Its one reference is of a kind the block does not list: only the group records remain,
  // around the empty fields that come last.
  EXPECT_EQ(Body(kCard4), (Records{"head CARD", "*Status=Сохранен", "НОМЕР=9 [шт]", "group АКТЫ",
                                   "ДАТА", "СУММА", "СТАТУС", "ВЫЧИСЛ", "ПУСТО", "ПРОБЕЛ", "end"}));
  // A head of a kind that block 0 does not list: an empty body (an empty array).
  const Variant other = RawBody(kOther1);
  EXPECT_TRUE(other.IsByteArray());
  EXPECT_TRUE(other.Bytes().empty());
  Names();  // four heads; three cards and the act written
  EXPECT_TRUE(ProtocolHas("Начало формирования отчета " + std::to_string(kTemplate)));
  EXPECT_TRUE(ProtocolHas("Отчет сформирован. Головных документов=4.Всего обработано документов=4"
                          ".Время выполнения(сек.)="));
}

TEST_F(ReportRunTest, NameIndexesGrowAcrossCalls) {
  Start(kTemplate);
  EXPECT_EQ(Body(kCard2), kCard2Body);
  const Records first = Names();
  EXPECT_EQ(Body(kCard1), kCard1Body);
  const Records second = Names();
  ASSERT_GT(second.size(), first.size());
  EXPECT_EQ(Records(second.begin(), second.begin() + first.size()), first);
  EXPECT_EQ(Records(second.begin() + first.size(), second.end()),
            (Records{"СУММА(1)", "СУММА(2)", "НОМЕР", "ССЫЛКА", "ACT"}));
}

TEST_F(ReportRunTest, ReferencesAtDepth31AreNotFollowed) {
  Start(kTemplate);
  Records expected;
  for (int depth = 0; depth < 32; ++depth) {
    expected.insert(expected.end(),
                    {"head ACT", "*Status=Создан", "НОМЕР=N" + std::to_string(depth)});
    if (depth < 31) expected.push_back("group ССЫЛКА");
  }
  expected.insert(expected.end(), 31, "end");
  EXPECT_EQ(Body(kChain), expected);
}

TEST_F(ReportRunTest, CriteriaAccumulateAreEchoedOnceAndRejectDocuments) {
  Start(kTemplate);
  int32_t rcode = 1;
  ASSERT_EQ(report_->Call<&IReportXls::SetFilter>(
                Filter({{"CARD", "НОМЕР", "=", "7", "", "saved", 1, 2}}), rcode),
            0);
  EXPECT_EQ(rcode, 0);
  ASSERT_EQ(report_->Call<&IReportXls::SetFilter>(
                Filter({{"CARD", "ДАТА", ">", "01.01.2020^00:00:00", "", "saved", 1, 31},
                        {"CARD", "СТАТУС", "в списке", "2", "Сохранен", "saved", 4, 0},
                        {"CARD", "ПРОБЕЛ", "содержит", "x", "показ", "saved", 7, 0}}),
                rcode),
            0);
  EXPECT_EQ(rcode, 0);
  Records echoed = {"head *CARD", "CARD.НОМЕР=.= 7", "CARD.ДАТА=.> 43831",
                    "CARD.СТАТУС=.в списке Сохранен", "CARD.ПРОБЕЛ=.содержит показ"};
  echoed.insert(echoed.end(), kCard2Body.begin(), kCard2Body.end());
  EXPECT_EQ(Body(kCard2), echoed);
  EXPECT_EQ(Body(kCard2), kCard2Body);
  EXPECT_EQ(Body(kCard1), Records{"head CARD"});  // its status is not "saved"
  EXPECT_EQ(Body(kCard4), Records{"head CARD"});  // НОМЕР 9
  // A second configuration keeps the criteria.
  ASSERT_EQ(report_->Call<&IReportXls::SetConfig>(kTemplate, ','), 0);
  EXPECT_EQ(Body(kCard4), Records{"head CARD"});
  EXPECT_EQ(Body(kCard2), kCard2Body);
}

// "значение указано" on ДАТА, delivered before СУММА, decides ДАТА's row alone: СУММА's row is
// still compared, and a document whose СУММА fails is a bare head that the summary leaves out.
TEST_F(ReportRunTest, CriteriaAreEvaluatedPerValueRow) {
  Start(kQuietTemplate);
  int32_t rcode = 1;
  ASSERT_EQ(report_->Call<&IReportXls::SetFilter>(
                Filter({{"CARD", "ДАТА", "значение указано", "", "", "saved", 1, 31},
                        {"CARD", "СУММА", ">", "10", "", "saved", 1, 12}}),
                rcode),
            0);
  EXPECT_EQ(Body(kSmallSum),
            (Records{"head *CARD", "CARD.ДАТА=.значение указано ", "CARD.СУММА=.> 10", "head CARD"}));
  EXPECT_EQ(Body(kLargeSum), (Records{"head CARD", "*Status=Сохранен",
                                      "ДАТА=43893 [Date_format]", "СУММА=15"}));
  Names();
  EXPECT_TRUE(ProtocolHas("Отчет сформирован. Головных документов=2.Всего обработано документов=1"
                          ".Время выполнения(сек.)="));
}

TEST_F(ReportRunTest, ARunHoldsAtMost65535CriteriaAndARefusedFilterAddsNone) {
  Start(kTemplate);
  const auto rows = [](size_t count) {
    return Filter(std::vector<Row>(count, {"X", "P", "=", "1", "", "", 7, 0}));
  };
  int32_t rcode = 1;
  ASSERT_EQ(report_->Call<&IReportXls::SetFilter>(rows(65534), rcode), 0);
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::SetFilter>(rows(2), rcode); }), "UNKNOWN");
  EXPECT_TRUE(
      ProtocolHas("Error during SetFilter : Слишком много критериев отчета: больше 65535"));
  EXPECT_EQ(report_->Call<&IReportXls::SetFilter>(rows(1), rcode), 0);
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::SetFilter>(rows(1), rcode); }), "UNKNOWN");
}

TEST_F(ReportRunTest, DefaultHeadGivesEveryHeadItsKind) {
  Start(kTemplate);
  EXPECT_EQ(Body(kOther1), Records{});
  ASSERT_EQ(report_->Call<&IReportXls::SetDefaultHead>(kCard1), 0);
  EXPECT_EQ(Body(kOther1), (Records{"head CARD", "*Status=Создан", "НОМЕР", "ДАТА", "СУММА",
                                    "СТАТУС", "ВЫЧИСЛ", "ПУСТО", "ПРОБЕЛ"}));
}

TEST_F(ReportRunTest, WithoutPrintEmptyBlankAndMissingValuesAreLeftOut) {
  Start(kQuietTemplate, '.');
  EXPECT_EQ(Body(kCard1), (Records{"head CARD", "*Status=Создан", "НОМЕР=12,5 [шт]",
                                   "ДАТА=43891.5 [Date_format]", "СУММА(1)=200.5",
                                   "СУММА(2)=50.25", "СУММА=100,5;300.5", "СТАТУС=Сохранен",
                                   "ВЫЧИСЛ=Карточка", "group АКТЫ", "head ACT", "*Status=Создан",
                                   "НОМЕР=A-1;A-2", "end"}));
  EXPECT_EQ(Body(kCard2), (Records{"head CARD", "*Status=Сохранен", "НОМЕР=7 [шт]",
                                   "ВЫЧИСЛ=!!! Не найдено значение"}));
}

TEST_F(ReportRunTest, TemplateFiltersThatGiveNothingOrFail) {
  // Templates whose filter gives every body empty: no MEDIAFILTER, a blank one, one naming a
  // document that does not exist or whose content is empty.
  for (int32_t id : {kBareTemplate, kBlankFilterTemplate, kMissingContentTemplate,
                     kEmptyContentTemplate}) {
    Start(id);
    EXPECT_EQ(Body(kCard1), Records{}) << id;
  }
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::SetConfig>(kTextFilterTemplate, ','); }),
            "UNKNOWN");
  EXPECT_TRUE(ProtocolHas("Error during SetConfig : Идентификатор содержимого документа 'abc'"));

  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::SetConfig>(kBrokenTemplate, ','); }),
            "UNKNOWN");
  EXPECT_TRUE(ProtocolHas("Error during SetConfig : Медиафильтр шаблона отчета испорчен"));

  ASSERT_EQ(report_->Call<&IReportXls::SetConfig>(kHoleTemplate, ','), 0);
  Variant doc;
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::GetBodyDoc>(kCard1, doc); }), "UNKNOWN");
  EXPECT_TRUE(ProtocolHas("Error during GetBodyDoc : Блок 9 вне медиафильтра отчета (блоков 1)"));

  // A content that inflates beyond MaxMediaFilterBytes fails the configuration.
  server_.WriteSettings("\"MaxMediaFilterBytes\"=dword:00000010");
  ASSERT_EQ(report_->Call<&IReportXls::CreateReport>(), 0);
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::SetConfig>(kTemplate, ','); }), "UNKNOWN");
  EXPECT_TRUE(ProtocolHas("Error during SetConfig : UnpackStream() error"));
}

TEST_F(ReportRunTest, ADocumentWithoutCurrentEventFailsTheCallAndTheRunGoesOn) {
  Start(kTemplate);
  Variant doc;
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::GetBodyDoc>(kCard3, doc); }), "UNKNOWN");
  EXPECT_TRUE(ProtocolHas("Error during GetBodyDoc : ORA-01403: no data found"));
  // Failing one reference deep leaves no level behind: the chain is followed as deep as ever.
  EXPECT_EQ(Failure([&] { report_->Call<&IReportXls::GetBodyDoc>(kActToSilent, doc); }),
            "UNKNOWN");
  const Records chain = Body(kChain);
  EXPECT_EQ(std::count(chain.begin(), chain.end(), "head ACT"), 32);
  EXPECT_EQ(Body(kCard2), kCard2Body);
}

TEST_F(ReportRunTest, AReportGoesOnAfterAnotherClientsReportAndDisconnection) {
  Start(kTemplate);
  std::unique_ptr<remote::TKernelStub> other_kernel = server_.NewKernel();
  const kernel::testing::Registration other =
      kernel::testing::LogIn(*other_kernel, kernel::testing::kAdminLogin,
                             kernel::testing::kAdminPassword);
  ASSERT_EQ(other.result, 0);
  std::unique_ptr<TReportXlsStub> other_report = NewReport(other.usernum);
  ASSERT_EQ(other_report->Call<&IReportXls::CreateReport>(), 0);
  ASSERT_EQ(other_report->Call<&IReportXls::SetConfig>(kQuietTemplate, ','), 0);
  EXPECT_EQ(Body(kCard2), kCard2Body);  // this run's settings, not the other's
  Variant doc;
  ASSERT_EQ(other_report->Call<&IReportXls::GetBodyDoc>(kCard2, doc), 0);
  other_kernel->Call<&remote::IKernel::DisconnectUser>();
  EXPECT_EQ(other_report->Call<&IReportXls::GetBodyDoc>(kCard2, doc), kNoRun);
  EXPECT_EQ(Body(kCard2), kCard2Body);
  EXPECT_EQ(Body(kCard1), kCard1Body);
}

TEST_F(ReportRunTest, WithoutARunOrARegistrationEveryRunOperationAnswers202) {
  const auto expect_no_run = [&](const char* when) {
    SCOPED_TRACE(when);
    Variant doc = Variant(1), index = Variant(1);
    int32_t rcode = 1;
    EXPECT_EQ(report_->Call<&IReportXls::GetBodyDoc>(kCard1, doc), kNoRun);
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_EQ(report_->Call<&IReportXls::GetIndex>(index), kNoRun);
    EXPECT_TRUE(index.IsEmpty());
    EXPECT_EQ(report_->Call<&IReportXls::SetConfig>(kTemplate, ','), kNoRun);
    EXPECT_EQ(report_->Call<&IReportXls::SetDefaultHead>(kCard1), kNoRun);
    EXPECT_EQ(report_->Call<&IReportXls::SetFilter>(
                  Filter({{"CARD", "НОМЕР", "=", "7", "", "saved", 1, 2}}), rcode),
              kNoRun);
    EXPECT_EQ(rcode, kNoRun);
    EXPECT_EQ(report_->Call<&IReportXls::DestroyReport>(), kNoRun);
  };
  expect_no_run("before CreateReport");
  ASSERT_EQ(report_->Call<&IReportXls::CreateReport>(), 0);
  ASSERT_EQ(report_->Call<&IReportXls::DestroyReport>(), 0);
  expect_no_run("after DestroyReport");
  ASSERT_EQ(report_->Call<&IReportXls::CreateReport>(), 0);
  ASSERT_EQ(report_->Call<&IReportXls::UnregisterUser>(), 0);
  expect_no_run("after UnregisterUser");
  EXPECT_EQ(report_->Call<&IReportXls::CreateReport>(), kNoRun);
  // Registered again, the run made before is the client's again.
  int32_t res = 1;
  ASSERT_EQ(report_->Call<&IReportXls::RegisterUser>(usernum_, kAdminContact, 0, res), 0);
  ASSERT_EQ(report_->Call<&IReportXls::SetConfig>(kTemplate, ','), 0);
  EXPECT_EQ(Body(kCard2), kCard2Body);
  EXPECT_FALSE(ProtocolHas("Error during"));
}

}  // namespace
}  // namespace talvex::reports
