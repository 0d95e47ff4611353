// The conversion of a calculation stack's log into the client's table, the count, the return
// code and the protocol text, on hand-made entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/forms/calc_stack_log.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::forms {
namespace {

using kernel::testing::TableRows;
using Entries = std::vector<std::optional<CalcLogEntry>>;
using Refresh = CalcLogEntry::Refresh;

CalcLogEntry Entry(std::optional<std::string> descr, std::optional<std::string> ora,
                   std::optional<std::string> user, std::optional<int32_t> code) {
  CalcLogEntry entry;
  entry.function_descr = std::move(descr);
  entry.ora_err_mess = std::move(ora);
  entry.user_mess = std::move(user);
  entry.return_code = code;
  return entry;
}

CalcLogEntry With(CalcLogEntry entry, std::optional<std::vector<std::optional<Refresh>>> refresh,
                  std::optional<std::vector<std::optional<int32_t>>> errors) {
  entry.refresh_doc_list = std::move(refresh);
  entry.err_prop_list = std::move(errors);
  return entry;
}

TEST(CalcStackLogTest, EntriesBecomeRowsCountCodeAndText) {
  struct Case {
    const char* name;
    Entries entries;
    std::vector<std::string> rows;
    int32_t count, return_code;
    std::string text;
    // The column count of each row's refresh table: none without a REFRESH_DOC_LIST.
    std::vector<int32_t> refresh_columns;
  };
  const std::vector<Case> cases = {
      {"a success then a failure of code 4",
       {With(Entry("f(10,20)", "", "ok", 0), std::vector<std::optional<Refresh>>{Refresh{10, 20}},
             std::vector<std::optional<int32_t>>{}),
        With(Entry("g(11, 21)", std::nullopt, std::nullopt, 4), std::nullopt,
             std::vector<std::optional<int32_t>>{5, std::nullopt})},
       {"f(10,20)|[empty]|ok|0|[10|20]|[]", "g(11, 21)|null||4|[]|[5;0]"},
       1,
       4,
       "[F-0]: f(10,20) ORA_ERR_MESS=[empty], USER_MESS=ok, RETURN_CODE=0 REFRESH_PATH=10.20"
       " ERR_PROP_LIST=[empty]\r\n"
       "[F-1]: g(11, 21) ORA_ERR_MESS=null, USER_MESS=[empty], RETURN_CODE=4"
       " REFRESH_PATH=not assigned ERR_PROP_LIST=[5, 0]",
       {2, 0}},
      {"missing and empty texts, a missing code",
       {With(Entry(std::nullopt, "", "", std::nullopt), std::vector<std::optional<Refresh>>{},
             std::nullopt)},
       {"null|[empty]||-1|[]|[]"},
       1,
       -1,
       "[F-0]: null ORA_ERR_MESS=[empty], USER_MESS=[empty], RETURN_CODE=null"
       " REFRESH_PATH=[empty] ERR_PROP_LIST=[empty]",
       {2}},
      {"an empty log", {}, {}, 0, 0, "", {}},
      {"a NULL entry keeps its index; NULL refresh items are skipped, NULL ids read 0",
       {Entry("a( 7 ,1)", "e", "u", -3), std::nullopt, Entry("b(x7,1)", "e", "u", 2),
        Entry("c(1 2,1)", "e", "u", 0),
        With(Entry("d(8)", "e", "u", 0),
             std::vector<std::optional<Refresh>>{Refresh{std::nullopt, 7}, std::nullopt,
                                                 Refresh{9, std::nullopt}},
             std::nullopt)},
       {"a( 7 ,1)|e|u|-3|[]|[]", "b(x7,1)|e|u|2|[]|[]", "c(1 2,1)|e|u|0|[]|[]",
        "d(8)|e|u|0|[0|7;9|0]|[]"},
       1,
       0,
       "[F-0]: a( 7 ,1) ORA_ERR_MESS=e, USER_MESS=u, RETURN_CODE=-3 REFRESH_PATH=not assigned"
       " ERR_PROP_LIST=[empty]\r\n"
       "[F-2]: b(x7,1) ORA_ERR_MESS=e, USER_MESS=u, RETURN_CODE=2 REFRESH_PATH=not assigned"
       " ERR_PROP_LIST=[empty]\r\n"
       "[F-3]: c(1 2,1) ORA_ERR_MESS=e, USER_MESS=u, RETURN_CODE=0 REFRESH_PATH=not assigned"
       " ERR_PROP_LIST=[empty]\r\n"
       "[F-4]: d(8) ORA_ERR_MESS=e, USER_MESS=u, RETURN_CODE=0 REFRESH_PATH=0.7/9.0"
       " ERR_PROP_LIST=[empty]",
       {0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CalcLogOutputs out = ConvertCalcLog(c.entries);
    EXPECT_EQ(TableRows(out.table.SaveToVariant(true)), c.rows);
    EXPECT_EQ(out.count, c.count);
    EXPECT_EQ(out.return_code, c.return_code);
    EXPECT_EQ(out.text, c.text);
    // As the client reads the table.
    core::TAnyArray sent = core::TAnyArray::CreateFromVariant(out.table.SaveToVariant(true), true,
                                                              core::NullAware::kOn);
    std::vector<int32_t> refresh_columns;
    for (int32_t r = 0; r < sent.Count(); ++r) {
      refresh_columns.push_back(sent.GetNested(r, 4).TypesCount());
    }
    EXPECT_EQ(refresh_columns, c.refresh_columns);
  }
}

}  // namespace
}  // namespace talvex::forms
