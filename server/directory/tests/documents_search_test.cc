// The documents object's full-text search over IIOP, on documents and folders made through the
// object's own operations: sources and folder lists, pages of 41 across the client's commit,
// the text query's operators and phrases, the history, snippets and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/directory/doc_glossary.h"
#include "server/directory/documents_search_pages.h"
#include "server/directory/tests/contacts_fixture.h"
#include "server/directory/tests/documents_client.h"
#include "server/fulltext/contains_query.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory::testing {
namespace {

using core::akDateTime;
using core::akInteger;
using core::akString;
using remote::IDocuments;

constexpr int32_t kLetterKind = 39;  // the code of the 'Doc_Kind' entry 'Письмо'
constexpr int32_t kBaseContact = 40300;

std::string Id(int32_t id) { return std::to_string(id); }

// Field `index` of a list row ("a|b|c").
std::string FieldOf(const std::string& row, int index) {
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) from = row.find('|', from) + 1;
  return row.substr(from, row.find('|', from) - from);
}

// Field `index` of every row, sorted.
std::vector<std::string> Column(const std::vector<std::string>& rows, int index) {
  std::vector<std::string> values;
  for (const std::string& row : rows) values.push_back(FieldOf(row, index));
  std::sort(values.begin(), values.end());
  return values;
}

struct Ask {
  std::string text;
  std::vector<int32_t> folders{};  // archive folders (none: no archive)
  int32_t inbox = 0, outbox = 0, deleted = 0;
  int32_t subfolders = 1, nested = 0;
  int32_t descriptions = 1, contents = 1, folder_names = 0;
  int32_t all_words = 0;
};

struct Found {
  int32_t result = -5;
  bool listed = false;
  std::vector<std::string> rows;
  std::string packed;  // column 5 of the parameters returned
};

Variant Params(const Ask& a) {
  return Table({akInteger, akInteger, akInteger, akDateTime, akDateTime, akString, akInteger,
                akInteger, akInteger, akInteger, akInteger, akInteger, akInteger, akInteger},
               {{a.inbox, a.outbox, a.deleted, 1.0, 100000.0, a.text, kAdminContact, a.subfolders,
                 0, a.nested, a.descriptions, a.contents, a.folder_names, a.all_words}});
}

Variant IdList(const std::vector<int32_t>& ids) {
  std::vector<std::vector<core::AnyArrayArg>> rows;
  for (const int32_t id : ids) rows.push_back({id});
  return Table({akInteger}, rows);
}

class DocumentsSearchTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() {
    static bool made = false;
    if (made) return;
    made = true;
    tree_ = AddContactsTree(kBaseContact, &DirectoryTest::Run);
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
        " (904, 39250, 39, 0, 'Письмо', 'letter'), (906, 39251, 391, 0, 'TXT', 'text/plain')"
        " on conflict do nothing");
    // Two stems whose codes differ only by case: 'A' + ... is 10 + 126k, 'a' + ... 36 + 126k.
    Run("insert into doc_glossary (system_id, word) values (63000010, 'кейсверх'),"
        " (63000036, 'кейсниз')");
  }

  int32_t Folder(int32_t parent, const std::string& name) {
    int32_t id = 0, result = -5;
    docs_->Call<&IDocuments::InsertFolder>(parent, name, id, result);
    EXPECT_EQ(result, 0) << name;
    return id;
  }
  // A document in `folder` with its description and indexed text: its id.
  int32_t Create(int32_t folder, const std::string& descr, const std::string& text) {
    int32_t document = 0, event = 0, result = -5;
    docs_->Call<&IDocuments::DocCreate>(
        folder, 0, kLetterKind,
        Variant::VariantArray({"doc", descr, "text/plain", Variant::ByteArray({1}), text}),
        document, event, result);
    EXPECT_EQ(result, 0) << descr;
    return document;
  }
  static Found Search(remote::TDocumentsStub& docs, const Ask& ask, const Variant& folders,
                      const Variant& users) {
    Variant params = Params(ask), list;
    Found f;
    docs.Call<&IDocuments::Search>(Variant(), folders, users, params, list, f.result);
    f.listed = !list.IsEmpty();
    f.rows = Rows(list);
    const std::vector<std::string> back = Rows(params);
    if (!back.empty()) f.packed = FieldOf(back[0], 5);
    return f;
  }
  Found Search(const Ask& ask) {
    return Search(*docs_, ask, ask.folders.empty() ? Variant() : IdList(ask.folders), IdList({kAdminContact}));
  }
  // The documents found, sorted.
  std::vector<std::string> Hits(const Ask& ask) {
    const Found f = Search(ask);
    EXPECT_GE(f.result, 0) << ask.text;
    return Column(f.rows, 0);
  }
  int32_t Fetch(std::vector<std::string>& rows) {
    Variant list;
    int32_t result = -5;
    docs_->Call<&IDocuments::FetchDocs>(list, result);
    rows = Rows(list);
    return result;
  }
  std::vector<std::string> History(remote::TDocumentsStub& docs, int32_t user, int32_t& result) {
    Variant data;
    docs.Call<&IDocuments::GetHistory>(data, user, result);
    return Rows(data);
  }
  std::string View(int32_t id, const Ask& ask, int32_t& result) {
    Variant view;
    docs_->Call<&IDocuments::GetDocForView>(id, Params(ask), view, result);
    const std::vector<std::string> rows = Rows(view);
    return rows.empty() ? "<none>" : rows[0];
  }
  int32_t AdminFolder() { return tree_.top_folder.at(kAdminContact); }
  // Every page of a search: each row as "document/folder", sorted.
  std::vector<std::string> AllPages(const Ask& ask) {
    return AllPages(*docs_, ask, IdList(ask.folders), IdList({kAdminContact}));
  }
  static std::vector<std::string> AllPages(remote::TDocumentsStub& docs, const Ask& ask, const Variant& folders,
                                           const Variant& users) {
    const Found first = Search(docs, ask, folders, users);
    EXPECT_GE(first.result, 0) << ask.text;
    std::vector<std::string> rows = first.rows;
    std::vector<std::string> page;
    for (int32_t result = first.result; result == 41;) {
      Variant list;
      result = -5;
      docs.Call<&IDocuments::FetchDocs>(list, result);
      page = Rows(list);
      rows.insert(rows.end(), page.begin(), page.end());
    }
    std::vector<std::string> hits;
    for (const std::string& row : rows) hits.push_back(FieldOf(row, 0) + "/" + FieldOf(row, 6));
    std::sort(hits.begin(), hits.end());
    return hits;
  }

  // Documents made through the object, `count` of each text in a folder the first user sees and
  // in one hidden from her and her role (which see every top folder): per text, each as
  // "document/folder", all of them and those she sees.
  struct TextCount {
    std::string text;
    int count;
  };
  struct Made {
    std::vector<std::vector<std::string>> all, seen;
  };
  Made MakeSeenAndUnseen(const std::vector<TextCount>& texts) {
    const int32_t seen = Folder(tree_.top_folder.at(tree_.first), Unique("Видимая"));
    const int32_t unseen = Folder(AdminFolder(), Unique("Невидимая"));
    Run("insert into doc_permissions (docfolder_id, ct_item_id, userrole_id, allow, deny) values (" + Id(unseen) +
        ", " + Id(tree_.first) + ", null, 0, 1), (" + Id(unseen) + ", null, 848, 0, 1)");
    Made made{std::vector<std::vector<std::string>>(texts.size()), std::vector<std::vector<std::string>>(texts.size())};
    for (const int32_t folder : {seen, unseen}) {
      for (std::size_t t = 0; t < texts.size(); ++t) {
        for (int i = 0; i < texts[t].count; ++i) {
          const std::string hit = Id(Create(folder, texts[t].text, "")) + "/" + Id(folder);
          made.all[t].push_back(hit);
          if (folder == seen) made.seen[t].push_back(hit);
        }
      }
    }
    return made;
  }
  // The documents of the texts `kinds` (indexes into `by_text`), sorted.
  static std::vector<std::string> OfKinds(const std::vector<std::vector<std::string>>& by_text,
                                          std::initializer_list<std::size_t> kinds) {
    std::vector<std::string> hits;
    for (const std::size_t t : kinds) hits.insert(hits.end(), by_text[t].begin(), by_text[t].end());
    std::sort(hits.begin(), hits.end());
    return hits;
  }

  static ContactsTree tree_;
};

ContactsTree DocumentsSearchTest::tree_;

std::vector<std::string> Ids(std::initializer_list<int32_t> ids) {
  std::vector<std::string> out;
  for (const int32_t id : ids) out.push_back(Id(id));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(DocumentsSearchTest, NothingToSearchNoSourceRefusedQueriesAndBadLists) {
  const int32_t folder = Folder(AdminFolder(), Unique("Пустая"));
  const std::string word = Unique("пустырь");
  Create(folder, word, "");
  // A text of operators only packs to nothing: 0 and no list, the parameters unchanged.
  Found f = Search({.text = "и или не", .folders = {folder}});
  EXPECT_EQ(f.result, 0);
  EXPECT_FALSE(f.listed);
  EXPECT_EQ(f.packed, "и или не");
  // No source at all; no column to search in: the statement fails.
  EXPECT_EQ(Search({.text = word}).result, -9993);
  EXPECT_TRUE(ProtocolHas(admin_, "Ошибка в процессе поиска документов : "));
  EXPECT_EQ(Search({.text = word, .folders = {folder}, .descriptions = 0, .contents = 0}).result, -9993);
  // "не план" packs to "~ c": a query the text rules refuse.
  f = Search({.text = "не " + word, .folders = {folder}});
  EXPECT_EQ(f.result, -9993);
  EXPECT_FALSE(f.listed);
  EXPECT_EQ(f.packed, "не " + word);
  // Lists whose column 0 is not integers, and no user: the statement is not built.
  const Variant users = IdList({kAdminContact});
  Found bad = Search(*docs_, {.text = word}, Table({akString}, {{Id(folder) + ") or (1=1"}}), users);
  EXPECT_EQ(bad.result, -9995);
  EXPECT_FALSE(bad.listed);
  EXPECT_EQ(Search(*docs_, {.text = word}, IdList({folder}), Table({akString}, {{"1"}})).result, -9995);
  EXPECT_EQ(Search(*docs_, {.text = word}, IdList({folder}), Table({akInteger}, {})).result, -9995);
  EXPECT_TRUE(ProtocolHas(admin_, "Сбой в процедуре формирования и выполнения запроса на поиск документов : "));
  // FetchDocs after a failed search has no page.
  std::vector<std::string> page{"x"};
  EXPECT_EQ(Fetch(page), -202);
  EXPECT_TRUE(page.empty());
}

// `count` copies of `word` joined by `op`.
std::string Joined(const std::string& word, int count, const std::string& op) {
  std::string text = word;
  for (int i = 1; i < count; ++i) text += op + word;
  return text;
}

// `word` inside `depth` brackets.
std::string Bracketed(const std::string& word, int depth) {
  return std::string(depth, '(') + word + std::string(depth, ')');
}

// `count` different words the glossary does not know: "щ" and i in the letters а-п.
std::string DifferentWords(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += i > 0 ? " щ" : "щ";
    for (int n = i; n > 0; n /= 16) text += std::string("абвгдежзийклмноп").substr(2 * (n % 16), 2);
  }
  return text;
}

