// The documents object's trees over IIOP: users and permission owners of the contacts tree,
// the combined tree of users and folders, and folder edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/contacts_fixture.h"
#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;

std::string Id(int32_t id) { return std::to_string(id); }

// A row array's rows, each as its elements' texts joined by "|", Null as "NULL".
std::vector<std::string> RowArrays(const Variant& list) {
  std::vector<std::string> rows;
  if (!list.IsVariantArray()) return rows;
  for (const Variant& row : list.Elements()) {
    std::string text;
    for (const Variant& cell : row.Elements()) {
      text += (text.empty() ? "" : "|") + (cell.IsNull() ? std::string("NULL") : VarToStr(cell));
    }
    rows.push_back(text);
  }
  return rows;
}

class DocumentsTreesTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() { tree_ = AddContactsTree(39100, &DirectoryTest::Run); }

  int32_t Level(int32_t userparent, int32_t folderparent, Variant& list) {
    int32_t result = -5;
    docs_->Call<&IDocuments::GetFoldersLevel>(userparent, folderparent, list, result);
    return result;
  }
  int32_t NewFolder(int32_t parent, const std::string& name) {
    int32_t id = 0, result = -5;
    docs_->Call<&IDocuments::InsertFolder>(parent, name, id, result);
    EXPECT_EQ(result, 0) << name;
    return id;
  }
  static std::string Folder(int32_t id) {
    return Run("select concat_ws('|', parent, docfolder_name, docfolder_name_pack)"
               " from doc_folders_forest where docfolder_id = " + Id(id));
  }

  static ContactsTree tree_;
};

ContactsTree DocumentsTreesTest::tree_;

TEST_F(DocumentsTreesTest, UsersLevelListsContactsAndGroupsWithContactsBelowUncompressed) {
  struct Case {
    int32_t parent;
    int32_t result;
    std::vector<std::string> rows;
  };
  const ContactsTree& t = tree_;
  for (const Case& c : {
           // The empty group is left out; the department (5) is no user.
           Case{t.organisation, 0, {Id(t.department) + "|Отдел|0", Id(t.direct) + "|Сидоров|1"}},
           Case{t.department, 0, {Id(t.first) + "|Иванов|1", Id(t.second) + "|Петров|1"}},
           Case{t.empty_group, -202, {}},
           Case{t.first, -202, {}},
       }) {
    Variant list;
    int32_t result = -5;
    docs_->Call<&IDocuments::GetUsersLevel>(c.parent, list, result);
    EXPECT_EQ(result, c.result) << c.parent;
    EXPECT_EQ(Rows(list, false), c.rows) << c.parent;
  }
}

TEST_F(DocumentsTreesTest, PermissionOwnersAreTheKernelsLevel) {
  const ContactsTree& t = tree_;
  Variant list;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetPermOwnersLevel>(t.organisation, list, result);
  ASSERT_EQ(result, 0);
  // Groups show as departments (2); the empty one has no children.
  EXPECT_EQ(Rows(list), (std::vector<std::string>{Id(t.department) + "|2|Отдел|1",
                                                  Id(t.empty_group) + "|2|Пустая группа|0",
                                                  Id(t.direct) + "|3|Сидоров|0"}));
  Variant kernels;
  int32_t kernel_result = -5;
  admin_.kernel->Call<&remote::IKernel::GetPermOwnersLevel>(t.organisation, kernels,
                                                            kernel_result);
  EXPECT_EQ(kernel_result, 0);
  EXPECT_EQ(Rows(kernels), Rows(list));

  docs_->Call<&IDocuments::GetPermOwnersLevel>(t.first, list, result);  // a leaf
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DocumentsTreesTest, FoldersLevelListsUsersThenFolders) {
  const ContactsTree& t = tree_;
  const int32_t inbox = NewFolder(t.top_folder.at(t.direct), "Входящие");
  const int32_t nested = NewFolder(inbox, "Вложенная");
  const std::string direct_folder = Id(t.top_folder.at(t.direct));

  // The items below the organisation that have a top folder the user may see; the
  // department's children are its users, Sidorov's his subfolder; the permissions are the
  // caller's own as a contact.
  const std::vector<std::string> users = {
      "0|" + Id(t.department) + "|Отдел|2|" + Id(t.top_folder.at(t.department)) + "|7",
      "1|" + Id(t.direct) + "|Сидоров|1|" + direct_folder + "|0"};
  Variant list;
  EXPECT_EQ(Level(t.organisation, -1, list), 0);
  EXPECT_EQ(RowArrays(list), users);

  // A folder only: its subfolders, the fifth element Null.
  const std::vector<std::string> folders = {"2|" + Id(inbox) + "|Входящие|1|NULL|0"};
  EXPECT_EQ(Level(-1, t.top_folder.at(t.direct), list), 0);
  EXPECT_EQ(RowArrays(list), folders);

  // Both: users first.
  std::vector<std::string> both = users;
  both.insert(both.end(), folders.begin(), folders.end());
  EXPECT_EQ(Level(t.organisation, t.top_folder.at(t.direct), list), 0);
  EXPECT_EQ(RowArrays(list), both);

  // Both -1: the users below the archive's root item, the administrator among them.
  EXPECT_EQ(Level(-1, -1, list), 0);
  bool admin = false;
  for (const std::string& row : RowArrays(list)) admin = admin || row.starts_with("1|1002|");
  EXPECT_TRUE(admin);

  // Nothing below: -202.
  EXPECT_EQ(Level(-1, nested, list), -202);
  EXPECT_EQ(Level(t.empty_group, -1, list), -202);
}

TEST_F(DocumentsTreesTest, FolderEditsKeepThePackedNameAndRefuseAMoveIntoItself) {
  const int32_t top = tree_.top_folder.at(1002);
  const int32_t reports = NewFolder(top, "Годовые отчёты");
  const int32_t quarter = NewFolder(reports, "Квартал");
  EXPECT_EQ(Folder(reports), Id(top) + "|Годовые отчёты|" + Packed("Годовые отчёты").packed);

  int32_t result = -5;
  docs_->Call<&IDocuments::UpdateFolder>(reports, "Отчёты за год", result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Folder(reports), Id(top) + "|Отчёты за год|" + Packed("Отчёты за год").packed);

  // Into itself or below itself: refused, nothing moved.
  for (const int32_t dest : {reports, quarter}) {
    docs_->Call<&IDocuments::MoveFolder>(reports, dest, result);
    EXPECT_EQ(result, -201) << dest;
  }
  EXPECT_TRUE(ProtocolHas(admin_, "Error during MoveFolder : ORA-20011"));
  EXPECT_EQ(Folder(reports).substr(0, Id(top).size() + 1), Id(top) + "|");
  const int32_t other = NewFolder(top, "Прочее");
  docs_->Call<&IDocuments::MoveFolder>(reports, other, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run("select parent from doc_folders_forest where docfolder_id = " + Id(reports)),
            Id(other));

  // A deletion takes the subfolders along.
  docs_->Call<&IDocuments::DeleteFolder>(reports, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run("select count(*) from doc_folders_forest where docfolder_id in (" + Id(reports) +
                ", " + Id(quarter) + ")"),
            "0");

  int32_t id = 0, children = -1, permissions = -1;
  docs_->Call<&IDocuments::GetUserFolder>(id, children, permissions, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(id, top);
  EXPECT_EQ(Id(children),
            Run("select count(*) from doc_folders_forest where parent = " + Id(top)));
  EXPECT_EQ(permissions, 255);
}

}  // namespace
}  // namespace talvex::directory::testing
