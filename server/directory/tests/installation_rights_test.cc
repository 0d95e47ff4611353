// A fresh installation's archive over IIOP, on a database cloned from the reference schema
// with no permission rows of the suite's own: what the seed and every new top folder grant is
// all a user has. The administrator sees each folder and document it makes, renames, moves and
// deletes through the kernel and the documents object; a new user sees its own top folder and
// no other user's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/directory/tests/documents_client.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;
using remote::IKernel;
using Rows = std::vector<std::string>;

constexpr int32_t kAdminTopFolder = 1002;  // the seed's: its contact's id
constexpr int32_t kLetterKind = 47;        // the code of the suite's 'Doc_Kind' entry
constexpr char kPassword[] = "secret";

std::string Id(int32_t id) { return std::to_string(id); }

// Field `index` of a list row ("a|b|c").
std::string FieldOf(const std::string& row, int index) {
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) from = row.find('|', from) + 1;
  return row.substr(from, row.find('|', from) - from);
}

// Whether a row of `rows` has `value` in field `column`.
bool Lists(const Rows& rows, int column, int32_t value) {
  for (const std::string& row : rows) {
    if (FieldOf(row, column) == Id(value)) return true;
  }
  return false;
}

class InstallationRightsTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() {
    // The suite adds no permission rows: only a document kind and two contacts, whose top
    // folders their insertion makes.
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
        " (904, 47001, 47, 0, 'Письмо', 'letter')");
    Run("insert into clients_tree (ct_item_id, parent, item_kind, display) values"
        " (47101, 1001, 3, 'Первый'), (47102, 1001, 3, 'Второй')");
    Run(std::string("update contacts set login = 'u' || ct_item_id, password = '") + kPassword +
        "' where ct_item_id in (47101, 47102)");
  }

  // The kernel's folder level under `parent` (-1: the report folder roots), each row
  // "2|id|name|children|permissions|kind".
  Rows KernelLevel(int32_t parent) {
    Variant list;
    int32_t rc = -5;
    admin_.kernel->Call<&IKernel::GetFoldersLevel>(parent, list, rc);
    EXPECT_EQ(rc, 0) << parent;
    return kernel::testing::TableRows(list);
  }
  int32_t NewFolder(int32_t parent, const std::string& name) {
    int32_t id = 0, rc = -5;
    admin_.kernel->Call<&IKernel::InsertFolder>(parent, name, id, rc);
    EXPECT_EQ(rc, 0) << name;
    return id;
  }
  // The documents object's archive list of `folder` (event, document, kind, kind name, name,
  // ...), and the kernel's document list of `folder` (event, description, ...).
  Rows Archived(int32_t folder) {
    Variant list;
    int32_t rc = -5;
    docs_->Call<&IDocuments::GetArchived>(folder, list, rc);
    return rc == 0 ? Rows(directory::testing::Rows(list)) : Rows{};
  }
  Rows FolderDocList(int32_t folder) {
    Variant list;
    int32_t rc = -5;
    admin_.kernel->Call<&IKernel::GetFolderDocList>(folder, list, rc);
    EXPECT_EQ(rc, 0) << folder;
    return kernel::testing::TableRows(list);
  }
  // The documents object's level of users right below `userparent`: "id|top folder|bits".
  static Rows UserFolders(remote::TDocumentsStub& docs, int32_t userparent) {
    Variant list;
    int32_t rc = -5;
    docs.Call<&IDocuments::GetFoldersLevel>(userparent, -1, list, rc);
    Rows rows;
    if (!list.IsVariantArray()) return rows;
    for (const Variant& row : list.Elements()) {
      const std::vector<Variant>& cells = row.Elements();
      rows.push_back(VarToStr(cells[1]) + "|" + VarToStr(cells[4]) + "|" + VarToStr(cells[5]));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static int32_t TopFolder(int32_t contact) {
    return std::stoi(Run("select docfolder_id from doc_folders_forest where parent = 0"
                         " and usercode = " + Id(contact)));
  }
};

TEST_F(InstallationRightsTest, TheAdministratorSeesWhatItMakesInItsFolders) {
  // Report folders under its own top folder, with every right.
  const int32_t reports = NewFolder(0, "Отчеты");
  const std::string reports_row = "2|" + Id(reports) + "|Отчеты|0|255|1";
  EXPECT_EQ(KernelLevel(-1), Rows{reports_row});
  EXPECT_EQ(KernelLevel(kAdminTopFolder), Rows{reports_row});
  const int32_t quarter = NewFolder(reports, "Квартал");
  int32_t rc = -5;
  admin_.kernel->Call<&IKernel::UpdateFolder>(quarter, std::string("Квартал 1"), rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(KernelLevel(reports), Rows{"2|" + Id(quarter) + "|Квартал 1|0|255|1"});

  // A document made in it, renamed, moved to another folder and deleted there.
  int32_t document = 0, event = 0;
  docs_->Call<&IDocuments::DocCreate>(
      quarter, 0, kLetterKind,
      Variant::VariantArray({"Акт", "Акт сверки", "text/plain", Variant::ByteArray({1, 2, 3}),
                             "Текст акта"}),
      document, event, rc);
  ASSERT_EQ(rc, 0);
  Run("insert into documents_tree (parent, doc_name, doc_descr, doc_content) values (" +
      Id(document) + ", 'a.txt', 'Приложение', '\\x0102')");  // a file of it, for the list
  EXPECT_TRUE(Lists(Archived(quarter), 0, event));
  EXPECT_TRUE(Lists(FolderDocList(quarter), 0, event));
  docs_->Call<&IDocuments::DocRename>(event, Variant::VariantArray({"Акт-2", "Уточнённый"}), rc);
  EXPECT_EQ(rc, 0);
  for (const std::string& row : Archived(quarter)) {
    if (FieldOf(row, 0) == Id(event)) {
      EXPECT_EQ(FieldOf(row, 4), "Акт-2");
    }
  }
  const int32_t archive = NewFolder(kAdminTopFolder, "Архив");
  int32_t moved = 0;
  docs_->Call<&IDocuments::DocMove>(event, archive, moved, rc);
  ASSERT_EQ(rc, 0);
  EXPECT_FALSE(Lists(Archived(quarter), 1, document));
  EXPECT_TRUE(Lists(Archived(archive), 0, moved));
  EXPECT_TRUE(Lists(FolderDocList(archive), 0, moved));
  docs_->Call<&IDocuments::DocDelete>(moved, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(Lists(Archived(archive), 1, document));
  EXPECT_FALSE(Lists(FolderDocList(archive), 0, moved));

  // The folder moved under another, then the emptied one deleted.
  admin_.kernel->Call<&IKernel::UpdateFolderParent>(quarter, archive, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(KernelLevel(reports), Rows{});
  EXPECT_EQ(KernelLevel(archive), Rows{"2|" + Id(quarter) + "|Квартал 1|0|255|1"});
  admin_.kernel->Call<&IKernel::DeleteFolder>(reports, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(KernelLevel(-1), Rows{"2|" + Id(archive) + "|Архив|1|255|1"});
}

// A folder a client makes at the top of the archive grants the administrators' role as an
// ordinary modifier, which the permission operations read and change.
TEST_F(InstallationRightsTest, ATopFolderMadeLaterGrantsTheRoleAModifierThatCanChange) {
  constexpr char kRole = 0, kFolderType = 0;
  int32_t top = 0, rc = -5;
  docs_->Call<&IDocuments::InsertFolder>(0, std::string("Общая"), top, rc);
  ASSERT_EQ(rc, 0);
  int32_t allow = -1, deny = -1, inheritance = -1;
  docs_->Call<&IDocuments::GetPermModifiers>(kRole, 847, kFolderType, top, allow, deny,
                                             inheritance, rc);
  EXPECT_EQ(Id(allow) + "|" + Id(deny), "255|0");
  // Seen below it through the role (the contact's own bits there are none).
  const int32_t inner = NewFolder(top, "Внутри");
  EXPECT_EQ(KernelLevel(top), Rows{"2|" + Id(inner) + "|Внутри|0|0|1"});
  docs_->Call<&IDocuments::SetPermModifiers>(kRole, 847, kFolderType, top, 0, 1, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(KernelLevel(top), Rows{});
}

TEST_F(InstallationRightsTest, AUserSeesItsOwnTopFolderAndNoOtherUsers) {
  const int32_t first = TopFolder(47101), second = TopFolder(47102);
  Client user = Connect("u47101", kPassword, 47101);
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(user, 47101);
  EXPECT_EQ(UserFolders(*docs, 1001), Rows{"47101|" + Id(first) + "|255"});
  int32_t id = 0, children = -1, bits = -1, rc = -5;
  docs->Call<&IDocuments::GetUserFolder>(id, children, bits, rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(id, first);
  EXPECT_EQ(bits, 255);
  Disconnect(user);

  // The administrators' role sees every user's; its contact holds rights on its own alone.
  EXPECT_EQ(UserFolders(*docs_, 1001),
            (Rows{"1002|1002|255", "1003|1003|0", "47101|" + Id(first) + "|0",
                  "47102|" + Id(second) + "|0"}));
}

}  // namespace
}  // namespace talvex::directory::testing