TEST_F(DocumentsSearchTest, QueriesTooDeepOrTooLongAreRefusedAndTheServerAnswersOn) {
  const int32_t folder = Folder(AdminFolder(), Unique("Границы"));
  const std::string word = Unique("рубеж");
  const int32_t doc = Create(folder, word, "");
  const struct {
    std::string text;
    int32_t all_words;
  } refused[] = {
      {Bracketed(word, 30000), 0},
      {Bracketed(word, 65), 0},
      {Joined(word, 100000, "|"), 0},
      {Joined(word, 1001, " или "), 0},
      {DifferentWords(100000), -1},
      {std::string(fulltext::kMaxSearchTextBytes + 1, 'x'), 0},
  };
  for (const auto& k : refused) {
    const Found f = Search({.text = k.text, .folders = {folder}, .all_words = k.all_words});
    EXPECT_EQ(f.result, -9993) << k.text.substr(0, 60);
    EXPECT_FALSE(f.listed);
    // The parameters unchanged (the row's text reads up to its first "|").
    EXPECT_FALSE(f.packed.empty());
    EXPECT_EQ(k.text.rfind(f.packed, 0), 0u);
  }
  EXPECT_TRUE(ProtocolHas(admin_, "Ошибка в процессе поиска документов : ORA-29902: text query too large"));
  EXPECT_TRUE(ProtocolHas(admin_, "ORA-29902: text query too large: the search text holds " +
                                      std::to_string(fulltext::kMaxSearchTextBytes + 1) + " bytes"));
  // A nested search's phrase is bounded as a typed text is: two long texts of the history
  // (written as no search would write them) make it too long.
  Run("insert into search_history (usercode, event_date, search_text) select " + Id(kAdminContact) +
      ", localtimestamp + interval '1 day', repeat('x', 70000) from generate_series(1, 2)");
  const Found nested = Search({.text = word, .folders = {folder}, .nested = 2});
  Run("delete from search_history where usercode = " + Id(kAdminContact) + " and length(search_text) = 70000");
  EXPECT_EQ(nested.result, -9993);
  EXPECT_EQ(nested.packed, word);
  EXPECT_TRUE(ProtocolHas(admin_, "Ошибка в процессе поиска документов : ORA-29902: text query too large: the "
                                  "search text holds 140008 bytes"));
  // The snippets of a query of more terms than a search's query holds codes are refused, as
  // the source's failure.
  int32_t viewed = -5;
  EXPECT_EQ(View(doc, {.text = Joined("10000", 1001, " | "), .descriptions = 1, .contents = 0}, viewed), "");
  EXPECT_EQ(viewed, -9997);
  EXPECT_TRUE(ProtocolHas(admin_, "Ошибка при загрузке документа для отображения (при поиске в аннотации "
                                  "документа) : ORA-29902: text query too large: more than 1000 words"));
  // At the bounds the query runs and finds.
  EXPECT_EQ(Hits({.text = Bracketed(word, 64), .folders = {folder}}), Ids({doc}));
  EXPECT_EQ(Hits({.text = Joined(word, 1000, " или "), .folders = {folder}}), Ids({doc}));
  EXPECT_EQ(Hits({.text = word + " " + DifferentWords(999), .folders = {folder}, .all_words = -1}),
            Ids({}));
}

TEST_F(DocumentsSearchTest, FetchBeforeAnySearchAnswers202WithAnEmptyPage) {
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(admin_, kAdminContact);
  Variant list;
  int32_t result = -5;
  docs->Call<&IDocuments::FetchDocs>(list, result);
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(Rows(list).empty());
  EXPECT_FALSE(list.IsEmpty());
}

