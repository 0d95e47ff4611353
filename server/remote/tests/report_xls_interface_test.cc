#include "server/remote/report_xls_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

using orb::Direction;
using orb::WireType;

// Totals counted from the interface's published table, independently of this code. The
// [out,retval] values count as outs: the plain interface sends them as ordinary last outs.
constexpr int kOperations = 13;
constexpr int kWithoutParameters = 4;
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kLong}, 7},       {{Direction::kIn, WireType::kVariant}, 5},
    {{Direction::kIn, WireType::kWideString}, 2}, {{Direction::kIn, WireType::kChar}, 1},
    {{Direction::kOut, WireType::kVariant}, 6},   {{Direction::kOut, WireType::kWideString}, 2},
    {{Direction::kOut, WireType::kHresult}, 4},   {{Direction::kOut, WireType::kLong}, 1},
};
// Every operation answers its HRESULT, first in the reply.
const std::map<WireType, int> kResults = {{WireType::kHresult, 13}};

const orb::Operation& Named(const char* name) {
  const orb::Operation* op = orb::FindOperation(ReportXlsInterface(), name);
  if (op == nullptr) throw std::runtime_error(std::string("no operation ") + name);
  return *op;
}

TEST(ReportXlsInterface, TableIsPlainWithTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& report = ReportXlsInterface();
  EXPECT_STREQ(report.repository_id, "IDL:TalvexServer/IReportXls:1.0");
  EXPECT_STREQ(report.iid, "90D9C79C-6B6E-4C9A-B992-89E94FB88018");
  EXPECT_FALSE(report.dual);
  EXPECT_EQ(report.base, nullptr);

  const testing::Tally tally = testing::TallyOf(report);
  EXPECT_EQ(tally.operations, kOperations);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, 0);
}

TEST(ReportXlsInterface, EveryNameReachesItsOwnOperationAndNoOtherIsKnown) {
  const orb::InterfaceDecl& report = ReportXlsInterface();
  EXPECT_EQ(testing::FirstMisroutedName(report), "");
  ASSERT_EQ(report.operations.size(), static_cast<std::size_t>(kOperations));
  EXPECT_STREQ(report.operations.front().name, "CreateReport");
  EXPECT_STREQ(report.operations[9].name, "RegisterUser");
  EXPECT_STREQ(report.operations[10].name, "UnregisterUser");
  EXPECT_STREQ(report.operations.back().name, "DisconnectUser");
  // No keep-alive, no property, no data-provider base.
  for (const char* foreign :
       {"UserNotification", "Get_Light", "Light", "AS_GetProviderNames", "GetVocList"}) {
    EXPECT_EQ(orb::FindOperation(report, foreign), nullptr) << foreign;
  }
}

// The HRESULT comes first (the result); each [out,retval] value is the last out, after the
// other outs and whatever its type (long for SetFilter, HRESULT for the others).
TEST(ReportXlsInterface, RetvalsAreTheLastOutsAfterTheHresult) {
  const std::pair<const char*, const char*> cases[] = {
      {"CreateReport", "-> hresult"},
      {"GetBodyDoc", "in i32, out var -> hresult"},
      {"GetIndex", "out var -> hresult"},
      {"SetConfig", "in i32, in chr -> hresult"},
      {"SetFilter", "in var, out i32 -> hresult"},
      {"GetRepBySql", "in wstr, out var, out var, in var, out hresult -> hresult"},
      {"GetRepHtml", "in var, in wstr, out var, out wstr, out hresult -> hresult"},
      {"RegisterUser", "in i32, in i32, in i32, out hresult -> hresult"},
      {"UnregisterUser", "-> hresult"},
      {"GetRepBySqlAccess",
       "in i32, in var, in var, out var, out wstr, out hresult -> hresult"},
      {"DisconnectUser", "-> hresult"},
  };
  for (const auto& [name, wire] : cases) {
    EXPECT_EQ(testing::WireForm(Named(name)), wire) << name;
  }
}

TEST(ReportXlsInterface, RegisteredUnderItsIid) {
  testing::ExpectRegistered<IReportXls, TReportXlsStub>(
      kReportXlsIid, "IDL:TalvexServer/IReportXls:1.0", ReportXlsInterface());
}

}  // namespace
}  // namespace talvex::remote
