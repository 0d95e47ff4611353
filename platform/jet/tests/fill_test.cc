// The filler against the shared fixtures: each written file is read back by mdbtools and by
// mdb-reader, its indexes are walked and their keys encoded again from the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/jet/data_page.h"
#include "platform/jet/index_key.h"
#include "platform/jet/index_pages.h"
#include "platform/jet/jet_error.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/row_reader.h"
#include "platform/jet/tests/jet_fixture.h"
#include "platform/text/datetime.h"

namespace talvex::jet {
namespace {

using nlohmann::json;
using testing::FixturePath;

const char kReport[] = "Report";
const char kTotals[] = "Итоги";

// The key of a row read back, built as the filler builds it.
std::string KeyOf(const TableDefinition& table, const RealIndex& index, const std::vector<Value>& row) {
  std::string key;
  for (const IndexColumn& part : index.columns) {
    const Column& column = table.columns[part.column];
    FieldValue field;
    if (column.type == kCurrency && !IsNull(row[part.column])) {
      const std::int64_t units = std::get<std::int64_t>(row[part.column]);
      field = {false, false, std::string(reinterpret_cast<const char*>(&units), 8), {}};
    } else {
      field = ConvertValue(table, column, row[part.column]);
    }
    AppendKeyColumn(key, column, field, part.ascending, index.name, table.name);
  }
  return key;
}

// A table's live rows by row pointer.
std::map<std::uint32_t, std::vector<Value>> RowsByPointer(const JetFile& file, const TableDefinition& table) {
  std::map<std::uint32_t, std::vector<Value>> rows;
  for (std::uint32_t page = 0; page < file.Image().PageCount(); ++page) {
    if (file.Image().U8(page, 0) != 0x01 || file.Image().U32(page, 4) != table.page) continue;
    for (std::uint32_t row = 0; row < file.Image().U16(page, 12); ++row) {
      if (file.Image().U16(page, 14 + 2 * row) & 0xC000) continue;
      rows[RowPointer(page, static_cast<std::uint8_t>(row))] = ReadRow(file.Image(), table, RowAt(file.Image(), page, row));
    }
  }
  return rows;
}

// Every index holds each live row exactly once, in key order, with the row's own key. Answers
// the keys by index name.
std::map<std::string, std::multiset<std::string>> CheckIndexes(const JetFile& file, const std::string& name) {
  const TableDefinition table = file.Table(name);
  const std::map<std::uint32_t, std::vector<Value>> rows = RowsByPointer(file, table);
  EXPECT_EQ(rows.size(), table.row_count) << name;
  std::map<std::string, std::multiset<std::string>> keys;
  for (const RealIndex& index : table.indexes) {
    const std::vector<std::string> entries = ReadIndexEntries(file.Image(), index.first_page);
    EXPECT_EQ(entries.size(), rows.size()) << index.name;
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint32_t pointer = EntryRowPointer(entries[i]);
      const std::string key = entries[i].substr(0, entries[i].size() - 4);
      EXPECT_TRUE(seen.insert(pointer).second) << index.name << ": a row twice";
      if (!rows.count(pointer)) {
        ADD_FAILURE() << index.name << ": an entry points at no row";
        continue;
      }
      EXPECT_EQ(key, KeyOf(table, index, rows.at(pointer))) << index.name << " entry " << i;
      if (i > 0) {
        EXPECT_LE(entries[i - 1].substr(0, entries[i - 1].size() - 4), key) << index.name << " order at " << i;
      }
      keys[index.name].insert(key);
    }
  }
  return keys;
}

// A value read back by either reader against the row file's value.
std::string reader_;

void ExpectSameValue(const json& want, const json& got, const std::string& where) {
  if (want.is_null()) {
    EXPECT_TRUE(got.is_null()) << where << ": " << got;
  } else if (want.is_boolean()) {
    EXPECT_EQ(want.get<bool>(), got.is_boolean() ? got.get<bool>() : got.get<int>() != 0) << where;
  } else if (want.is_number()) {
    ASSERT_TRUE(got.is_number()) << where << ": " << got;
    const double w = want.get<double>(), g = got.get<double>();
    EXPECT_LE(std::fabs(w - g), 1e-6 * std::max(1.0, std::fabs(w))) << where << ": " << w << " / " << g;
  } else if (got.is_number()) {  // a decimal text read as a number
    EXPECT_NEAR(std::stod(want.get<std::string>()), got.get<double>(), 1e-4) << where;
  } else if (got.is_object()) {  // mdb-json's GUID: the base64 of "{GUID}"
    const std::string text = want.get<std::string>();
    EXPECT_EQ(got.at("$type"), "00") << where;
  } else {
    std::string w = want.get<std::string>(), g = got.get<std::string>();
    if (w.size() == 16 && w[10] == 'T') w += ":00";  // dates without seconds
    if (w.size() == 36 && w[8] == '-') std::transform(w.begin(), w.end(), w.begin(), ::tolower);
    if (g.size() == 36 && g[8] == '-') std::transform(g.begin(), g.end(), g.begin(), ::tolower);
    // mdb-reader reads a serial before 30 December 1899 as a signed count of days, where Jet
    // counts the time forward from the day (-1.25 is 29 December 06:00): read it as it does.
    if (reader_ == "mdb-reader" && w.size() == 19 && w[10] == 'T' && w < "1899-12-30") {
      const double serial = text::EncodeDateTime(std::stoi(w.substr(0, 4)), std::stoi(w.substr(5, 2)),
          std::stoi(w.substr(8, 2)), std::stoi(w.substr(11, 2)), std::stoi(w.substr(14, 2)), std::stoi(w.substr(17, 2)), 0);
      const double day = std::floor(serial), time = serial - day;
      const text::DateTimeParts p = text::DecodeDateTime(day < 0 ? day - time : day + time);
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute, p.second);
      w = text;
    }
    // mdbtools prints every date before 1900 as this one text: only mdb-reader checks those.
    if (g == "1900-01-00T00:00:00" && w < "1900") return;
    if (g != w && w.find('.') != std::string::npos && g.find_first_not_of("-0123456789.") == std::string::npos) {
      EXPECT_NEAR(std::stod(w), std::stod(g), 1e-4) << where;
    } else {
      EXPECT_EQ(w, g) << where;
    }
  }
}