TEST_F(DocumentsSearchTest, PagesOf41EachHitOnceAcrossTheClientsCommit) {
  const int32_t folder = Folder(AdminFolder(), Unique("Страницы"));
  const std::string word = Unique("страус");
  std::vector<std::string> made;
  for (int i = 0; i < 90; ++i) made.push_back(Id(Create(folder, word + " " + std::to_string(i), "")));
  std::sort(made.begin(), made.end());

  const Found first = Search({.text = word, .folders = {folder}});
  ASSERT_EQ(first.result, 41);
  std::vector<std::string> seen = Column(first.rows, 0);
  admin_.kernel->Call<&remote::IKernel::Commit>();
  std::vector<std::string> page;
  EXPECT_EQ(Fetch(page), 41);
  for (const std::string& id : Column(page, 0)) seen.push_back(id);
  admin_.kernel->Call<&remote::IKernel::Rollback>();
  EXPECT_EQ(Fetch(page), -202);  // the last page: its 8 rows
  EXPECT_EQ(page.size(), 8u);
  for (const std::string& id : Column(page, 0)) seen.push_back(id);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, made);
  EXPECT_EQ(Fetch(page), -202);
  EXPECT_TRUE(page.empty());

  // Seven hits: 7, and a search with none answers 0 with an empty list.
  const std::string rare = Unique("выхухоль");
  for (int i = 0; i < 7; ++i) Create(folder, rare, "");
  EXPECT_EQ(Search({.text = rare, .folders = {folder}}).result, 7);
  EXPECT_EQ(Fetch(page), -202);
  const Found none = Search({.text = Unique("нигдейник"), .folders = {folder}});
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.listed);
  EXPECT_TRUE(none.rows.empty());
}

TEST_F(DocumentsSearchTest, OperatorsPhrasesCaseAndAllWords) {
  const int32_t folder = Folder(AdminFolder(), Unique("Операторы"));
  const std::string a = Unique("альфа"), b = Unique("бета"), c = Unique("гамма");
  const int32_t ab = Create(folder, a + " " + b, "");
  const int32_t ba = Create(folder, b + " " + c + " " + a, "");
  const int32_t only_a = Create(folder, a, "");
  const int32_t latin = Create(folder, c + " tables", "");
  Create(folder, "tabless", "");  // puts "tables" into the glossary as a stem of its own
  const int32_t upper = Create(folder, "кейсверх", "");
  const int32_t lower = Create(folder, "кейсниз", "");
  const std::vector<int32_t> in{folder};
  const struct {
    std::string text;
    int32_t all_words;
    std::vector<std::string> found;
  } cases[] = {
      {a + " " + b, 0, Ids({ab})},               // a phrase: adjacent, in order
      {a + " " + b, -1, Ids({ab, ba})},          // all words
      {a + " не " + b, 0, Ids({only_a})},        // "~" excludes
      {a + " и " + b, 0, Ids({ab, ba})},
      {b + " или " + c, 0, Ids({ab, ba, latin})},
      {a + " и без " + b + " или " + c, 0, Ids({only_a, ba, latin})},  // (a ~ b) | c
      {c + " tables", -1, Ids({latin})},        // a Latin word's two codes stay one operand
      {"кейсверх", 0, Ids({upper})},            // codes differing by case are apart
      {"кейсниз", 0, Ids({lower})},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Hits({.text = k.text, .folders = in, .all_words = k.all_words}), k.found) << k.text;
  }
  EXPECT_NE(Search({.text = c + " tables", .folders = in, .all_words = -1}).packed.find('='), std::string::npos);
}

// Phrases of two and three words that are each common while the phrase is rare, over pages
// of 41, for the administrator and for a user who sees one of the two folders: each hit once,
// the words apart or out of order found by no phrase.
TEST_F(DocumentsSearchTest, PhrasesOfCommonWordsAcrossPagesForEachUser) {
  const std::string a = Unique("ясень"), b = Unique("клен"), c = Unique("дуб"), x = Unique("вяз");
  // Per folder: the texts, how many of each.
  const Made made = MakeSeenAndUnseen({{a + " " + b + " " + c, 45}, {x + " " + a + " " + b, 5},
                                       {b + " " + a + " " + c, 15}, {a + " " + x + " " + b + " " + c, 10},
                                       {c + " " + b + " " + a, 10}});
  const struct {
    std::string text;
    int32_t all_words;
    std::initializer_list<std::size_t> kinds;
  } cases[] = {
      {a + " " + b, 0, {0, 1}},                  // 100 and 50: three pages and two
      {a + " " + b + " " + c, 0, {0}},           // 90 and 45
      {b + " " + c, 0, {0, 3}},
      {c + " " + a, 0, {}},                      // apart, or the other way round: no phrase
      {a + " " + x + " " + b, 0, {3}},           // a word seldom met in a phrase of common ones
      {c + " " + b + " " + a, 0, {4}},
      {a + " " + b + " и без " + c, 0, {1}},
      {a + " " + b + " " + c, -1, {0, 2, 3, 4}},
  };
  Client first = Connect(Login(tree_.first), kUserPassword, tree_.first);
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(first, tree_.first);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text + (k.all_words < 0 ? " (all words)" : ""));
    const Ask ask{.text = k.text, .folders = {-2}, .all_words = k.all_words};
    EXPECT_EQ(AllPages(*docs_, ask, IdList({-2}), IdList({kAdminContact})), OfKinds(made.all, k.kinds));
    EXPECT_EQ(AllPages(*docs, ask, IdList({-2}), IdList({tree_.first})), OfKinds(made.seen, k.kinds));
  }
  Disconnect(first);
}

