// Links between vocabularies, read and replaced by a registered client, over IIOP against the
// test server.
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

class VocabularyLinksTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into vocab_vocabs (vocab_id, vocab_name) values (970, 'Fruits'),"
             " (971, 'Tastes'), (972, 'Sizes')",
             "insert into vocabs (vocab_id, value_id, code, parent, name) values"
             " (970, 9601, 1, 0, 'Яблоко'), (971, 9611, 1, 0, 'Сладкий'),"
             " (971, 9612, 2, 0, 'Кислый'), (972, 9621, 1, 0, 'Крупный')",
             // A link of the same entry into a third vocabulary: never touched here.
             "insert into vocabs_links (value1_id, value2_id) values (9601, 9621)",
         }) {
      Run(sql);
    }
  }


  // The committed links of 9601, as "9611,9621".
  static std::string Committed() {
    return Run("select coalesce(string_agg(value2_id::text, ',' order by value2_id), '')"
               " from vocabs_links where value1_id = 9601");
  }
  // The links the client sees, and the status.
  std::vector<int32_t> Linked(int32_t& res) {
    Variant list;
    res = -5;
    kernel_->Call<&IKernel::voclnkGetValues>("Fruits", "Tastes", 9601, list, res);
    std::vector<int32_t> ids;
    if (res != 0) return ids;
    core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    for (int32_t r = 0; r < table.Count(); ++r) ids.push_back(table.GetValue(r, 0).ToInt32());
    return ids;
  }
  int32_t Set(const std::vector<int32_t>& ids) {
    core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
    for (int32_t id : ids) table.AddRow({id});
    int32_t res = -5;
    kernel_->Call<&IKernel::voclnkSetValues>("Fruits", "Tastes", 9601, table.SaveToVariant(true),
                                             res);
    return res;
  }

};

TEST_F(VocabularyLinksTest, LinksAreSetReadAndEmptiedAtTheClientsCommit) {
  int32_t res = 0;
  EXPECT_TRUE(Linked(res).empty());
  EXPECT_EQ(res, -202);

  ASSERT_EQ(Set({9611, 9612}), 0);
  EXPECT_EQ(Linked(res), (std::vector<int32_t>{9611, 9612}));
  EXPECT_EQ(Committed(), "9611,9612,9621");

  ASSERT_EQ(Set({9612}), 0);
  EXPECT_EQ(Committed(), "9612,9621");

  // An empty list removes the links, but only the client's commit makes it so for others.
  ASSERT_EQ(Set({}), 0);
  EXPECT_TRUE(Linked(res).empty());
  EXPECT_EQ(res, -202);
  EXPECT_EQ(Committed(), "9612,9621");
  kernel_->Call<&IKernel::Commit>();
  EXPECT_EQ(Committed(), "9621");

  kernel_->Call<&IKernel::voclnkInsertValue>();  // reserved: does nothing
  EXPECT_EQ(Committed(), "9621");
}

}  // namespace
}  // namespace talvex::kernel