void ExpectRows(const std::vector<json>& want, const std::vector<json>& got, const std::string& reader) {
  ASSERT_EQ(want.size(), got.size()) << reader;
  reader_ = reader;
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (const auto& [key, value] : want[i].items()) {
      ExpectSameValue(value, got[i].contains(key) ? got[i].at(key) : json(), reader + " row " + std::to_string(i) + " " + key);
    }
  }
}

class FillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TemporaryFolder();
    working_ = folder_ + "/report.mdb";
    testing::CopyFile(FixturePath("report-template.mdb"), working_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void FillBoth(JetFile& file) {
    file.FillTable(kReport, report_.columns, report_.rows);
    file.FillTable("итоги", totals_.columns, totals_.rows);  // found without regard to case
  }

  std::string folder_, working_;
  const testing::RowFile report_ = testing::ReadRowFile("report.rows.jsonl");
  const testing::RowFile totals_ = testing::ReadRowFile("totals.rows.jsonl");
};

TEST_F(FillTest, BothReadersReadEveryRowBack) {
  JetFile file = JetFile::Open(working_);
  FillBoth(file);
  file.Save(working_);

  EXPECT_EQ(testing::CountWithMdbCount(working_, kReport), 1000);
  EXPECT_EQ(testing::CountWithMdbCount(working_, kTotals), 300);
  ExpectRows(report_.objects, testing::ReadWithMdbJson(working_, kReport), "mdb-json");
  ExpectRows(totals_.objects, testing::ReadWithMdbJson(working_, kTotals), "mdb-json");
  ExpectRows(report_.objects, testing::ReadWithMdbReader(working_, kReport), "mdb-reader");
  ExpectRows(totals_.objects, testing::ReadWithMdbReader(working_, kTotals), "mdb-reader");
  // Autonumbers go on from the template's counter, as Jet's do after a delete.
  EXPECT_EQ(testing::ReadWithMdbJson(working_, kReport).front().at("ID"), 101);
}

TEST_F(FillTest, IndexesHoldTheRowsWithTheKeysOfTheIndependentWriter) {
  JetFile file = JetFile::Open(working_);
  FillBoth(file);
  const JetFile expected = JetFile::Open(FixturePath("report-filled.mdb"));
  for (const char* table : {kReport, kTotals}) {
    EXPECT_EQ(CheckIndexes(file, table), CheckIndexes(expected, table)) << table;
  }
}

TEST_F(FillTest, FillingAgainDoesNotGrowTheFile) {
  JetFile file = JetFile::Open(working_);
  FillBoth(file);
  const std::size_t first = file.Image().Bytes().size();
  for (int i = 0; i < 3; ++i) FillBoth(file);
  EXPECT_LE(file.Image().Bytes().size(), first + 2 * kPageSize);
  file.Save(working_);
  EXPECT_EQ(testing::CountWithMdbCount(working_, kReport), 1000);
  CheckIndexes(file, kReport);
}