TEST_F(DocumentsSearchTest, APhraseFarIntoALongTextIsFoundAndNotTheSameCodesApart) {
  const int32_t folder = Folder(AdminFolder(), Unique("Длинные"));
  const std::string moon = Unique("лунный"), stone = Unique("камень");
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "пустое ";
  const int32_t near = Create(folder, "далеко", filler + moon + " " + stone);
  Create(folder, "врозь", filler + moon + " пустое " + stone);
  EXPECT_EQ(Hits({.text = moon + " " + stone, .folders = {folder}, .descriptions = 0}), Ids({near}));
}

// A hit in a file, or in a file of a file, finds the top-level document they belong to, once;
// files whose parents make a loop belong to no document and find nothing.
TEST_F(DocumentsSearchTest, HitsInFilesFindTheirTopLevelDocument) {
  const int32_t folder = Folder(AdminFolder(), Unique("Вложения"));
  const std::string word = Unique("скрепка");
  const int32_t document = Create(folder, "письмо", "");
  auto insert_file = [&](int32_t parent, const std::string& text) {
    int32_t id = 0, result = -5;
    docs_->Call<&IDocuments::InsertFile>(
        parent, Variant::VariantArray({"f.txt", "файл", "text/plain", Variant::ByteArray({1}), text}), id,
        -1, result);
    EXPECT_EQ(result, 0);
    return id;
  };
  const int32_t file = insert_file(document, word);
  insert_file(insert_file(file, "ничего"), word);
  EXPECT_EQ(Hits({.text = word, .folders = {folder}}), Ids({document}));

  const std::string lost = Unique("петля");
  const int32_t a = insert_file(document, lost), b = insert_file(a, lost);
  Run("update documents_tree set parent = " + Id(b) + " where document_id = " + Id(a));
  EXPECT_EQ(Search({.text = lost, .folders = {folder}}).result, 0);
}

TEST_F(DocumentsSearchTest, FolderListsByFolderContactsItemAndTheWholeArchive) {
  const int32_t top = tree_.top_folder.at(tree_.department);
  const int32_t sub = Folder(top, Unique("Подпапка"));
  const int32_t mine = Folder(AdminFolder(), Unique("Своя"));
  const std::string word = Unique("медведь");
  const int32_t in_top = Create(top, word, "");
  const int32_t in_sub = Create(sub, word, "");
  const int32_t in_mine = Create(mine, word, "");
  const struct {
    std::vector<int32_t> folders;
    int32_t subfolders;
    std::vector<std::string> found;
  } cases[] = {
      {{-2}, 1, Ids({in_top, in_sub, in_mine})},
      {{top}, 1, Ids({in_top, in_sub})},  // a root folder and below
      {{top}, 0, Ids({in_top})},          // the folder alone
      {{mine, -tree_.department}, 1, Ids({in_top, in_sub, in_mine})},
      {{-tree_.organisation}, 1, Ids({in_top, in_sub})},  // a top item of the contacts tree
      {{sub, mine}, 0, Ids({in_sub, in_mine})},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(Hits({.text = word, .folders = k.folders, .subfolders = k.subfolders}), k.found)
        << k.folders[0] << " " << k.subfolders;
  }
  // Folder names: the events in folders whose name matches.
  const std::string name = Unique("берлога");
  const int32_t named = Folder(AdminFolder(), name);
  const int32_t in_named = Create(named, "ничего", "");
  EXPECT_EQ(Hits({.text = name, .folders = {-2}, .descriptions = 0, .contents = 0, .folder_names = 1}),
            Ids({in_named}));
  const Found f = Search({.text = word, .folders = {sub}});
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(FieldOf(f.rows[0], 5), "2");
  EXPECT_EQ(FieldOf(f.rows[0], 6), Id(sub));
}

