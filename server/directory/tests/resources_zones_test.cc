// Zones, their processes and the processes' parameters through the resources object, over
// IIOP; and the answer of every operation of the technological model before registration.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/orb/operation.h"
#include "platform/testing/test_database.h"
#include "server/directory/tests/process_model_fixture.h"
#include "server/remote/resources_interface.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;
using Rows_ = std::vector<std::string>;

// Each helper sets the result to -5 before its call, so an operation that never answers leaves a
// value that no success gives.
class ResourceZonesTest : public ProcessModelTest {
 protected:
  // GetZones answers the number of zones in result, and -202 when there are none.
  Rows_ Zones(int32_t& result) {
    Variant list;
    result = -5;
    resources_->Call<&IResources::GetZones>(list, result);
    return Rows(list);
  }
  // GetProcesses answers the number of the zone's processes, and 0 for a zone without any.
  Rows_ Processes(int32_t zone, int32_t& result) {
    Variant list;
    result = -5;
    resources_->Call<&IResources::GetProcesses>(zone, list, result);
    return Rows(list);
  }
  // Another session of the database, holding `sql`'s row locks until it rolls back.
  std::unique_ptr<db::Session> Holding(const std::string& sql) {
    // The session is separate, so its locks conflict with those of the server session that serves
    // the client.
    auto holder = std::make_unique<db::Session>();
    holder->LogOn(talvex::testing::ServerRole(), "", server_.Conninfo());
    db::Query q(holder.get());
    q.SetSQL(sql);
    // The query runs without a commit, so its FOR UPDATE locks stay until the caller rolls back
    // the returned session.
    q.Execute();
    return holder;
  }
};

TEST_F(ResourceZonesTest, NoZoneAnswers202WithAnEmptyListOfTheThreeColumns) {
  // The cascade also empties the tables that reference zones, so no zone is left at all.
  Prepare({"truncate zones cascade"});
  Variant list;
  int32_t result = -5;
  resources_->Call<&IResources::GetZones>(list, result);
  // The call answers -202 when there is no zone, yet the list is still a typed table of three
  // columns with no rows.
  EXPECT_EQ(result, -202);
  const core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  EXPECT_EQ(table.TypesCount(), 3);
  EXPECT_EQ(table.Count(), 0);
}

TEST_F(ResourceZonesTest, ZonesAreListedByNameAddedRenamedAndDeletedWithWhatTheyHold) {
  int32_t result = -5;
  // Rows read "id|name|description" in name order, with an empty field for a missing description;
  // result carries the count.
  EXPECT_EQ(Zones(result), (Rows_{"401|Литейная|цех литья", "402|Механическая|", "403|Склад|"}));
  EXPECT_EQ(result, 3);

  int32_t id = 0;
  int32_t res = -5;
  // The new id comes back through the third argument, and the row is already committed when
  // Committed reads it.
  resources_->Call<&IResources::InsertZone>("Новая", "описание", id, res);
  EXPECT_EQ(res, 0);
  ASSERT_GT(id, 0);
  const std::string zone = std::to_string(id);
  EXPECT_EQ(Committed("select zone_name || '|' || zone_descr from zones where zone_id = " + zone),
            "Новая|описание");
  // An empty description is stored as NULL, shown here as '~'.
  resources_->Call<&IResources::UpdateZone>("Иная", "", id, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Committed("select zone_name || '|' || coalesce(zone_descr, '~') from zones"
                      " where zone_id = " + zone),
            "Иная|~");

  // Zone 401: its processes with their groups, links, roles and routes, and the parameters of
  // the processes and of the groups.
  resources_->Call<&IResources::DeleteZone>(401, res);
  EXPECT_EQ(res, 0);
  // Committed joins several rows with commas: the two other zones and the renamed one are left.
  EXPECT_EQ(Committed("select zone_name from zones order by zone_name"), "Иная,Механическая,Склад");
  // Zone 401's processes 411 to 413 are gone, while -401 and 414 stay.
  EXPECT_EQ(Committed("select process_id::text from processes order by process_id"),
            "-401,414");
  // The parameters 4101 to 4103 of those processes went with them.
  EXPECT_EQ(Committed("select param_id::text from allparameters order by param_id"),
            "4301,4401,4402");
  // One group-resource link is left, and the role, trace and group-resource tables are empty.
  EXPECT_EQ(Committed("select count(*)::text from process_groupresources"), "1");
  EXPECT_EQ(Committed("select count(*)::text from roles_process"), "0");
  EXPECT_EQ(Committed("select count(*)::text from process_trace"), "0");
  EXPECT_EQ(Committed("select count(*)::text from group_resources"), "0");
}

