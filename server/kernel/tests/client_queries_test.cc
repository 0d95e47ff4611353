// Lists by the client's own queries, over IIOP against the test server: they read, never
// write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/form_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
using Rows = std::vector<std::string>;

constexpr char kFailure[] = "784. SQL ошибка при получении данных по выборке из таблицы : ";

class ClientQueriesTest : public testing::FormsTest {
 protected:
  int32_t Data(const std::string& sql, Rows& rows) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::DocPGetSQLdata>(sql, list, res);
    rows = list.IsEmpty() ? Rows{} : TableRows(list);  // no list with -202 and -201
    return res;
  }
};

TEST_F(ClientQueriesTest, RowsAreAnIdAndATextByPosition) {
  Rows rows;
  EXPECT_EQ(Data("select document_id, doc_descr, dockind_id from documents_tree"
                 " where document_id in (48202, 48204) order by 1",
                 rows),
            0);
  EXPECT_EQ(rows, (Rows{"48202|Акт сверки", "48204|Счёт"}));
  EXPECT_EQ(Data("select document_id, doc_descr from documents_tree where document_id = -7",
                 rows),
            -202);
  EXPECT_TRUE(rows.empty());
}

TEST_F(ClientQueriesTest, NonNumericFirstColumnFailsWithTheTextInTheProtocol) {
  Rows rows;
  const std::string sql = "select doc_descr, doc_descr from documents_tree where document_id = 48202";
  EXPECT_EQ(Data(sql, rows), -201);
  EXPECT_TRUE(ProtocolHas(kFailure));
  EXPECT_TRUE(ProtocolHas("SQL: " + sql));
}

TEST_F(ClientQueriesTest, WritingTextsAreRefusedAndChangeNothing) {
  // The client's pending work stays as it was.
  ASSERT_EQ(Exec("Kernel", "update documents_tree set doc_descr = 'pending' where document_id ="
                           " 48204"),
            0);
  for (const std::string& sql :
       {std::string("delete from documents_tree where document_id = 48203"),
        std::string("select 1, 'a'; delete from documents_tree where document_id = 48203"),
        std::string("with gone as (delete from documents_tree where document_id = 48203"
                    " returning document_id) select document_id, 'a' from gone"),
        std::string("select create_copy(48201, null)::integer, 'a'")}) {
    Rows rows;
    EXPECT_EQ(Data(sql, rows), -201) << sql;
    EXPECT_TRUE(ProtocolHas("SQL: " + sql)) << sql;
  }
  EXPECT_TRUE(Holds("Kernel", "exists (select 1 from documents_tree where document_id = 48203)"));
  EXPECT_TRUE(Holds("Kernel", "(select doc_descr from documents_tree where document_id = 48204)"
                              " = 'pending'"));
  EXPECT_TRUE(Holds("Kernel", "(select count(*) from documents_tree where doc_descr ="
                              " 'Исходный') = 1"));
  kernel_->Call<&IKernel::Rollback>();
}

TEST_F(ClientQueriesTest, ViewComparesTheTextsLastExpressionWithTheId) {
  Variant list;
  int32_t res = -5;
  kernel_->Call<&IKernel::DocPGetSqlView>(
      "select document_id, doc_descr from documents_tree where document_id", 48203, list, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(list), (Rows{"48203|АКТ приёмки"}));
  kernel_->Call<&IKernel::DocPGetSqlView>(
      "select document_id, doc_descr from documents_tree where document_id", -7, list, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
