// Before registration every kind design operation of the document forms object answers -202
// and reaches no session, over IIOP against the test server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "server/docformz/tests/kind_fixture.h"

namespace talvex::docformz {
namespace {

using remote::IDocFormz;
using Stub = remote::TDocFormzStub;

using KindUnregisteredTest = testing::KindDesignTest;

// Makes a second DocFormz object on the test server and calls it without registering it. Every one
// of the 32 operations must answer -202.
TEST_F(KindUnregisteredTest, AnUnregisteredObjectAnswers202ToEveryKindOperation) {
  std::unique_ptr<orb::Stub> stub = server_.NewObject("DocFormz", remote::kDocFormzIid);
  // dynamic_cast on a reference throws std::bad_cast if NewObject did not return a TDocFormzStub,
  // so the test stops there instead of calling through a wrong type.
  Stub& fresh = dynamic_cast<Stub&>(*stub);
  // This one-cell integer table stands in for every table argument of the cases.
  const Variant table = Table({core::akInteger}, {{1}});
  Variant list;
  std::string text;
  int32_t n = 0;
  // Each case pairs the name used in the trace with a lambda. The lambda makes the call and then,
  // through the comma operator, returns n, the status the call wrote back.
  const struct {
    const char* name;
    std::function<int32_t(Stub&)> call;  // the status
  } cases[] = {
      {"DocPInsertEvent", [&](Stub& d) { return d.Call<&IDocFormz::DocPInsertEvent>(1, 1, n), n; }},
      {"DocPDeleteEvent", [&](Stub& d) { return d.Call<&IDocFormz::DocPDeleteEvent>(1, 1, n), n; }},
      {"DocPInsertBasicEvents",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPInsertBasicEvents>(1, n), n; }},
      {"DocPGetProtectedList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetProtectedList>(1, list, n), n; }},
      {"DocPUpdateProtected",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPUpdateProtected>(1, 1, 1, n), n; }},
      {"RebuldTree", [&](Stub& d) { return d.Call<&IDocFormz::RebuldTree>(1, n), n; }},
      {"DocPGetPropertiesList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetPropertiesList>(1, list, n), n; }},
      {"DocPInsertProperty",
       [&](Stub& d) {
         // These outputs exist only to fill the call's parameters; the test never reads them.
         int32_t id = 0, order = 0;
         std::string err;
         return d.Call<&IDocFormz::DocPInsertProperty>(1, table, id, order, text, err, n), n;
       }},
      {"DocPUpdateProperty",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPUpdateProperty>(1, 1, table, text, n), n; }},
      {"DocPDeleteProperty",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPDeleteProperty>(1, 1, text, n), n; }},
      {"DocPExchangeKinds",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPExchangeKinds>(1, 2, n), n; }},
      {"DocPInsertProperties",
       [&](Stub& d) {
         // The same table serves as both the property list and the list of deleted ids.
         return d.Call<&IDocFormz::DocPInsertProperties>(1, table, table, text, n), n;
       }},
      {"DocPInsertPropEvents",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPInsertPropEvents>(table, n, text), n; }},
      {"DocFGetPropEventStatus",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocFGetPropEventStatus>(1, 1, Variant("a"), list, n), n;
       }},
      {"DocFSetPropEventStatus",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocFSetPropEventStatus>(table, table, table, n), n;
       }},
      {"DocPGetDisplayInfo",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetDisplayInfo>(1, list, n), n; }},
      {"DocPInsertDisplayInfo",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPInsertDisplayInfo>(1, table, n), n; }},
      {"DocPDeleteDisplayInfo",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPDeleteDisplayInfo>(1, n), n; }},
      {"DocPGetMUList", [&](Stub& d) { return d.Call<&IDocFormz::DocPGetMUList>(1, list, n), n; }},
      {"DocPGetMUid",
       [&](Stub& d) {
         int32_t id = 0;
         return d.Call<&IDocFormz::DocPGetMUid>(1, std::string("кг"), id, n), n;
       }},
      {"DocPGetMU", [&](Stub& d) { return d.Call<&IDocFormz::DocPGetMU>(1, 1, text, n), n; }},
      {"DocFGetMUAllList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocFGetMUAllList>(1, list, n), n; }},
      {"DocCGetKindInfo",
       [&](Stub& d) {
         std::string other;
         return d.Call<&IDocFormz::DocCGetKindInfo>(1, text, other, n), n;
       }},
      {"DocCGetPropertiesList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocCGetPropertiesList>(1, list, n), n; }},
      {"DocPGetRefKindList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetRefKindList>(1, list, n), n; }},
      {"DocPGetAllTablesList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetAllTablesList>(list, n), n; }},
      {"DocPGetVocabsList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetVocabsList>(list, n), n; }},
      {"DocPGetTableFieldsList",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocPGetTableFieldsList>(std::string("VOCABS"), list, n), n;
       }},
      {"DocPGetFunctionList",
       [&](Stub& d) { return d.Call<&IDocFormz::DocPGetFunctionList>(list, n), n; }},
      {"DocPTestSQL",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocPTestSQL>(std::string("delete from vocabs"), text, n), n;
       }},
      {"DocPGetSQLdata",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocPGetSQLdata>(std::string("select 1, 'a' from dual"), list,
                                                   n),
                n;
       }},
      {"DocPGetSqlView",
       [&](Stub& d) {
         return d.Call<&IDocFormz::DocPGetSqlView>(std::string("select 1, 'a' from dual where 1"),
                                                   1, list, n),
                n;
       }},
  };
  // The count is checked at compile time, so adding or dropping a case without changing the number
  // fails the build.
  static_assert(std::size(cases) == 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // n is reset to 1 before each call. A call that writes no status back then reads 1, and a -202
    // left over from the previous case cannot make it pass.
    n = 1;
    EXPECT_EQ(c.call(fresh), -202);
  }
}

}  // namespace
}  // namespace talvex::docformz