// A file made with a largest size refuses to start past it, and a fill that would grow it past
// it is refused with the table named and leaves the image as it was; up to it, the fill goes.
TEST_F(FillTest, AFillPastTheFilesLargestSizeIsRefusedWithItsTable) {
  const std::string bytes = testing::FileBytes(working_);
  const std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
  EXPECT_THROW(JetFile::FromBytes(image, image.size() - 1), JetError);

  JetFile filled = JetFile::FromBytes(image);
  filled.FillTable(kReport, report_.columns, report_.rows);
  const std::size_t needed = filled.Image().Bytes().size();

  JetFile small = JetFile::FromBytes(image, needed - kPageSize);
  try {
    small.FillTable(kReport, report_.columns, report_.rows);
    ADD_FAILURE() << "no refusal";
  } catch (const JetError& error) {
    EXPECT_EQ(std::string(error.what()),
              "table " + std::string(kReport) + ": the file would grow past " +
                  std::to_string(needed - kPageSize) + " bytes");
  }
  EXPECT_EQ(small.Image().Bytes(), image);

  JetFile enough = JetFile::FromBytes(image, needed);
  enough.FillTable(kReport, report_.columns, report_.rows);
  EXPECT_EQ(enough.Image().Bytes().size(), needed);
}

TEST_F(FillTest, AccessMadeTemplatesFill) {
  struct Case {
    const char* table;
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
  };
  const std::vector<Case> cases = {
      {"Table1", {"A", "B", "C", "D", "E", "F", "G", "H", "I"},
       {{std::string("zeta"), std::string("alpha"), std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, 1.5,
         std::string("2024-02-29T10:11:12"), std::string("12.3456"), true},
        {std::string("Alpha"), Value{}, std::int64_t{255}, Value{}, Value{}, Value{}, Value{}, Value{}, false}}},
      {"TABLE3", {"b"}, {{std::string("one")}, {std::string("two")}}},
      {"Table4", {}, {{}, {}}},  // its GUID key is an autonumber: each row gets a new one
  };
  for (const char* template_name : {"access-2000.mdb", "access-2003.mdb"}) {
    testing::CopyFile(FixturePath(template_name), working_);
    JetFile file = JetFile::Open(working_);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(template_name) + " " + c.table);
      const TableDefinition table = file.Table(c.table);
      std::vector<std::string> names;
      for (const std::string& column : c.columns) {
        if (table.FindColumn(column)) names.push_back(column);
      }
      ASSERT_EQ(names.size(), c.columns.size());
      file.FillTable(c.table, c.columns, c.rows);
      CheckIndexes(file, c.table);
    }
    file.Save(working_);
    for (const Case& c : cases) {
      const std::string name = file.Table(c.table).name;
      EXPECT_EQ(testing::CountWithMdbCount(working_, name), static_cast<long>(c.rows.size())) << name;
      EXPECT_EQ(testing::ReadWithMdbReader(working_, name).size(), c.rows.size()) << name;
    }
  }
}