TEST_F(ResourceZonesTest, AZoneAnotherSessionHoldsAnswers54AtOnceWithoutAnEntry) {
  std::unique_ptr<db::Session> holder =
      Holding("select zone_id from zones where zone_id = 402 for update");
  int32_t res = -5;
  resources_->Call<&IResources::UpdateZone>("Занятая", "", 402, res);
  // Both writes answer -54 instead of waiting for the lock, and neither writes a protocol entry
  // for the zone.
  EXPECT_EQ(res, -54);
  resources_->Call<&IResources::DeleteZone>(402, res);
  EXPECT_EQ(res, -54);
  EXPECT_FALSE(ProtocolHas("зоны. : "));
  // Rolling back the holder frees the row, and the refused update has left the name as it was.
  holder->Rollback();
  EXPECT_EQ(Committed("select zone_name from zones where zone_id = 402"), "Механическая");

  // Once the lock is gone, the same call succeeds.
  resources_->Call<&IResources::UpdateZone>("Свободная", "", 402, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Committed("select zone_name from zones where zone_id = 402"), "Свободная");
}

TEST_F(ResourceZonesTest, AZoneHoldingARowTheDatabaseKeepsIsRefusedWithoutAnEntry) {
  int32_t res = -5;
  // Zone 403 still holds a process that the database keeps, so the deletion answers -20001 and the
  // process stays.
  resources_->Call<&IResources::DeleteZone>(403, res);
  EXPECT_EQ(res, -20001);
  EXPECT_EQ(Committed("select count(*)::text from processes where zone_id = 403"), "1");
  EXPECT_FALSE(ProtocolHas("Ошибка удаления зоны"));
  // Neither the protocol nor the server log gets the deletion-failure line for this refusal,
  // unlike the foreign-key failure below.
  for (const std::string& line : NewLogLines()) {
    EXPECT_EQ(line.find("Ошибка удаления зоны"), std::string::npos) << line;
  }
}

TEST_F(ResourceZonesTest, AFailedDeletionGoesIntoTheServerLogAndTheProtocol) {
  // A table made only for this test references zone 402, so deleting the zone breaks the foreign
  // key.
  Prepare({"create table zone_reports (zone_id integer references zones (zone_id))",
           "insert into zone_reports values (402)"});
  int32_t res = -5;
  resources_->Call<&IResources::DeleteZone>(402, res);
  // The table is dropped right after the call, so the extra reference to zone 402 does not outlive
  // it.
  Prepare({"drop table zone_reports"});
  // The foreign-key failure answers -88813 and, unlike the -20001 refusal, reaches the protocol
  // with the ORA-02292 text.
  EXPECT_EQ(res, -88813);
  EXPECT_TRUE(ProtocolHas("Ошибка удаления зоны. : ORA-02292"));
  bool logged = false;
  for (const std::string& line : NewLogLines()) {
    // rfind at position 0 tests whether the line starts with the text; the failure line in the
    // server log begins with '?|'.
    if (line.rfind("?|Ошибка удаления зоны. : ORA-02292", 0) == 0) logged = true;
  }
  EXPECT_TRUE(logged);
  // The failed deletion leaves the zone in place.
  EXPECT_EQ(Committed("select zone_name from zones where zone_id = 402"), "Механическая");
}

TEST_F(ResourceZonesTest, ProcessesComeInExecutionOrderWithTheirRoutes) {
  int32_t result = -5;
  // Rows come in execution order, 1 to 3. The fourth field names the processes that follow, and it
  // is empty for the last one.
  EXPECT_EQ(Processes(401, result), (Rows_{"411|1|Плавка|Заливка, Охлаждение|1|2|шихта",
                                           "412|2|Заливка|Охлаждение|2|3|",
                                           "413|3|Охлаждение||0|0|"}));
  EXPECT_EQ(result, 3);
  // An unknown zone gives an empty list and 0, not -202 as GetZones does when there is no zone.
  EXPECT_TRUE(Processes(999, result).empty());
  EXPECT_EQ(result, 0);
}

