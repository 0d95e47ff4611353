// Whole documents through the document forms object, over IIOP against the test server: the
// values of a list of properties (DocFGetValuesListUnion) and the save of a document's values
// and references (DocFUpdateValueAll) with the protocol lines the kernel's change-log rebuild
// reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/change_log_reader.h"

namespace talvex::docformz {
namespace {

using kernel::testing::HasLine;
using remote::IDocFormz;
namespace ids = testing::ids;

// `count` characters of Cyrillic letters in turn, so that pieces put back out of order show.
std::string Letters(std::size_t count) {
  std::u32string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char32_t>(U'а' + i % 32);
  std::string utf8;
  for (char32_t c : text) {
    utf8 += static_cast<char>(0xC0 | (c >> 6));
    utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
  return utf8;
}
// The first `count` characters of a text of two-byte letters.
std::string Prefix(const std::string& letters, std::size_t count) {
  return letters.substr(0, 2 * count);
}

struct Row {
  int32_t document;
  int32_t prop;
  int32_t mode;  // 1 values, 2 references, others nothing
  std::vector<std::vector<std::string>> cells;  // values: 3 texts; references: target, flag
};

// The input of DocFUpdateValueAll: document, property, mode, an unread column, values.
Variant SaveList(const std::vector<Row>& rows) {
  core::TAnyArray list = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akByte, core::akInteger, core::akNested},
      core::NullAware::kOn);
  for (const Row& row : rows) {
    const int32_t r = list.AddRow({row.document, row.prop, row.mode, 0, 0});
    const bool refs = row.mode == 2;
    core::TAnyArray cells = core::TAnyArray::CreateTyped(
        refs ? std::vector<uint8_t>{core::akInteger, core::akByte}
             : std::vector<uint8_t>{core::akString, core::akString, core::akString},
        core::NullAware::kOn);
    for (const auto& c : row.cells) {
      if (refs) {
        cells.AddRow({std::stoi(c[0]), std::stoi(c[1])});
      } else {
        cells.AddRow({c[0], c[1], c[2]});
      }
    }
    list.GetNested(r, 4).Assign(cells);
  }
  return list.SaveToVariant(true);
}

// The input of DocFGetValuesListUnion: document, property, mode.
Variant IdList(const std::vector<std::vector<int32_t>>& rows) {
  core::TAnyArray list = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akByte}, core::NullAware::kOn);
  for (const auto& row : rows) list.AddRow({row[0], row[1], row[2]});
  return list.SaveToVariant(true);
}

class DocFormzDocumentValuesTest : public testing::DocFormzTest {
 protected:
  void TearDown() override {
    Run("delete from docformz_test_faults");
    docformz_->Call<&IDocFormz::Rollback>();
    DocFormzTest::TearDown();
  }