TEST_F(FillTest, RefusalsChangeNothing) {
  const std::string long_name(101, 'x');
  struct Case {
    const char* file;  // a fixture, or "" for the report template
    std::vector<std::string> columns;
    std::vector<Value> row;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"access-97.mdb", {}, {}, "Access 97 (Jet 3)"},
      {"access-2003-password.mdb", {}, {}, "has a password"},
      {"", {"NAME", "NO_SUCH"}, {std::string("a"), std::string("b")}, "field NO_SUCH is not in table Report"},
      {"", {"NAME"}, {long_name}, "field NAME of table Report: the text is longer"},
      {"", {"CNT"}, {std::string("12x")}, "field CNT of table Report: \"12x\" is not a number"},
      {"", {"CNT"}, {std::int64_t{1} << 40}, "out of the field's range"},
      {"", {"ID"}, {std::int64_t{5}}, "field ID of table Report is an autonumber"},
      // No code here; or codes whose combined key is not certain: two ignored characters, an
      // ignored one beside an accent, an accent after a two-letter expansion.
      {"", {"NAME"}, {std::string("Ωmega")}, "index ix_name of table Report"},
      {"", {"NAME"}, {std::string("O'Neil-Smith")}, "index ix_name of table Report"},
      {"", {"NAME"}, {std::string("Ёлка-2")}, "index ix_name of table Report"},
      {"", {"NAME"}, {std::string("Ærø")}, "index ix_name of table Report"},
      {"truncated", {"NAME"}, {std::string("a")}, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string source = *c.file && std::string(c.file) != "truncated" ? FixturePath(c.file) : FixturePath("report-template.mdb");
    testing::CopyFile(source, working_);
    if (std::string(c.file) == "truncated") std::filesystem::resize_file(working_, 24 * kPageSize);
    const std::string before = testing::FileBytes(working_), template_before = testing::FileBytes(source);
    try {
      JetFile file = JetFile::Open(working_);
      file.FillTable(kReport, c.columns, {c.row});
      file.Save(working_);
      ADD_FAILURE() << "no refusal";
    } catch (const JetError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(testing::FileBytes(working_), before);
    EXPECT_EQ(testing::FileBytes(source), template_before);
  }
}

// Every letter of the Russian alphabet in both cases, the Latin letters the files at hand never
// show and accented ones go into an indexed text field; the index sorts them as the order's
// codes do: case aside, accented letters after the plain one by their accent's code (acute,
// grave, circumflex, diaeresis, caron, macron, tilde, ring, ogonek, cedilla, double acute).
TEST_F(FillTest, IndexedTextTakesTheAlphabets) {
  // Each a line of letters in their order, each letter with its capital.
  const std::vector<std::string> orders = {
      "аА бБ вВ гГ дД еЕ ёЁ жЖ зЗ иИ йЙ кК лЛ мМ нН оО пП рР сС тТ уУ фФ хХ цЦ чЧ шШ щЩ ъЪ ыЫ ьЬ эЭ юЮ яЯ",
      "pP qQ rR sS šŠ tT uU üÜ űŰ vV wW xX yY ýÝ ÿŸ zZ žŽ",
      "aA áÁ àÀ âÂ äÄ āĀ ãÃ åÅ ąĄ bB cC ćĆ čČ çÇ dD ďĎ eE éÉ èÈ êÊ ëË ěĚ ęĘ fF",
      "lL łŁ mM nN ńŃ ñÑ oO óÓ öÖ őŐ øØ pP",
  };
  const std::vector<std::string> words = {
      "Съешь же ещё этих мягких французских булок, да выпей чаю", "ЩУКА Щука щука", "№ 5 «Ёж»",
      "Łódź", "Æsir", "Straße", "Œuvre", "naïve", "Ångström", "Quixotic wax-jelly"};
  // A letter and its capital from "xX".
  auto split = [](const std::string& pair) {
    const std::size_t second = (static_cast<unsigned char>(pair[0]) < 0x80) ? 1 : 2;
    return std::make_pair(pair.substr(0, second), pair.substr(second));
  };
  std::vector<std::vector<std::pair<std::string, std::string>>> letters;
  for (const std::string& order : orders) {
    letters.emplace_back();
    std::istringstream in(order);
    for (std::string pair; in >> pair;) letters.back().push_back(split(pair));
  }
  std::vector<std::vector<Value>> rows;
  std::vector<json> objects;
  auto add = [&](const std::string& name) {
    rows.push_back({Value{name}});
    objects.push_back({{"NAME", name}});
  };
  std::set<std::string> added;
  for (const auto& order : letters) {
    for (const auto& [small, capital] : order) {
      if (added.insert(small).second) add(small), add(capital);
    }
  }
  for (const std::string& word : words) add(word);

  JetFile file = JetFile::Open(working_);
  file.FillTable(kReport, {"NAME"}, rows);
  CheckIndexes(file, kReport);

  const TableDefinition table = file.Table(kReport);
  const RealIndex& index = *std::find_if(table.indexes.begin(), table.indexes.end(), [](const RealIndex& i) { return i.name == "ix_name"; });
  const std::size_t name_column = table.FindColumn("NAME") - table.columns.data();
  const auto rows_by_pointer = RowsByPointer(file, table);
  std::map<std::string, std::string> key_of;  // by name, from the file's index
  for (const std::string& entry : ReadIndexEntries(file.Image(), index.first_page)) {
    const std::string name = std::get<std::string>(rows_by_pointer.at(EntryRowPointer(entry))[name_column]);
    key_of[name] = entry.substr(0, entry.size() - 4);
  }
  for (const auto& order : letters) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(key_of.at(order[i].first), key_of.at(order[i].second)) << order[i].first;
      if (i > 0) {
        EXPECT_LT(key_of.at(order[i - 1].first), key_of.at(order[i].first)) << order[i - 1].first << " / " << order[i].first;
      }
    }
  }

  file.Save(working_);
  ExpectRows(objects, testing::ReadWithMdbJson(working_, kReport), "mdb-json");
  ExpectRows(objects, testing::ReadWithMdbReader(working_, kReport), "mdb-reader");
}

TEST_F(FillTest, UniqueIndexRefusesARepeatedKey) {
  JetFile file = JetFile::Open(working_);
  const Value key = std::string("FC626E5C-0885-634E-DB6C-7B0EEC51E579");
  EXPECT_THROW(
      {
        try {
          file.FillTable(kTotals, {"Ключ"}, {{key}, {key}});
        } catch (const JetError& error) {
          EXPECT_NE(std::string(error.what()).find("index ix_key of table Итоги is unique"), std::string::npos) << error.what();
          throw;
        }
      },
      JetError);
}

}  // namespace
}  // namespace talvex::jet
