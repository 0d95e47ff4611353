// The XML exchange's separated lists and transport tables, without a database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/forms/xml_transport.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::forms {
namespace {

TEST(XmlTransportTest, ListItemsAreThePiecesASemicolonEnds) {
  const struct {
    Variant list;
    std::vector<std::string> items;
  } cases[] = {
      {Variant("7;8"), {"7"}},
      {Variant("7;8;"), {"7", "8"}},
      {Variant("A;;B;"), {"A", "", "B"}},
      {Variant(";"), {""}},
      {Variant("no end"), {}},
      {Variant(""), {}},
      {Variant::Null(), {}},
      {Variant(), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ListItems(c.list), c.items) << VarToStr(c.list);
  }
}

TEST(XmlTransportTest, TransportTablesJoinTheirRowsAndAnswerInOne) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString}, core::NullAware::kOn);
  for (const char* piece : {"<a>", "<b/>", "</a>"}) table.AddRow({std::string(piece)});
  EXPECT_EQ(TransportText(table.SaveToVariant(true)), "<a><b/></a>");

  EXPECT_EQ(kernel::testing::TableRows(TransportTable("<a/>")),
            std::vector<std::string>{"<a/>"});
  EXPECT_EQ(kernel::testing::TableRows(ClobTable(db::Value())),
            std::vector<std::string>{"файл пуст"});
  EXPECT_EQ(kernel::testing::TableRows(ClobTable(db::Value(std::string()))),
            std::vector<std::string>{""});
  // A text that was not sent is no table.
  EXPECT_ANY_THROW(TransportText(Variant()));
  EXPECT_ANY_THROW(TransportText(Variant("<a/>")));
}

}  // namespace
}  // namespace talvex::forms