TEST_F(ResourceZonesTest, ProcessOrdersAreSwappedAndSet) {
  const auto orders = [] {
    return Committed("select process_id || ':' || execution_order from processes"
                     " where zone_id = 401 order by process_id");
  };
  int32_t result = -5;
  // Swapping 411 (order 1) and 413 (order 3) exchanges their orders, and 412 keeps 2.
  resources_->Call<&IResources::SwapProcesses>(411, 413, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(orders(), "411:3,412:2,413:1");
  // A process swapped with itself answers 0 and changes nothing.
  resources_->Call<&IResources::SwapProcesses>(412, 412, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(orders(), "411:3,412:2,413:1");

  // With 9999 absent, the call answers -201 and writes the 1118 protocol line with ORA-01403, and
  // 411 keeps its order.
  resources_->Call<&IResources::SwapProcesses>(411, 9999, result);
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(
      ProtocolHas("1118. SQL Ошибка при изменении порядка следования двух процессов : ORA-01403"));
  EXPECT_EQ(orders(), "411:3,412:2,413:1");

  int32_t res = -5;
  // The order is set as given: 7 lies outside 1 to 3, and no other process is renumbered.
  resources_->Call<&IResources::UpdateProcessOrder>(412, 7, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(orders(), "411:3,412:7,413:1");
}

TEST_F(ResourceZonesTest, ProcessParametersWithAUnitAreListedSwappedAndOrdered) {
  Variant list;
  int32_t rcode = -5;
  resources_->Call<&IResources::LoadParametersPP>(411, list, rcode);
  EXPECT_EQ(rcode, 2);  // 4102 has no unit
  // Rows come in show order, so 4103 (order 1) precedes 4101 (order 2) despite its higher id.
  EXPECT_EQ(Rows(list), (Rows_{"4103|410|градус|Время||1|1|0|4|TIME",
                               "4101|410|градус|Температура|плавки|0|2|44100|4|TEMP"}));

  const auto orders = [] {
    return Committed("select param_id || ':' || show_order from allparameters"
                     " where param_id in (4101, 4103) order by param_id");
  };
  int32_t res = -5;
  // Swapping exchanges the show orders 2 and 1.
  resources_->Call<&IResources::SwapProcParams>(4101, 4103, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(orders(), "4101:1,4103:2");
  // The show order is set as given, here 9.
  resources_->Call<&IResources::UpdateProcParamsOrder>(4103, 9, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(orders(), "4101:1,4103:9");
}

// Every operation of the technological model, with neutral arguments, on an object not yet
// registered: -202, outputs as the client sent them.
TEST_F(ResourceZonesTest, EveryOperationAnswersNotRegisteredBeforeRegistration) {
  // The new resources object is not registered, so every call answers as it would before
  // registration.
  const std::unique_ptr<remote::TResourcesStub> fresh = NewResources();
  const std::vector<const char*> names = {
      "GetZones", "InsertZone", "UpdateZone", "DeleteZone", "GetProcesses", "SwapProcesses",
      "UpdateProcessOrder", "SaveProcesses", "LoadParametersPP", "SwapProcParams",
      "UpdateProcParamsOrder", "SaveProcParams", "GetResList", "InsertResourse",
      "SaveResources", "SaveRealGroupRes", "LoadResParams", "SaveResParams", "GetRoles",
      "InsertProcessRole", "InsertParamRole", "UpdateProcessRole", "UpdateParamRole",
      "UpdateParamCanEditRole", "DeleteProcessRole", "DeleteParamRole", "InsertParamKind",
      "DeleteParmKind", "ClearBlankParams", "GetTraceProcesses", "UpdateProcTrace"};
  // The count guards the list: a name dropped from it fails here.
  EXPECT_EQ(names.size(), 31u);
  for (const char* name : names) {
    // Operations are found by name in the interface table, so a misspelt name fails the assertion
    // instead of being skipped.
    const orb::Operation* op = orb::FindOperation(remote::ResourcesInterface(), name);
    ASSERT_NE(op, nullptr) << name;
    // There is one slot per parameter plus one for the result, which sits at index param_count.
    std::array<orb::Value, orb::kMaxParams + 1> slots;
    // InitSlots gives each slot a neutral value of its parameter's type, which the outputs must
    // still hold after the call.
    orb::InitSlots(*op, slots.data());
    std::size_t read = 0;
    fresh->Invoke(*op, slots.data(), read);
    EXPECT_EQ(std::get<int32_t>(slots[op->param_count]), -202) << name;
    // Every Variant output must stay empty and every integer output 0.
    for (std::size_t i = 0; i < op->param_count; ++i) {
      if (const auto* v = std::get_if<Variant>(&slots[i])) {
        EXPECT_TRUE(v->IsEmpty()) << name;
      }
      if (const auto* n = std::get_if<int32_t>(&slots[i])) {
        EXPECT_EQ(*n, 0) << name;
      }
    }
  }
  // None of the 31 calls wrote anything: the three zones remain.
  EXPECT_EQ(Committed("select count(*)::text from zones"), "3");
}

}  // namespace
}  // namespace talvex::directory::testing