// A search reads its hits by the candidates' keys when the text index finds few documents, by
// folder when the folders searched hold few events, and otherwise each source's events in the
// order of their ids (SearchPages): each way finds the same rows, each once, with the
// permissions of documents.user_can_it and get_effective_permissions: a document's own
// modifiers, a folder that denies, and a document that a later current event put elsewhere.
TEST_F(DocumentsSearchTest, EveryPathFindsTheSameHitsWithTheirPermissions) {
  const int32_t many = Folder(AdminFolder(), Unique("Много"));
  const int32_t other = Folder(AdminFolder(), Unique("Другая"));
  const int32_t closed = Folder(AdminFolder(), Unique("Закрытая"));
  Run("insert into doc_permissions (docfolder_id, ct_item_id, userrole_id, allow, deny) values (" +
      Id(closed) + ", 1002, null, 0, 1), (" + Id(closed) + ", null, 847, 0, 1)");
  const std::string common = Unique("частый"), rare = Unique("редкий");
  const std::string both = common + " " + rare;
  const int32_t denied = Create(many, both, "");     // its own modifiers deny it
  const int32_t allowed = Create(closed, both, "");  // its own modifier allows it in a closed folder
  Create(closed, both, "");  // hidden: the closed folder denies it
  const int32_t left = Create(many, both, "");       // a later event puts it in the closed folder
  const int32_t came = Create(closed, both, "");     // a later event puts it in the open one
  Run("insert into doc_permissions (document_id, ct_item_id, userrole_id, allow, deny) values (" +
      Id(denied) + ", 1002, null, 0, 1), (" + Id(denied) + ", null, 847, 0, 1), (" + Id(allowed) +
      ", 1002, null, 5, 0)");
  Run("insert into doc_events (doceventkind_id, document_id, docfolder_id, event_user, history)"
      " select get_doceventkind_id('created'), d, f, 1002, 0 from (values (" + Id(left) + ", " + Id(closed) +
      "), (" + Id(came) + ", " + Id(many) + ")) v (d, f)");
  // The common word's documents, made by SQL as copies of one the object made: past the
  // probe's count in all, fewer than it in the folders searched.
  const int32_t in_many = SearchPages::kProbeCap - 1000, in_other = 1000;
  const int32_t model = Create(many, common, "");
  Run("with d as (insert into documents_tree (parent, doc_name, doc_descr, doc_descr_pack, doc_content_type)"
      " select 0, doc_name, doc_descr, doc_descr_pack, doc_content_type from documents_tree, generate_series(1, " +
      Id(in_many + in_other) + ") where document_id = " + Id(model) + " returning document_id)"
      " insert into doc_events (doceventkind_id, document_id, docfolder_id, event_user, history)"
      " select get_doceventkind_id('created'), document_id, case when row_number() over (order by document_id) <= " +
      Id(in_many) + " then " + Id(many) + " else " + Id(other) + " end, 1002, 0 from d");
  Run("analyze doc_events");
  Run("analyze documents_tree");

  const std::vector<std::string> specials = {Id(allowed) + "/" + Id(closed), Id(came) + "/" + Id(closed),
                                             Id(came) + "/" + Id(many)};
  std::vector<std::string> in_searched = specials, everywhere = specials;
  const std::string copies = Run(
      "select string_agg(e.document_id || '/' || e.docfolder_id, ',') from doc_events e"
      " join documents_tree d on d.document_id = e.document_id where d.doc_descr = '" + common + "'");
  for (std::size_t from = 0; from < copies.size();) {
    const std::size_t comma = std::min(copies.find(',', from), copies.size());
    const std::string hit = copies.substr(from, comma - from);
    everywhere.push_back(hit);
    if (hit.substr(hit.find('/') + 1) == Id(many)) in_searched.push_back(hit);
    from = comma + 1;
  }
  std::sort(in_searched.begin(), in_searched.end());
  std::sort(everywhere.begin(), everywhere.end());
  ASSERT_EQ(in_searched.size(), specials.size() + in_many + 1u);

  // The rare word: by the candidates.
  std::vector<std::string> rare_hits = specials;
  std::sort(rare_hits.begin(), rare_hits.end());
  EXPECT_EQ(AllPages({.text = rare, .folders = {many, closed}, .subfolders = 0}), rare_hits);
  EXPECT_EQ(AllPages({.text = rare, .folders = {-2}}), rare_hits);
  // The common word in two folders: by folder; in the whole archive: in the order of the ids.
  EXPECT_EQ(AllPages({.text = common, .folders = {many, closed}, .subfolders = 0}), in_searched);
  EXPECT_EQ(AllPages({.text = common, .folders = {-2}}), everywhere);

  // The rows' paths and permissions are the schema's functions' of each.
  for (const int32_t document : {allowed, came}) {
    const Found f = Search({.text = rare, .folders = {-2}});
    for (const std::string& row : f.rows) {
      if (FieldOf(row, 0) != Id(document)) continue;
      EXPECT_EQ(FieldOf(row, 1), Run("select get_folders_path(" + FieldOf(row, 6) + ")"));
      EXPECT_EQ(FieldOf(row, 8),
                Run("select documents.get_effective_permissions(1, 1002, 1, " + Id(document) + ")"));
    }
  }
}

// Every page of a search by SearchPages with `limits`, each row as "document/folder/kind/event"
// in the order the pages give; the path it took.
std::vector<std::string> PagesBy(db::Session& db, const SearchLimits& limits, int32_t user,
                                 const std::string& packed, SearchPath& path) {
  SearchPages pages(limits);
  const SearchRequest request{{"shInboxNotSub", "shOutbox", "shDeleted", "shArchive"},
                              user, db::DateTime{1}, db::DateTime{100000 + 86399.0 / 86400.0},
                              "{0.%}", "{}", true, true, false};
  pages.Start(db, request, packed);
  path = pages.Path();
  std::vector<std::string> rows;
  for (bool more = true; more;) {
    more = pages.Next([&](const db::Query& q) {
      rows.push_back(q.Field(0).AsString() + "/" + q.Field(6).AsString() + "/" + q.Field(5).AsString() + "/" +
                     q.Field(7).AsString());
    });
  }
  db.Commit();
  return rows;
}

