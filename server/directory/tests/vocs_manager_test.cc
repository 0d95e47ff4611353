// The vocabulary manager over IIOP, as a client calls it through TVocsManagerStub: the
// catalogue of vocabularies, its upkeep procedures and the properties that use a vocabulary,
// against the kernel's test server and its database.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/directory/tests/directory_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IVocsManager;

constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -201;
constexpr int32_t kNotFound = -202;

class VocsManagerTest : public DirectoryTest {
 protected:
  // A new vocabulary named `name` (and described by it); its id.
  int32_t Insert(const std::string& name, int32_t access) {
    int32_t id = 0;
    int32_t err = 1;
    // The vocabulary is given `name` as both its name and its description. Starting `err` at 1
    // means a call that never sets it fails the expectation instead of passing as kOk.
    admin_.vocabularies->Call<&IVocsManager::InsertVoc>(name, name, access, id, err);
    EXPECT_EQ(err, kOk) << name;
    return id;
  }
  // The stored access type, "-" for NULL.
  static std::string Access(int32_t id) {
    // The cast to text is needed so that coalesce can mix the integer column with the '-'
    // placeholder.
    return Run("select coalesce(vocab_access_type::text, '-') from vocab_vocabs where vocab_id = " +
               std::to_string(id));
  }
  // The committed entries of a vocabulary as "code:name:value", by code.
  static std::string Entries(int32_t vocab_id) {
    // string_agg over no rows gives NULL, so the outer coalesce turns a vocabulary with no entries
    // into "".
    return Run(
        "select coalesce(string_agg(code || ':' || name || ':' || coalesce(value, '-'),"
        " ',' order by code), '') from vocabs where vocab_id = " +
        std::to_string(vocab_id));
  }
};

// A stub fresh from NewVocsManager is never registered. Each of the seven operations must answer
// -202, leave its outs as they were, and leave vocabularies 901 and 907 in place despite UpdateVoc
// and DeleteVoc naming them.
TEST_F(VocsManagerTest, EveryOperationAnswers202BeforeRegistration) {
  const std::unique_ptr<remote::TVocsManagerStub> vocabularies = NewVocsManager();
  const std::string name = Unique("Незарегистрированный");
  Variant list;
  int32_t id = 0;
  int32_t r = 0;
  // The lambdas capture by reference, so every call writes the same `r`, `list` and `id` that the
  // checks below read.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetVocList", [&] { vocabularies->Call<&IVocsManager::GetVocList>(list, r); }},
      {"InsertVoc", [&] { vocabularies->Call<&IVocsManager::InsertVoc>(name, name, 1, id, r); }},
      {"UpdateVoc", [&] { vocabularies->Call<&IVocsManager::UpdateVoc>(901, name, name, 1, r); }},
      {"DeleteVoc", [&] { vocabularies->Call<&IVocsManager::DeleteVoc>(907, r); }},
      {"VocSyncDescr", [&] { vocabularies->Call<&IVocsManager::VocSyncDescr>("Doc_Kind", r); }},
      {"VocClear", [&] { vocabularies->Call<&IVocsManager::VocClear>("Doc_Kind", r); }},
      {"GetFmdVocabs",
       [&] { vocabularies->Call<&IVocsManager::GetFmdVocabs>("Doc_Kind", list, r); }},
  };
  for (const auto& [operation, call] : calls) {
    // `r` is reset before each call so that a -202 left by the previous operation cannot satisfy
    // this one's check.
    r = 0;
    call();
    EXPECT_EQ(r, kNotFound) << operation;
  }
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Run("select string_agg(vocab_name, ',' order by vocab_id) from vocab_vocabs"
                " where vocab_id in (901, 907)"),
            "Contact_Role,Pub_Pattern");
}

// The list shows the vocabularies of ids above 0 by name; a catalogue of none answers -202.
TEST_F(VocsManagerTest, TheListLeavesOutIdsOfZeroAndBelow) {
  Variant list;
  int32_t err = 1;
  admin_.vocabularies->Call<&IVocsManager::GetVocList>(list, err);
  EXPECT_EQ(err, kOk);
  const std::vector<std::string> rows = Rows(list);
  EXPECT_NE(std::find(rows.begin(), rows.end(), "901|Contact_Role||0|0"), rows.end());

  // On the client's own session, pending: only ids of 0 and below are left.
  ASSERT_EQ(Pending(admin_, "delete from vocab_vocabs where vocab_id > 0"), "");
  ASSERT_EQ(Pending(admin_,
                    "insert into vocab_vocabs (vocab_id, vocab_name) values"
                    " (0, 'Нулевой'), (-1, 'Отрицательный')"),
            "");
  // `list` is cleared so that the IsEmpty check sees only what this second call left.
  list = Variant();
  admin_.vocabularies->Call<&IVocsManager::GetVocList>(list, err);
  EXPECT_EQ(err, kNotFound);
  EXPECT_TRUE(list.IsEmpty());
  // The rollback discards the pending deletes and inserts, so later tests see the full catalogue.
  admin_.kernel->Call<&remote::IKernel::Rollback>();
}

