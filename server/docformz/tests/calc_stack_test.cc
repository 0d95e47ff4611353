// The document forms object's calculation call stack, the calculation functions of a kind and
// the computed view property, over IIOP against the test server. The stand-in's RUN records
// each call as done and runs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/docformz/tests/formalized_fixture.h"

namespace talvex::docformz {
namespace {

using kernel::testing::TableRows;
using remote::IDocFormz;
namespace calc = kernel::testing::calc;

class CalcStackTest : public testing::FormalizedDocumentsTest {
 protected:
  struct Managed {
    int32_t result = -5, return_code = -5;
    std::string responce = "x";
    Variant list;
  };
  Managed Manage(int32_t command, int32_t session_num = -1) {
    Managed m;
    docformz_->Call<&IDocFormz::DocFCalcStackManage>(command, m.responce, m.return_code, m.list,
                                                     session_num, m.result);
    return m;
  }
  int32_t Add(const std::string& function, int32_t document_id, int32_t docprop_id) {
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFCalcStackAdd>(function, document_id, docprop_id, res);
    return res;
  }
  // Whether the package state of the client's session `purpose` holds the calls of the
  // newest stack it handed out.
  bool HoldsNewestStack(const std::string& purpose) {
    return Holds(purpose,
                 "compat.package_state_get('docf_calc_call_stack_cover', 'calls:' ||"
                 " (compat.package_state_get('docf_calc_call_stack_cover', 'next_stack')::integer"
                 " - 1)) is not null");
  }
  int ProtocolCount(const std::string& text) const {
    const std::vector<std::string> lines = Protocol();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
};

TEST_F(CalcStackTest, FunctionsOfAKindAndOfEveryKindBelowItWithScriptsCutAtTheBar) {
  struct Case {
    int32_t dockind_id;
    std::vector<std::string> rows;
  };
  // calc_total|arg1 and calc_deep|a|b are cut at their first bar; calc_sum has none.
  const std::string total = "Итог|37001|37101|calc_total|19", sum = "Сумма|37002|37102|calc_sum|19",
                    deep = "Глубже|37003|37107|calc_deep|19";
  for (const Case& c : {Case{calc::kTop, {total, sum, deep}}, Case{calc::kMiddle, {sum, deep}},
                        Case{calc::kLeaf, {deep}}, Case{37999, {}}}) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocFCalcGetFunctionList>(c.dockind_id, list, res);
    EXPECT_EQ(res, 0) << c.dockind_id;
    EXPECT_EQ(TableRows(list), c.rows) << c.dockind_id;
  }
}

TEST_F(CalcStackTest, CommandsThatNeedAStackFailWithoutOneAndOthersDoNothing) {
  struct Case {
    int32_t command, result;
  };
  for (const Case& c : {Case{2, -201}, Case{3, -201}, Case{4, -201}, Case{5, -201}, Case{0, 0},
                        Case{9, 0}}) {
    const Managed m = Manage(c.command);
    EXPECT_EQ(m.result, c.result) << c.command;
    EXPECT_EQ(m.return_code, 0) << c.command;
    EXPECT_EQ(m.responce, "") << c.command;
    EXPECT_EQ(ProtocolCount("Error during DocFCalcStackManage(" + std::to_string(c.command) +
                            ") : pkgDocfCalcCallStackCover not created"),
              c.result == 0 ? 0 : 1)
        << c.command;
  }
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), -201);
  EXPECT_EQ(ProtocolCount("Error during DocFCalcStackAdd(...) [ошибка при добавлении функции "
                          "calc_sum в стек вызовов] : pkgDocfCalcCallStackCover not created"),
            1);
}

TEST_F(CalcStackTest, ASecondOpenFailsAndKeepsTheOpenStack) {
  EXPECT_EQ(Manage(1).result, 0);
  EXPECT_EQ(Manage(1).result, -201);
  EXPECT_EQ(ProtocolCount("Error during DocFCalcStackManage(1) :"
                          " pkgDocfCalcCallStackCover currently created"),
            1);
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), 0);
  EXPECT_EQ(Manage(3).result, 0);
}

TEST_F(CalcStackTest, UnknownSessionNumberMeansTheMainSession) {
  EXPECT_EQ(Manage(1, 77).result, 0);
  EXPECT_TRUE(HoldsNewestStack("Kernel"));
  EXPECT_EQ(Manage(3).result, 0);
}