// The probe's guess of the documents found, however its scan went round the table's 1,000
// pages: 5,000 rows on a tenth of them are 50,000 documents.
TEST(ProbedDocumentsEstimate, TheArcReadWhereverTheScanBegan) {
  struct Case {
    const char* scan;
    int64_t first, last, widest_gap, pages, estimate;
  };
  const Case cases[] = {
      {"from the first page", 0, 99, 2, 1000, 50000},
      {"from page 500", 500, 599, 2, 1000, 50000},
      {"from page 950, round the end", 0, 999, 901, 1000, 50000},
      {"statistics behind the table", 0, 99, 1, 50, 5000},
      {"the whole table", 0, 999, 1, 1000, 5000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProbedDocumentsEstimate(5000, c.first, c.last, c.widest_gap, c.pages), c.estimate) << c.scan;
  }
}

// The candidates, the sieve of the documents found and the walk read the same rows in the same
// order page after page, for the administrator and for a user who sees one of two folders:
// the limits that choose the path are made small for these few documents.
TEST_F(DocumentsSearchTest, SieveCandidatesAndWalkReadTheSameRowsInTheSameOrder) {
  const std::string a = Unique("осина"), b = Unique("липа"), c = Unique("ольха");
  // Past events (history 1, which no search reads), so many that none of the documents below
  // shares its number with an event: a sieve of documents taken for events would find nothing.
  Run("insert into doc_events (doceventkind_id, document_id, docfolder_id, event_user, history)"
      " select get_doceventkind_id('created'), " + Id(Create(AdminFolder(), Unique("былое"), "")) +
      ", null, 1002, 1 from generate_series(1, 1000)");
  const Made made = MakeSeenAndUnseen({{a + " " + b, 30}, {b + " " + a, 20}, {a + " " + c, 25}, {c + " " + b, 25}});
  Run("analyze documents_tree");
  // "document/folder" of each row, sorted.
  auto hits_of = [](const std::vector<std::string>& rows) {
    std::vector<std::string> hits;
    for (const std::string& row : rows) hits.push_back(row.substr(0, row.find('/', row.find('/') + 1)));
    std::sort(hits.begin(), hits.end());
    return hits;
  };

  db::Session& packer_db = kernel::testing::KernelServer::Get().Db();
  DocGlossary glossary(std::shared_ptr<db::Session>(&packer_db, [](db::Session*) {}));
  fulltext::TextPacker packer(glossary, [](const std::string& line) { ADD_FAILURE() << line; });
  const struct {
    std::string packed;
    std::initializer_list<std::size_t> kinds;
  } cases[] = {
      {packer.PackSearchQuery(a + " " + b), {0}},                                      // 60 and 30
      {fulltext::JoinWordsWithAnd(packer.PackSearchQuery(a + " " + b)), {0, 1}},      // 100 and 50
      {fulltext::JoinWordsWithAnd(packer.PackSearchQuery(b + " " + c)), {3}},         // 50 and 25
  };
  packer_db.Commit();
  const SearchLimits candidates{}, sieve{.probe_cap = 10, .sieve_share = 1000, .sieve_max = 1000000},
      walk{.probe_cap = 10, .sieve_share = 0};
  const struct {
    int32_t user;
    const std::vector<std::vector<std::string>>* made;
  } users[] = {{kAdminContact, &made.all}, {tree_.first, &made.seen}};
  for (const auto& u : users) {
    db::Session db;
    kernel::testing::KernelServer::Get().LogOnRegistered(db, u.user);
    for (const auto& k : cases) {
      SCOPED_TRACE(k.packed + " for " + Id(u.user));
      SearchPath path{};
      const std::vector<std::string> by_candidates = PagesBy(db, candidates, u.user, k.packed, path);
      EXPECT_EQ(path, SearchPath::kCandidates);
      EXPECT_EQ(hits_of(by_candidates), OfKinds(*u.made, k.kinds));
      EXPECT_EQ(PagesBy(db, sieve, u.user, k.packed, path), by_candidates);
      EXPECT_EQ(path, SearchPath::kSieve);
      EXPECT_EQ(PagesBy(db, walk, u.user, k.packed, path), by_candidates);
      EXPECT_EQ(path, SearchPath::kWalk);
    }
  }
}