// Access 1 is stored as 1, while 0 and 2 both leave the column NULL, which reads back as "-". New
// ids start at 1000 or above.
TEST_F(VocsManagerTest, InsertSetsAccessOnlyForAccessOne) {
  for (const auto& [access, stored] :
       std::vector<std::pair<int32_t, std::string>>{{1, "1"}, {0, "-"}, {2, "-"}}) {
    const std::string name = Unique("Доступ");
    const int32_t id = Insert(name, access);
    ASSERT_GE(id, 1000) << access;
    EXPECT_EQ(Access(id), stored) << access;
    EXPECT_EQ(Run("select vocab_name || '/' || vocab_descr from vocab_vocabs where vocab_id = " +
                  std::to_string(id)),
              name + "/" + name);
  }
}

TEST_F(VocsManagerTest, AFailedInsertSetsNoIdAndWritesItsLine) {
  int32_t id = 0;
  int32_t err = 1;
  // The database refuses this name with ORA-00001, a unique-constraint violation. The call answers
  // -201, keeps `id` at 0 and puts its line in admin_'s protocol.
  admin_.vocabularies->Call<&IVocsManager::InsertVoc>("contact_role", "", 1, id, err);
  EXPECT_EQ(err, kFailed);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(ProtocolHas(admin_, "201. SQL Ошибка при добавлении словаря : ORA-00001"));
}

TEST_F(VocsManagerTest, UpdateKeepsAccessTypeOneUnderAnotherAccess) {
  const int32_t id = Insert(Unique("Изменяемый"), 1);
  int32_t err = 1;
  // Updating with access 0 does not clear a stored 1. The second half shows that access 1 does set
  // it on a vocabulary that had none.
  admin_.vocabularies->Call<&IVocsManager::UpdateVoc>(id, Unique("Изменённый"), "Описание", 0, err);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(Access(id), "1");
  EXPECT_EQ(Run("select vocab_descr from vocab_vocabs where vocab_id = " + std::to_string(id)),
            "Описание");

  const int32_t plain = Insert(Unique("Простой"), 0);
  admin_.vocabularies->Call<&IVocsManager::UpdateVoc>(plain, Unique("Открытый"), "", 1, err);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(Access(plain), "1");
}

// A name the schema refuses: the session is rolled back (the client's pending work with it)
// and the line goes to the client's protocol.
TEST_F(VocsManagerTest, ARefusedUpdateRollsBackAndWritesItsLine) {
  const std::string name = Unique("Стойкий");
  const int32_t id = Insert(name, 0);
  // This description change stays pending on admin_'s session until the refused update below rolls
  // the session back.
  ASSERT_EQ(Pending(admin_, "update vocab_vocabs set vocab_descr = 'в работе' where vocab_id = " +
                                std::to_string(id)),
            "");
  int32_t err = 1;
  // An empty name is refused with ORA-01400 (NULL into a mandatory column).
  admin_.vocabularies->Call<&IVocsManager::UpdateVoc>(id, "", "", 1, err);
  EXPECT_EQ(err, kFailed);
  EXPECT_TRUE(ProtocolHas(admin_, "203. SQL Ошибка при изменении словаря : ORA-01400"));
  // The commit after the rollback has nothing left to commit. So the row keeps its original name
  // and description, and its NULL access reads as 0 through coalesce.
  admin_.kernel->Call<&remote::IKernel::Commit>();
  EXPECT_EQ(Run("select vocab_name || '/' || vocab_descr || '/' || coalesce(vocab_access_type, 0)"
                " from vocab_vocabs where vocab_id = " +
                std::to_string(id)),
            name + "/" + name + "/0");
}

TEST_F(VocsManagerTest, DeleteRemovesTheVocabulary) {
  const int32_t id = Insert(Unique("Удаляемый"), 0);
  int32_t err = 1;
  admin_.vocabularies->Call<&IVocsManager::DeleteVoc>(id, err);
  EXPECT_EQ(err, kOk);
  EXPECT_EQ(Run("select count(*) from vocab_vocabs where vocab_id = " + std::to_string(id)), "0");
}

