// Reading vocabularies as a registered client, over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::KernelServer;
using testing::LogIn;

class VocabulariesTest : public testing::LoggedInTest {
 protected:
  // Inserts two vocabularies once for the suite. Colors has the two root trees 20301 and 20305.
  // Loops consists of two entries that are each other's parent.
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into vocab_vocabs (vocab_id, vocab_name) values (950, 'Colors'),"
             " (951, 'Loops')",
             // Colors: 20301 > 20302 > 20303, 20301 > 20304 (no value), 20305 > 20306.
             "insert into vocabs (vocab_id, value_id, code, parent, value_access_type, name,"
             " value) values"
             " (950, 20301, 1, 0, 1, 'Тёплые', 'WARM'), (950, 20302, 2, 20301, 2, 'Красный', 'RED'),"
             " (950, 20303, 3, 20302, 0, 'Алый', ' SCARLET '), (950, 20304, 4, 20301, 0, 'Жёлтый', ''),"
             " (950, 20305, 5, 0, 0, 'Холодные', 'COLD'), (950, 20306, 6, 20305, 0, 'It''s', 'BLUE'),"
             // Loops: two entries each other's parent.
             " (951, 20311, 1, 20312, 0, 'L1', 'L1'), (951, 20312, 2, 20311, 0, 'L2', 'L2')",
         }) {
      // Each statement goes through the fixture's Run before any test logs in.
      Run(sql);
    }
  }



};

TEST_F(VocabulariesTest, ValueTreeIsWalkedDepthFirstWithTheClientsConditionAndOrder) {
  struct Case {
    const char* vocab;
    const char* sql;
    // The level and the start entry are passed to vocGetValue as given. Start 0 walks from the
    // roots, and -1 returns the top level only.
    int32_t level, start;
    // Nonzero means `start` is a code rather than a value id. For example, code 2 starts at 20302.
    char by_code;
    // SQL that goes after the condition. In the descending-code case it replaces the depth-first
    // order with the order by v.code desc.
    const char* end_sql;
    std::vector<int32_t> ids;
  };
  for (const Case& c : {
           // The depth-first walk visits 20301, then 20302 and its child 20303, then 20304, and
           // then the second tree, 20305 and 20306.
           Case{"Colors", "", -1, 0, 0, "", {20301, 20302, 20303, 20304, 20305, 20306}},
           Case{"COLORS", "", 3, 0, 0, "", {20302, 20304, 20306}},  // names ignore case;
           // the root is level 1
           Case{"Colors", "", -1, 20302, 0, "", {20302, 20303}},
           Case{"Colors", "", -1, 2, 1, "", {20302, 20303}},  // start by code
           Case{"Colors", "", -1, -1, 0, "", {20301, 20305}},  // the top level, no walk
           Case{"Colors", " and level <= 3", -1, 0, 0, " order by v.code desc",
                {20306, 20305, 20304, 20302, 20301}},
           Case{"Colors", " and v.name like 'Х%'", -1, -1, 0, "", {20305}},
           Case{"Nope", "", -1, 0, 0, "", {}},
       }) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::vocGetValue>(list, c.vocab, c.sql, c.level, c.start, c.by_code,
                                         c.end_sql, res);
    ASSERT_EQ(res, 0) << c.vocab << c.sql << c.start;
    core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    // Every answer has six columns, and column 3 has the byte kind.
    ASSERT_EQ(table.TypesCount(), 6);
    EXPECT_EQ(table.Types(3), core::akByte);
    std::vector<int32_t> ids;
    for (int32_t r = 0; r < table.Count(); ++r) ids.push_back(table.GetValue(r, 1).ToInt32());
    EXPECT_EQ(ids, c.ids) << c.vocab << c.sql << c.start;
  }

  Variant list;
  int32_t res = -5;
  // Reads 20302 to check its columns against the inserted row: column 0 holds the code, column 2
  // the parent, column 3 the access type, and columns 4 and 5 the name and the value.
  kernel_->Call<&IKernel::vocGetValue>(list, "Colors", "", -1, 20302, char(0), "", res);
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetValue(0, 0).ToInt32(), 2);
  EXPECT_EQ(table.GetValue(0, 2).ToInt32(), 20301);
  EXPECT_EQ(table.GetValue(0, 3).ToInt32(), 2);
  EXPECT_EQ(table.GetValue(0, 4).ToString(), "Красный");
  EXPECT_EQ(table.GetValue(0, 5).ToString(), "RED");
}

TEST_F(VocabulariesTest, ValueTreeFailsOnALoopInsteadOfWalkingForEver) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::vocGetValue>(list, "Loops", "", -1, 20311, char(0), "", res);
  // The walk from 20311 meets its own ancestor and answers -201. The protocol records the database
  // error message.
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("51. Ошибка при чтении данных из словаря : ORA-01436"));
}