TEST_F(DocumentsSearchTest, MailboxesWithTheirKindTexts) {
  const std::string word = Unique("почтальон");
  int32_t document = 0, event = 0, result = -5;
  docs_->Call<&IDocuments::DocSendNew>(
      0, kLetterKind,
      Variant::VariantArray({"doc", word, "text/plain", Variant::ByteArray({1}), "", 
                             Variant::VariantArray({Variant(tree_.first)})}),
      uint8_t{0}, document, event, result);
  ASSERT_EQ(result, 0);
  const Found out = Search({.text = word, .outbox = 1});
  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(FieldOf(out.rows[0], 0), Id(document));
  EXPECT_EQ(FieldOf(out.rows[0], 1), "Исходящие");
  EXPECT_EQ(FieldOf(out.rows[0], 3), "letter");  // the kind's value, by value id
  EXPECT_EQ(FieldOf(out.rows[0], 5), "3");
  EXPECT_EQ(FieldOf(out.rows[0], 8), "255");
  // Not the sender's inbox; the recipient's.
  EXPECT_EQ(Search({.text = word, .inbox = 1}).result, 0);
  Client first = Connect(Login(tree_.first), kUserPassword, tree_.first);
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(first, tree_.first);
  const Found in = Search(*docs, {.text = word, .inbox = 1}, Variant(), IdList({tree_.first}));
  ASSERT_EQ(in.result, 1);
  EXPECT_EQ(FieldOf(in.rows[0], 1), "Входящие");
  EXPECT_EQ(FieldOf(in.rows[0], 3), "letter");
  Disconnect(first);
}

TEST_F(DocumentsSearchTest, HistoryKeepsEachTextOnceAndTheLatest21) {
  Client client = Connect(Login(tree_.second), kUserPassword, tree_.second);
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(client, tree_.second);
  int32_t result = -5;
  EXPECT_TRUE(History(*docs, tree_.second, result).empty());
  EXPECT_EQ(result, 9999);
  History(*docs, kAdminContact, result);
  EXPECT_EQ(result, -202);  // another user's

  const int32_t folder = tree_.top_folder.at(tree_.second);
  const Variant users = IdList({tree_.second});
  std::vector<std::string> texts;
  for (int i = 0; i < 22; ++i) {
    texts.push_back(Unique("история"));
    int32_t d = 0, e = 0, r = -5;
    docs->Call<&IDocuments::DocCreate>(
        folder, 0, kLetterKind,
        Variant::VariantArray({"doc", texts.back(), "text/plain", Variant::ByteArray({1}), ""}), d, e, r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(Search(*docs, {.text = texts.back()}, IdList({folder}), users).result, 1);
  }
  ASSERT_EQ(Search(*docs, {.text = texts[5]}, IdList({folder}), users).result, 1);  // again
  std::vector<std::string> expected;
  expected.push_back(texts[5]);
  for (int i = 21; i >= 1; --i) {
    if (i != 5) expected.push_back(texts[i]);
  }
  EXPECT_EQ(History(*docs, tree_.second, result), expected);  // the oldest, texts[0], dropped
  EXPECT_EQ(result, 9999);
  // No hit: the history is unchanged.
  EXPECT_EQ(Search(*docs, {.text = Unique("нет")}, IdList({folder}), users).result, 0);
  EXPECT_EQ(History(*docs, tree_.second, result).size(), 21u);

  // A nested search: the two latest texts and this one, all three in one document.
  const std::string last = Unique("вложенный");
  int32_t d = 0, e = 0, r = -5;
  docs->Call<&IDocuments::DocCreate>(
      folder, 0, kLetterKind,
      Variant::VariantArray({"doc", texts[21] + " " + texts[5] + " " + last, "text/plain",
                             Variant::ByteArray({1}), ""}),
      d, e, r);
  ASSERT_EQ(r, 0);
  Create(folder, last, "");  // the last text alone: not all three
  const Found nested = Search(*docs, {.text = last, .nested = 2}, IdList({folder}), users);
  ASSERT_EQ(nested.result, 1);
  EXPECT_EQ(FieldOf(nested.rows[0], 0), Id(d));
  EXPECT_EQ(History(*docs, tree_.second, result)[0], texts[21] + " и " + texts[5] + " и " + last);
  Disconnect(client);
}

TEST_F(DocumentsSearchTest, SnippetsOfContentsDescriptionsAndFolderNames) {
  const std::string name = Unique("каталог");
  const int32_t folder = Folder(AdminFolder(), name + " старый");
  const std::string w = Unique("ворона");
  const int32_t doc = Create(folder, w + " сидит на заборе и смотрит вниз", "Раз два " + w + " три четыре");
  const Found f = Search({.text = w, .folders = {folder}});
  ASSERT_EQ(f.result, 1);
  const std::string q = f.packed;
  int32_t result = -5;
  // Only the description: the hit at the text's start, framed by the markers.
  EXPECT_EQ(View(doc, {.text = q, .descriptions = 1, .contents = 0}, result),
            "\r\n...ѓ" + w + " ѓсидит на заборе и ...");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(View(doc, {.text = q, .descriptions = 0, .contents = 1}, result),
            "\r\n...Раз два ѓ" + w + " ѓтри четыре...");
  // A term in no text adds nothing.
  const Found other = Search({.text = name, .folders = {-2}, .descriptions = 0, .contents = 0, .folder_names = 1});
  EXPECT_EQ(View(doc, {.text = other.packed, .descriptions = 1, .contents = 1}, result), "");
  EXPECT_EQ(View(folder, {.text = other.packed, .descriptions = 0, .contents = 0, .folder_names = 1}, result),
            "\r\n...ѓ" + name + " ѓстарый...");
}

}  // namespace
}  // namespace talvex::directory::testing