  struct Saved {
    int32_t res = 1;
    int32_t newid = 0;
  };
  Saved Save(const std::vector<Row>& rows, int32_t session_num = -1) {
    Saved s;
    docformz_->Call<&IDocFormz::DocFUpdateValueAll>(0, SaveList(rows), s.newid, session_num,
                                                    s.res);
    return s;
  }
  // The union's answer as a table; res in `res`.
  core::TAnyArray Union(const Variant& idlist, int32_t fetch_time, int32_t& res,
                        int32_t session = -1) {
    Variant list;
    docformz_->Call<&IDocFormz::DocFGetValuesListUnion>(idlist, list, session, fetch_time, res);
    return core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  }
  // The texts of the done lines ("0-1 Выполнено: " cut off) from the first that begins with
  // `from` on.
  std::vector<std::string> DoneLinesFrom(const std::string& from) {
    const std::string head = "?|0-1 Выполнено:";
    std::vector<std::string> texts;
    for (const std::string& line : Protocol()) {
      if (!line.starts_with(head)) continue;
      std::string text = line.substr(head.size());
      if (text.starts_with(' ')) text.erase(0, 1);
      if (texts.empty() && !text.starts_with(from)) continue;
      texts.push_back(text);
    }
    return texts;
  }
  // Whether a line of the client's protocol holds `text`.
  bool ProtocolHolds(const std::string& text) {
    const std::vector<std::string> protocol = Protocol();
    return std::any_of(protocol.begin(), protocol.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  // kSource's committed text of a value of kText (the whole of a long one), "NULL" for NULL.
  static std::string Value(int32_t plural) {
    return Run("select coalesce(doc_prop_clob, doc_prop_value, 'NULL') from doc_properties"
               " where document_id = 52201 and docprop_id = 52101 and multi = 0 and plural = " +
               std::to_string(plural));
  }
};

TEST_F(DocFormzDocumentValuesTest, TheUnionJoinsPiecesPerPluralAndPagesReferences) {
  // Long values keep their whole text beside their first part; the package hands it over in
  // pieces of 4000.
  const std::string a = Letters(5000), b = Letters(4500).substr(2);
  Run("insert into doc_properties (document_id, docprop_id, plural, multi, doc_prop_value,"
      " doc_prop_clob) values (52201, 52101, 0, 0, 'первая часть', '" + a + "'),"
      " (52201, 52101, 1, 0, 'вторая часть', '" + b + "'), (52201, 52101, 2, 0, 'короткое', null),"
      " (52201, 52101, 2, 1, 'верх', null), (52201, 52102, 0, 0, '7', null)");
  Run("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
      " (52201, 52103, 52202)");
  int32_t res = 1;
  core::TAnyArray table = Union(IdList({{ids::kSource, ids::kText, 1},
                                        {ids::kSource, ids::kRefs, 2},
                                        {ids::kSource, ids::kNumber, 10},
                                        {ids::kSource, ids::kBack, 8}}),
                                0, res);
  ASSERT_EQ(res, 0);
  ASSERT_EQ(table.Count(), 4);
  const auto cells = [&](int32_t row) {
    std::vector<std::string> texts;
    core::TAnyArray& nested = table.GetNested(row, 2);
    for (int32_t r = 0; r < nested.Count(); ++r) {
      texts.push_back(VarToStr(nested.GetValue(r, 0)) + "|" + VarToStr(nested.GetValue(r, 1)) +
                      "|" + VarToStr(nested.GetValue(r, 2)));
    }
    return texts;
  };
  EXPECT_EQ(cells(0), (std::vector<std::string>{a + "||", b + "||", "короткое|верх|"}));
  EXPECT_EQ(cells(1), (std::vector<std::string>{"52202|Первый|FORMZ"}));
  EXPECT_EQ(cells(2), (std::vector<std::string>{"7||"}));
  EXPECT_TRUE(cells(3).empty());  // a mode that asks for nothing
  EXPECT_EQ(table.GetValue(1, 1).ToInt32(), ids::kRefs);

  // References a page of 500 at a time, newest first: page 2 from the 1001st.
  const struct {
    int32_t fetch_time;
    int32_t rows;
    const char* first;
    const char* last;
  } pages[] = {{0, 500, "601200||", "600701||"}, {2, 200, "600200||", "600001||"}, {3, 0, "", ""}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.fetch_time);
    table = Union(IdList({{ids::kMany, ids::kRefs, 3}}), page.fetch_time, res);
    ASSERT_EQ(res, 0);
    const std::vector<std::string> refs = cells(0);
    ASSERT_EQ(static_cast<int32_t>(refs.size()), page.rows);
    if (page.rows > 0) {
      EXPECT_EQ(refs.front(), page.first);
      EXPECT_EQ(refs.back(), page.last);
    }
  }
  // Nothing asked: an empty answer.
  table = Union(IdList({}), 0, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(table.Count(), 0);
}

// The read labels its session as it goes, its labels sent without waiting for their answers:
// the last one lands (other sessions see it), and the next read labels the session again.
TEST_F(DocFormzDocumentValuesTest, TheUnionLabelsItsSessionWhenItHasRead) {
  int32_t sid = -1;
  server_.Control().Call<&kernel::testing::IKernelControl::Sid>(usernum_, "Kernel", sid);
  const auto action = [&] {
    return Run("select action from v$session where sid = " + std::to_string(sid));
  };
  const auto action_becomes = [&](const std::string& expected) {
    // The label's write is sent before the answer and lands a moment after it.
    for (int i = 0; i < 500 && action() != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return action();
  };
  int32_t res = 1;
  for (const int32_t document : {ids::kSource, ids::kFirst, ids::kSource}) {
    Union(IdList({{document, ids::kText, 1}}), 0, res);
    ASSERT_EQ(res, 0);
    EXPECT_EQ(action_becomes(std::to_string(document) + ": Документ прочитан"),
              std::to_string(document) + ": Документ прочитан");
  }
}

TEST_F(DocFormzDocumentValuesTest, ASaveWritesItsValuesInPiecesAndTheLinesTheChangeLogReads) {
  Run("insert into doc_references (docsource_id, docpropsource_id, doctarget_id) values"
      " (52201, 52103, 52203)");
  const std::string v1500 = Letters(1500), v1501 = Letters(1501);
  const Saved s = Save({{ids::kSource, ids::kText, 1, {{v1500, "верх", ""}, {v1501, "", ""},
                                                       {"", "", ""}}},
                        {ids::kSource, ids::kRefs, 2, {{"52202", "0"}, {"52203", "1"}}},
                        {ids::kSource, ids::kBack, 8, {{"", "", ""}}}});
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(s.newid, -1);
  // Committed: whole, the 1501 characters from six pieces (5 × 256 + 221) in their order.
  EXPECT_EQ(Value(0), v1500);
  EXPECT_EQ(Value(1), v1501);
  EXPECT_EQ(Value(2), "NULL");
  EXPECT_EQ(Run("select string_agg(doctarget_id::text, ',') from doc_references where"
                " docsource_id = 52201"),
            "52202");

  const std::string session = "Kernel" + std::to_string(usernum_);
  const std::vector<std::string> expected = {
      "**Модификация Документа ID=52201 Номер сессии=-1",
      "**Модификация значения: ID=52201 PROP=52101", Prefix(v1500, 256), "верх", "",
      "**Модификация значения: ID=52201 PROP=52101", Prefix(v1501, 256), "", "",
      "**Модификация значения: ID=52201 PROP=52101", "", "", "",
      "**Модификация ссылки: ID=52201 PROP=52103", "52202", "0",
      "**Модификация ссылки: ID=52201 PROP=52103", "52203", "1",
      "**Документа ID=52201 записан в сессии " + session};
  std::vector<std::string> lines = DoneLinesFrom("**Модификация Документа ID=52201");
  lines.resize(std::min(lines.size(), expected.size()));
  EXPECT_EQ(lines, expected);

  std::ifstream protocol(kernel::testing::ProtocolFile(server_.Db(), usernum_));
  std::vector<std::string> records;
  kernel::ReadChangeRecords(protocol, [&](const kernel::ChangeRecord& r) {
    records.push_back(r.document_id + "." + r.docprop_id + ":" + r.value + "/" + r.kind);
  });
  EXPECT_EQ(records, (std::vector<std::string>{
                         "52201.52101: " + Prefix(v1500, 256) + "/ верх",
                         "52201.52101: " + Prefix(v1501, 256) + "/", "52201.52101:/",
                         "52201.52103: 52202/ 0", "52201.52103: 52203/ 1"}));
}

TEST_F(DocFormzDocumentValuesTest, AnEmptyListStillCallsThePackageAndCommits) {
  ASSERT_EQ(Exec("Kernel", "insert into doc_properties (document_id, docprop_id, doc_prop_value)"
                           " values (52201, 52102, '7')"),
            0);
  const Saved s = Save({});
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(s.newid, -1);
  EXPECT_EQ(Run("select doc_prop_value from doc_properties where document_id = 52201"), "7");
  EXPECT_FALSE(ProtocolHolds("**Модификация Документа"));
  EXPECT_TRUE(HasLine(Protocol(), '?',
                      "0-1 Выполнено: **Документа ID= записан в сессии Kernel" +
                          std::to_string(usernum_)));
}

TEST_F(DocFormzDocumentValuesTest, APackageResultOtherThanZeroIsTheAnswer) {
  // A document that does not exist: the package refuses through ERR_MSG, DLIST stays empty.
  const Saved s = Save({{52999, ids::kText, 1, {{"v", "", ""}}}});
  EXPECT_EQ(s.res, -1);
  EXPECT_EQ(s.newid, -1);
  EXPECT_TRUE(HasLine(Protocol(), '?',
                      "0-1 Выполнено: 772. SQL ошибка при изменении значений(union) :"
                      " ORA-20001: Документ 52999 не найден"));
}

// A package that identified two documents: the first is the answer's, with its line. The
// stand-in is in place before the client's session first calls the package.
TEST_F(DocFormzDocumentValuesTest, TwoIdentifiedDocumentsAnswerTheFirstWithALine) {
  Run("alter procedure pkg_values.ins_val_clob rename to ins_val_clob_kept");
  Run("create procedure pkg_values.ins_val_clob(docf_values t_docf_prop_values,"
      " docf_refs t_docf_ref_value_list, docf_clob t_docf_prop_var_list,"
      " INOUT dlist t_number_list, OUT err_msg text, repeat$ numeric,"
      " check_permissions boolean, identify boolean, OUT \"return\" numeric)"
      " language plpgsql as $$ begin dlist := '{52203,52202}'; \"return\" := 2.6; end $$");
  const Saved s = Save({});
  Run("drop procedure pkg_values.ins_val_clob");
  Run("alter procedure pkg_values.ins_val_clob_kept rename to ins_val_clob");
  EXPECT_EQ(s.res, 3);
  EXPECT_EQ(s.newid, ids::kSecond);
  EXPECT_TRUE(HasLine(Protocol(), '?',
                      "0-1 Выполнено: 772. SQL ошибка при изменении значений(union) :"
                      " Проидентифицировано более одной записи. Требуется системная"
                      " идентификация"));
}

TEST_F(DocFormzDocumentValuesTest, ASaveOnANumberedSessionCommitsThereAndComesBack) {
  int32_t number = 0;
  docformz_->Call<&IDocFormz::DocFGetNumSession>(number);
  ASSERT_EQ(number, 1);
  const Saved s = Save({{ids::kSource, ids::kText, 1, {{"на сессии", "", ""}}}}, 1);
  EXPECT_EQ(s.res, 0);
  EXPECT_EQ(Value(0), "на сессии");
  EXPECT_TRUE(HasLine(Protocol(), '?',
                      "0-1 Выполнено: **Документа ID=52201 записан в сессии DocFormz1" +
                          std::to_string(usernum_)));
  // Back on the main session: an uncommitted value there is what the object reads.
  ASSERT_EQ(Exec("Kernel", "update doc_properties set doc_prop_value = 'на основной' where"
                           " document_id = 52201"),
            0);
  Variant list;
  int32_t kind = 0, res = 1;
  docformz_->Call<&IDocFormz::DocFGetValueList>(ids::kSource, ids::kText, 0, list, kind, res);
  EXPECT_EQ(kernel::testing::TableRows(list), (std::vector<std::string>{"на основной||"}));
}

TEST_F(DocFormzDocumentValuesTest, ASessionThatCannotBeTakenSavesNothing) {
  Run("insert into docformz_test_faults values ('ORA-20099: отказ')");
  const Saved s = Save({{ids::kSource, ids::kText, 1, {{"чужая", "", ""}}}}, 8);
  Run("delete from docformz_test_faults");
  EXPECT_EQ(s.res, -100);
  EXPECT_TRUE(HasLine(Protocol(), '?', "0-1 Выполнено: Не найдена сессия 8"));
  EXPECT_TRUE(Holds("Kernel", "not exists (select 1 from doc_properties where document_id ="
                              " 52201)"));
  EXPECT_FALSE(ProtocolHolds("**Модификация"));
}

TEST_F(DocFormzDocumentValuesTest, AFailedSaveKeepsTheEarlierValues) {
  Run("insert into doc_properties (document_id, docprop_id, doc_prop_value) values"
      " (52201, 52101, 'старое')");
  Run("create or replace function docformz_test_refuse() returns trigger language plpgsql"
      " as $$ begin if new.doc_prop_value = 'сбой' then"
      " raise exception 'ORA-20050: значение отвергнуто'; end if; return new; end $$");
  Run("create or replace trigger docformz_test_refuse before insert on doc_properties"
      " for each row execute function docformz_test_refuse()");
  const Saved s = Save({{ids::kSource, ids::kText, 1, {{"сбой", "", ""}}}});
  Run("drop trigger docformz_test_refuse on doc_properties");
  EXPECT_EQ(s.res, -201);
  EXPECT_TRUE(Holds("Kernel", "(select doc_prop_value from doc_properties where document_id ="
                              " 52201) = 'старое'"));
  EXPECT_TRUE(ProtocolHolds("0-1 Выполнено: 772. SQL ошибка при изменении значений(union) :"
                            " ORA-20050: значение отвергнуто"));
}

}  // namespace
}  // namespace talvex::docformz