TEST_F(VocabulariesTest, ValueIdByCodeNameOrValueBindsTheKey) {
  struct Case {
    int32_t regime;
    const char* vocab;
    const char* key;
    int32_t rcode;
  };
  for (const Case& c : {
           // Regime 1 looks up by code, bare or quoted. Regime 2 takes the name as a single SQL
           // literal. Regime 3 takes the value as raw text.
           Case{1, "Colors", "2", 20302}, Case{1, "colors", "'2'", 20302},
           Case{1, "Colors", "99", 0},  // missing: 0, not -202
           Case{2, "Colors", "'Красный'", 20302}, Case{2, "Colors", "'It''s'", 20306},
           Case{3, "Colors", "BLUE", 20306}, Case{3, "Colors", "It's", 0},
           Case{3, "Colors", "x' or value = 'BLUE", 0},
           Case{1, "Colors", "2) or (1=1", -59}, Case{2, "Colors", "Красный", -59},
           Case{4, "Colors", "2", -59}, Case{1, "Nope", "2", 0},
       }) {
    int32_t rcode = -5;
    kernel_->Call<&IKernel::vocGetValueId>(c.regime, c.vocab, c.key, rcode);
    EXPECT_EQ(rcode, c.rcode) << c.regime << " " << c.key;
  }
  EXPECT_TRUE(ProtocolHas("59. Ошибка при получении значения из словаря : "));
  // The protocol line for the refused bare name shows the key exactly as the client sent it.
  EXPECT_TRUE(ProtocolHas("str=get_vocab_valueid_by_name(get_vocab_id('Colors'), Красный)"));
}

TEST_F(VocabulariesTest, NameByCode) {
  struct Case {
    const char* code;
    int32_t result;
    const char* name;
  };
  // A missing code answers 0 with the text "null". A non-integer code answers -59 and clears the
  // name to empty.
  for (const Case& c : {Case{"3", 0, "Алый"}, Case{"99", 0, "null"}, Case{"abc", -59, ""}}) {
    std::string name = "x";
    int32_t result = -5;
    kernel_->Call<&IKernel::vocGetNameByCode>("Colors", c.code, name, result);
    EXPECT_EQ(result, c.result) << c.code;
    EXPECT_EQ(name, c.name) << c.code;
  }
}

TEST_F(VocabulariesTest, DisplayValueShowsThePathAndStopsAtALoop) {
  struct Case {
    const char* vocab;
    int32_t code, show_tree;
    const char* display;
  };
  // With show_tree set, the values from the root are joined with '/'. The spaces around SCARLET do
  // not show, and an empty value is shown as the bracketed text.
  for (const Case& c : {Case{"Colors", 3, 1, "WARM/RED/SCARLET"},
                        Case{"Colors", 3, 0, "SCARLET"},
                        Case{"Colors", 4, 1, "WARM/[без названия]"},
                        Case{"Colors", 99, 1, ""}, Case{"Nope", 3, 1, ""},
                        Case{"Loops", 1, 1, "L2/L1"}}) {
    std::string display = "x";
    int32_t res = -5;
    kernel_->Call<&IKernel::vocGetDisplayValue>(c.vocab, c.code, c.show_tree, display, res);
    // Every case answers res 0, including an unknown code or vocabulary, which give an empty
    // display.
    EXPECT_EQ(res, 0) << c.vocab << c.code;
    EXPECT_EQ(display, c.display) << c.vocab << c.code;
  }
}

TEST_F(VocabulariesTest, MaskedDisplayValueComesFromThePackage) {
  std::string display;
  int32_t res = -5;
  // Code 3 in Colors, where the path is built from the names instead of the values.
  kernel_->Call<&IKernel::vocGetMaskedDisplayValue>(3, 0, "Colors", 1, display, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(display, "Тёплые/Красный/Алый");
}

TEST_F(VocabulariesTest, MaskedDisplayValueAnswersMinusOneWhenThePackageFails) {
  // The second stub is created before the package function is renamed.
  std::unique_ptr<remote::TKernelStub> kernel = server_.NewKernel();
  Run("alter function pkg_hierarchy.get_vocabs_name(numeric, numeric, text, text, numeric)"
      " rename to get_vocabs_name_away");
  // The login on the new stub opens a session after the rename.
  ASSERT_EQ(LogIn(*kernel, "admin", testing::kAdminPassword).result, 0);  // a new session
  std::string display;
  int32_t res = -5;
  kernel->Call<&IKernel::vocGetMaskedDisplayValue>(3, 0, "Colors", 1, display, res);
  kernel->Call<&IKernel::DisconnectUser>();
  // The function is renamed back before the check, so the rest of the suite sees it again.
  Run("alter function pkg_hierarchy.get_vocabs_name_away(numeric, numeric, text, text, numeric)"
      " rename to get_vocabs_name");
  EXPECT_EQ(res, -1);
}

}  // namespace
}  // namespace talvex::kernel