TEST_F(CalcStackTest, StackOpenedOnASessionRunsThereIsReadAndClosed) {
  const int32_t number = NumSession();
  ASSERT_GT(number, 0);
  const std::string purpose = "DocFormz" + std::to_string(number);
  EXPECT_EQ(Manage(1, number).result, 0);
  EXPECT_TRUE(HoldsNewestStack(purpose));

  // Before a run the log is empty: command 5 writes nothing.
  const Managed empty = Manage(5);
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.return_code, 0);
  EXPECT_TRUE(TableRows(empty.list).empty());
  EXPECT_EQ(ProtocolCount("Results of execute pkgDocfCalcCallStackCover.Log("), 0);

  // The name travels as a value: a text that is no function is recorded, never run.
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), 0);
  EXPECT_EQ(Add("x'); drop table vocabs; --", calc::kTarget, calc::kTotal), 0);
  const std::vector<std::string> rows = {
      "calc_sum(37201,37102)|null||0|[37201|37102]|[]",
      "x'); drop table vocabs; --(37202,37101)|null||0|[37202|37101]|[]"};
  // Commands after the first need no session number: the stack stays where it was opened.
  const Managed run = Manage(2);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.return_code, 0);
  EXPECT_EQ(run.responce, "");
  EXPECT_EQ(TableRows(run.list), rows);
  EXPECT_EQ(ProtocolCount("Results of execute"), 0);  // the run's text is dropped
  EXPECT_EQ(Run("select count(*) from vocabs where value_id = 3853"), "1");

  const Managed log = Manage(4);
  EXPECT_EQ(log.result, 0);
  EXPECT_EQ(log.return_code, 0);
  EXPECT_EQ(TableRows(log.list), rows);

  const Managed to_protocol = Manage(5);
  EXPECT_EQ(to_protocol.result, 0);
  EXPECT_EQ(TableRows(to_protocol.list), rows);
  EXPECT_EQ(ProtocolCount("Results of execute pkgDocfCalcCallStackCover.Log("), 1);
  EXPECT_TRUE(ProtocolHas("[F-0]: calc_sum(37201,37102) ORA_ERR_MESS=null, USER_MESS=[empty],"
                          " RETURN_CODE=0 REFRESH_PATH=37201.37102 ERR_PROP_LIST=[empty]"));
  EXPECT_TRUE(ProtocolHas("[F-1]: x'); drop table vocabs; --(37202,37101) ORA_ERR_MESS=null"));

  EXPECT_EQ(Manage(3).result, 0);
  EXPECT_FALSE(HoldsNewestStack(purpose));
  for (int32_t command : {4, 5, 2, 3}) {
    EXPECT_EQ(Manage(command).result, -201) << command;
  }
  EXPECT_EQ(Add("calc_sum", calc::kCard, calc::kSum), -201);
  // Closed, a stack may be opened again.
  EXPECT_EQ(Manage(1, number).result, 0);
  EXPECT_EQ(Manage(3).result, 0);
}

TEST_F(CalcStackTest, StackGoesWithTheSessionItWasOpenedOn) {
  const int32_t number = NumSession();
  EXPECT_EQ(Manage(1, number).result, 0);
  int32_t res = -5;
  docformz_->Call<&IDocFormz::DocFFreeNumSession>(number, res);
  EXPECT_EQ(Manage(4).result, -201);
  EXPECT_EQ(ProtocolCount("Error during DocFCalcStackManage(4) : pkgDocfCalcCallStackCover not"
                          " created"),
            1);
  EXPECT_EQ(Manage(1).result, 0);  // a new one may be opened
  EXPECT_EQ(Manage(3).result, 0);
}

TEST_F(CalcStackTest, ViewFieldReadsThePropertyAtTheLevelOfReferences) {
  struct Case {
    int32_t level;
    std::vector<std::string> rows;
  };
  for (const Case& c : {Case{0, {"своё||"}}, Case{1, {"чужое|верх|"}}}) {
    Variant list;
    int32_t res = -5;
    docformz_->Call<&IDocFormz::DocfCalcView>(calc::kCard, calc::kValue, c.level, list, res);
    EXPECT_EQ(res, 0) << c.level;
    EXPECT_EQ(TableRows(list), c.rows) << c.level;
  }
}

}  // namespace
}  // namespace talvex::docformz
