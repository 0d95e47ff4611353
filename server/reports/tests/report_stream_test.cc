#include "server/reports/report_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/reports/doc_table_names.h"
#include "server/reports/tests/stream_bytes.h"

namespace talvex::reports {
namespace {

using testing::Bytes;

TEST(ReportStream, RecordsOfASmallDocumentByteForByte) {
  ReportStream stream;
  Bytes expected;
  stream.Head(5);
  expected.u8('O').u8(5);
  stream.Head(300);
  expected.u8('N').u16(300);
  stream.GroupOpen(7);
  expected.u8('C').u8(7);
  stream.GroupOpen(256);
  expected.u8('D').u16(256);
  stream.GroupClose();
  expected.u8('U');

  struct Case {
    const char* what;
    uint16_t name, format;
    std::string text;
    std::string bytes;  // the record
  };
  const std::string t255(255, 'a'), t256(256, 'b'), t64000(64000, 'c'), t64001(64001, 'd');
  const Case cases[] = {
      {"255 bytes: 8-bit length, 8-bit indexes, no format", 3, 0, t255,
       Bytes().u8(0x80 | 8 | 1).u8(3).u8(255).raw(t255).str()},
      {"256 bytes: 16-bit length, with its format", 3, 4, t256,
       Bytes().u8(0x80 | 8 | 4 | 2).u8(3).u16(256).raw(t256).u8(4).str()},
      {"64000 bytes: still 16-bit", 3, 0, t64000,
       Bytes().u8(0x80 | 8 | 2).u8(3).u16(64000).raw(t64000).str()},
      {"64001 bytes: 32-bit", 3, 0, t64001,
       Bytes().u8(0x80 | 8 | 3).u8(3).u32(64001).raw(t64001).str()},
      {"blanks only: an empty field, its format not written", 3, 4, " \t \r\n",
       Bytes().u8(0x80 | 8).u8(3).str()},
      {"the empty text", 9, 0, "", Bytes().u8(0x80 | 8).u8(9).str()},
      {"padded: written with its blanks", 3, 0, "  x ",
       Bytes().u8(0x89).u8(3).u8(4).raw("  x ").str()},
      {"name 256: both indexes 16-bit though the format is small", 256, 4, "v",
       Bytes().u8(0x80 | 4 | 1).u16(256).u8(1).raw("v").u16(4).str()},
      {"format 256: both 16-bit", 2, 256, "v",
       Bytes().u8(0x80 | 4 | 1).u16(2).u8(1).raw("v").u16(256).str()},
      {"name 255 and format 255: both 8-bit", 255, 255, "v",
       Bytes().u8(0x80 | 8 | 4 | 1).u8(255).u8(1).raw("v").u8(255).str()},
      {"an empty field of name 256 is wide", 256, 0, "", Bytes().u8(0x80).u16(256).str()},
      {"Cyrillic as code page 1251, the length counting bytes", 1, 0, "Ёж №1",
       Bytes().u8(0x89).u8(1).u8(5).raw("\xA8\xE6 \xB9" "1").str()},
      {"a character without a code page 1251 form becomes '?'", 1, 0, "a€b→",
       Bytes().u8(0x89).u8(1).u8(4).raw("a\x88" "b?").str()},
  };
  for (const Case& c : cases) {
    ReportStream one;
    one.Field(c.name, c.format, c.text);
    EXPECT_EQ(one.Bytes(), c.bytes) << c.what;
    stream.Field(c.name, c.format, c.text);
    expected.raw(c.bytes);
  }
  EXPECT_EQ(stream.Bytes(), expected.str());
  stream.Clear();
  EXPECT_EQ(stream.Bytes(), "");
}

TEST(ReportStream, IndexSectionByteForByteWithALongNameCut) {
  const std::string long_name = "B" + std::string(300, 'x');  // 300 bytes after its letter
  const std::vector<std::string> names = {"*", "**EMPTY_DOC", "-АКТ", long_name, "+"};
  ReportStream stream;
  stream.IndexSection(names);

  const uint32_t first = 7 + 5 * 5;
  const uint32_t stored = 0 + 10 + 3 + 255 + 0;
  Bytes expected;
  expected.u8('S').u8('I').u32(first + stored + 1);
  expected.u16(5).u32(0).u8(0);
  expected.u32(first).u8(0);
  expected.u32(first).u8(10);
  expected.u32(first + 10).u8(3);
  expected.u32(first + 13).u8(255);
  expected.u32(first + 268).u8(0);
  expected.raw("*EMPTY_DOC").raw("\xC0\xCA\xD2").raw(std::string(255, 'x'));
  expected.u8('E');
  EXPECT_EQ(stream.Bytes(), expected.str());
}

TEST(ReportStream, IndexSectionOfNoNames) {
  ReportStream stream;
  stream.IndexSection({});
  EXPECT_EQ(stream.Bytes(), Bytes().u8('S').u8('I').u32(8).u16(0).u32(0).u8(0).u8('E').str());
}

TEST(DocTableNames, ReservedEntriesFirstAndNamesFoldedInAnyCase) {
  TDocTableNames names;
  EXPECT_EQ(std::vector<std::string>(names.Names().begin(), names.Names().end()),
            (std::vector<std::string>{"*", "**EMPTY_DOC", "**EMPTY_FLD"}));
  EXPECT_EQ(names.IndexOf("**empty_doc"), TDocTableNames::FEmptyDocIndex);

  struct Case {
    const char* name;
    uint16_t index;
  };
  const Case cases[] = {
      {"-Договор", 3},  {"-ДОГОВОР", 3}, {"-договор", 3}, {"AНомер", 4},  {"aномер", 4},
      {"-Ёлка", 5},     {"-ёЛКА", 5},    {"BНомер", 6},   {"-Договор", 3}, {"+шт", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(names.IndexOf(c.name), c.index) << c.name;
  // The first spelling is the one kept.
  EXPECT_EQ(names.Names()[3], "-Договор");
  EXPECT_EQ(names.Names().size(), 8u);
}

TEST(DocTableNames, HoldsAtMost65535Names) {
  TDocTableNames names;
  for (size_t i = names.Names().size(); i < TDocTableNames::kMaxNames; ++i) {
    names.IndexOf("A" + std::to_string(i));
  }
  EXPECT_EQ(names.IndexOf("A65534"), 65534);
  EXPECT_EQ(names.IndexOf("a65534"), 65534);
  EXPECT_THROW(names.IndexOf("A65535"), std::range_error);
  EXPECT_EQ(names.Names().size(), TDocTableNames::kMaxNames);
}

}  // namespace
}  // namespace talvex::reports
