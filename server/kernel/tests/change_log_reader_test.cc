// The change-log reader against protocol files written by the users registry's own writer.
#include "server/kernel/change_log_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;

// The record without its date, which is the record line's stamp ("12-Dec-2026 20:26:25").
std::string Text(const ChangeRecord& r) {
  EXPECT_EQ(r.date.size(), 20u) << r.date;
  EXPECT_EQ(r.date.substr(2, 1) + r.date.substr(6, 1) + r.date.substr(11, 1), "-- ") << r.date;
  return r.document_id + "|" + r.docprop_id + "|" + r.value + "|" + r.kind;
}

class ChangeLogReaderTest : public ::testing::Test {
 protected:
  ChangeLogReaderTest()
      : dir_(fs::temp_directory_path() / ("talvex_change_log_" + std::to_string(getpid()))),
        users_(dir_ / "USERLOG", nullptr, [] { return text::EncodeDateTime(2026, 3, 5, 9, 7, 2, 0); }) {
    core::SetLogFolder(dir_ / "log");
    number_ = users_.AddUser(7, "ivanov", "", "", 0, "10.0.0.1");
  }
  ~ChangeLogReaderTest() override { fs::remove_all(dir_); }

  // What the registry's protocol line writer makes of `text` under `sid`.
  void Done(const std::string& text, int32_t sid = -1) { users_.SQLUser(number_, text, sid, false); }

  std::vector<std::string> Records() {
    std::ifstream in(users_.GetEntry(number_).Protocol->Path().string());
    std::vector<std::string> records;
    ReadChangeRecords(in, [&](const ChangeRecord& r) { records.push_back(Text(r)); });
    return records;
  }

  const fs::path dir_;
  core::TUsers users_;
  int number_ = -1;
};

TEST_F(ChangeLogReaderTest, ReadsValueAndKindFromTheNextTwoDoneLines) {
  // A value record of the document forms object: value, upper and lower cells.
  Done("**Модификация Документа ID=101 Номер сессии=-1");
  Done("**Модификация значения: ID=101 PROP=5");
  Done("12,5  кг");
  Done("верх");
  Done("низ");
  // A reference record of the kernel, under its session's SID, with a start line and a
  // line of another writer in between.
  users_.SQLUser(number_, "DocFUpdateValueAll", 123, true);
  Done("**Модификация ссылки: ID=102 PROP=6", 123);
  users_.WriteLog(number_, "Выполнено: not a done line");
  Done("2000", 123);
  Done("1", 123);
  // A value with line breaks and a backslash, escaped in its line: read back whole.
  Done("**Модификация значения: ID=103 PROP=7");
  Done("первая\nвторая Выполнено: x\nC:\\третья");
  Done("");
  EXPECT_EQ(Records(), (std::vector<std::string>{
                           "101|5| 12,5 кг| верх",
                           "102|6| 2000| 1",
                           "103|7| первая\nвторая Выполнено: x\nC:\\третья|",
                       }));
}

TEST_F(ChangeLogReaderTest, SkipsRecordsWithoutDigitsAndTheirLines) {
  Done("**Модификация значения: ID=abc PROP=5");
  Done("**Модификация значения: ID=1 PROP=2");  // the skipped record's value line
  Done("x");
  Done("**Модификация ссылки: ID= PROP=2");
  Done("y");
  Done("z");
  Done("**Модификация ссылки: ID=8 PROP=");
  Done("y");
  Done("z");
  Done("**Модификация значения: ID=9 PROP=3");
  Done("last");  // the file ends before the kind line
  EXPECT_TRUE(Records().empty());
}

TEST(DayFolderDateTest, OnlyDayMonthYearNamesOfRealDays) {
  struct Case {
    const char* name;
    std::optional<text::TDateTime> date;
  };
  for (const Case& c : {Case{"05-03-2001", text::EncodeDate(2001, 3, 5)},
                        Case{"29-02-2000", text::EncodeDate(2000, 2, 29)},
                        Case{"31-12-9999", text::EncodeDate(9999, 12, 31)},
                        Case{"29-02-2001", {}}, Case{"00-01-2001", {}}, Case{"01-13-2001", {}},
                        Case{"01-01-0000", {}}, Case{"5-3-2001", {}}, Case{"05.03.2001", {}},
                        Case{"05-03-2001x", {}}, Case{"+5-03-2001", {}}, Case{"", {}},
                        Case{"ab-cd-efgh", {}}}) {
    EXPECT_EQ(DayFolderDate(c.name), c.date) << c.name;
  }
}

}  // namespace
}  // namespace talvex::kernel