// Clearing deletes the entries nothing uses and synchronising makes each entry's value its
// name; both wait for the client's commit.
TEST_F(VocsManagerTest, ClearAndSynchroniseLeaveTheirWorkPending) {
  const std::string name = Unique("Цвета");
  const int32_t id = Insert(name, 0);
  const std::string v = std::to_string(id);
  // Value ids are built by appending digits to the vocabulary id; for id 1000 they are 100001 to
  // 100004. Entry 4's parent is entry 3.
  Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
      " (" +
      v + ", " + v +
      "01, 1, 0, 'Красный', 'red'),"
      " (" +
      v + ", " + v +
      "02, 2, 0, 'Зелёный', 'green'),"
      " (" +
      v + ", " + v +
      "03, 3, 0, 'Тёмные', null),"
      " (" +
      v + ", " + v + "04, 4, " + v + "03, 'Чёрный', 'black')");
  // The property's docprop_id is the id followed by "1", and its object names this vocabulary.
  // Document 1 stores code '1', so only entry 1 is in use.
  Run("insert into doc_kind_properties (docprop_id, dockind_id, docprop_name, docprop_object)"
      " values (" +
      v + "1, 4301, 'Цвет', '" + name + "')");
  Run("insert into doc_properties (document_id, docprop_id, doc_prop_value) values (1, " + v +
      "1, '1')");
  const std::string all = "1:Красный:red,2:Зелёный:green,3:Тёмные:-,4:Чёрный:black";
  ASSERT_EQ(Entries(id), all);

  int32_t rcode = 1;
  admin_.vocabularies->Call<&IVocsManager::VocSyncDescr>(name, rcode);
  EXPECT_EQ(rcode, kOk);
  admin_.vocabularies->Call<&IVocsManager::VocClear>(name, rcode);
  EXPECT_EQ(rcode, kOk);
  // Both calls answered 0, yet the committed entries are unchanged until admin_ commits.
  EXPECT_EQ(Entries(id), all);
  admin_.kernel->Call<&remote::IKernel::Commit>();
  // After the commit, clearing has removed codes 2 to 4, which nothing uses. Synchronising has set
  // code 1's value to its name.
  EXPECT_EQ(Entries(id), "1:Красный:Красный");
}

TEST_F(VocsManagerTest, UpkeepOfAnUnknownOrFixedVocabularyFails) {
  // An unknown name and the fixed vocabulary Contact_WS both make each procedure answer -201. The
  // database raises ORA-20001 in each case.
  for (const char* name : {"Нет такого словаря", "Contact_WS"}) {
    int32_t rcode = 1;
    admin_.vocabularies->Call<&IVocsManager::VocClear>(name, rcode);
    EXPECT_EQ(rcode, kFailed) << name;
    admin_.vocabularies->Call<&IVocsManager::VocSyncDescr>(name, rcode);
    EXPECT_EQ(rcode, kFailed) << name;
  }
  EXPECT_TRUE(ProtocolHas(admin_, "206. SQL Ошибка при сжатиии словаря : ORA-20001"));
  EXPECT_TRUE(ProtocolHas(admin_, "206. SQL Ошибка при синхронизации с ФМД : ORA-20001"));
  // Entry 911 keeps its name and value, so the refused upkeep changed nothing in it.
  EXPECT_EQ(Run("select name || ':' || value from vocabs where value_id = 911"),
            "Документооборот:documents");
}

TEST_F(VocsManagerTest, TheKindPropertiesThatUseAVocabulary) {
  const std::string name = Unique("Используемый");
  // The conflict clause keeps the insert from failing when entry 4311 of vocabulary 904 already
  // exists.
  Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
      " values (904, 4311, 4311, 0, 'Заявка', 'REQUEST') on conflict do nothing");
  Run("insert into doc_kind_properties (dockind_id, docprop_name, docprop_object)"
      " values (4311, 'Срочность', '" +
      name + "')");
  Variant list;
  int32_t rcode = 1;
  admin_.vocabularies->Call<&IVocsManager::GetFmdVocabs>(name, list, rcode);
  EXPECT_EQ(rcode, kOk);
  // The row gives the kind id, the property name, and the kind's entry value and name from
  // vocabulary 904.
  EXPECT_EQ(Rows(list), std::vector<std::string>{"4311|Срочность|REQUEST|Заявка"});
  list = Variant();
  // A name that no property uses answers -202 and leaves `list` empty.
  admin_.vocabularies->Call<&IVocsManager::GetFmdVocabs>(Unique("Неиспользуемый"), list, rcode);
  EXPECT_EQ(rcode, kNotFound);
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
}  // namespace talvex::directory::testing
