#include "server/reports/property_kinds.h"

#include <gtest/gtest.h>

namespace talvex::reports {
namespace {

TEST(PropertyKinds, KindsAndSubtypes) {
  const std::pair<int32_t, uint8_t> kinds[] = {{1, 1},  {9, 2},  {12, 3}, {10, 4}, {11, 5},
                                               {16, 6}, {17, 7}, {0, 0},  {2, 0},  {-1, 0}};
  for (auto [docprop_kind, kind] : kinds) {
    EXPECT_EQ(MapPropertyKind(docprop_kind), kind) << docprop_kind;
  }
  const std::pair<int32_t, uint8_t> subtypes[] = {{100, 11}, {200, 12}, {300, 13}, {400, 14},
                                                  {500, 15}, {0, 0},    {13, 0},   {600, 0}};
  for (auto [code, subtype] : subtypes) EXPECT_EQ(MapPropertySubtype(code), subtype) << code;
}

TEST(PropertyKinds, ComputedPropertySqlBecomesALookupBlock) {
  struct Case {
    const char* sql;
    const char* block;
  };
  const Case cases[] = {
      {"SELECT v.value_id, v.name FROM vocabs v WHERE v.vocab_id = 5",
       "BEGIN SELECT  v.name  INTO :value  FROM vocabs v WHERE "
       " (v.value_id = text_as_type_of(v.value_id, :id)); End;"},
      {"SELECT to_char(c.id), c.a || ', ' || c.b FROM t c, u WHERE c.x = u.y",
       "BEGIN SELECT  c.a || ', ' || c.b  INTO :value  FROM t c, u WHERE "
       " (to_char(c.id) = text_as_type_of(to_char(c.id), :id)); End;"},
      // Missing markers: blocks the database rejects, nothing read outside the text.
      {"SELECT a FROM t WHERE b",
       "BEGIN SELECT SELECT a  INTO :value  FROM t WHERE  ( = text_as_type_of(, :id)); End;"},
      {"SELECT a, b FROM t",
       "BEGIN SELECT  b  INTO :value  (a = text_as_type_of(a, :id)); End;"},
      {"SELECT a, b", "BEGIN SELECT  INTO :value SELECT (a = text_as_type_of(a, :id)); End;"},
      {"", "BEGIN SELECT  INTO :value  ( = text_as_type_of(, :id)); End;"},
      {", ", "BEGIN SELECT  INTO :value ,  ( = text_as_type_of(, :id)); End;"},
      {"x WHERE  FROM ",
       "BEGIN SELECT x WHERE   INTO :value  ( = text_as_type_of(, :id)); End;"},
  };
  for (const Case& c : cases) EXPECT_EQ(RewritePropertySql(c.sql), c.block) << c.sql;
}

}  // namespace
}  // namespace talvex::reports
