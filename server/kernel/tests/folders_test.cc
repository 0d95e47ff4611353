// The report folder tree and the documents put into its folders, as a registered client sees
// them over IIOP against the test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "server/kernel/tests/folder_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using namespace testing;  // the fixture's ids

class FoldersTest : public FolderTest {
 protected:
  std::vector<std::string> Level(int32_t parent) {
    Variant list;
    int32_t res = -5;
    kernel_->Call<&IKernel::GetFoldersLevel>(parent, list, res);
    EXPECT_EQ(res, 0);
    return res == 0 ? Rows(list) : std::vector<std::string>{};
  }
  // A folder as committed: "parent|name|kind", "" when there is none.
  static std::string Folder(int32_t id) {
    return Run("select parent || '|' || docfolder_name || '|' || coalesce(docfolder_kind, -1)"
               " from doc_folders_forest where docfolder_id = " + std::to_string(id));
  }
  static std::string Placed(int32_t folder, int32_t document) {
    return Run("select count(*) from doc_folder_documents where docfolder_id = " +
               std::to_string(folder) + " and document_id = " + std::to_string(document));
  }
};

TEST_F(FoldersTest, LevelsListTheFoldersTheUserMaySee) {
  // Rows: 2, id, name, subfolders, the contact's own bits, kind. The roots are the report
  // folders right below the users' top folders; the hidden one and the other user's are left
  // out, as is the archive (kind 0) among the roots.
  struct Case {
    int32_t parent;
    std::vector<std::string> rows;
  } cases[] = {
      {-1, {"2|23202|Отчеты|1|3|1"}},
      {kReports, {"2|23204|Квартал|0|3|1"}},
      {kTopFolder, {"2|23202|Отчеты|1|3|1", "2|23205|Архив|0|0|0"}},
      {kOtherTop, {}},
      {kQuarter, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Level(c.parent), c.rows) << c.parent;
  }
}

TEST_F(FoldersTest, FoldersAreMadeRenamedMovedAndDeletedCommitted) {
  int32_t top = 0, nested = 0, res = -5;
  // Parent 0: right under the user's own top folder, as a report folder.
  kernel_->Call<&IKernel::InsertFolder>(0, "Новая", top, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Folder(top), "23201|Новая|1");
  std::vector<std::string> roots = {"2|23202|Отчеты|1|3|1",
                                    "2|" + std::to_string(top) + "|Новая|0|0|1"};
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(Level(-1), roots);

  kernel_->Call<&IKernel::InsertFolder>(top, "Вложенная", nested, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Folder(nested), std::to_string(top) + "|Вложенная|1");

  kernel_->Call<&IKernel::UpdateFolder>(nested, "Другое имя", res);
  EXPECT_EQ(res, 0);
  kernel_->Call<&IKernel::UpdateFolderParent>(nested, kReports, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Folder(nested), "23202|Другое имя|1");

  kernel_->Call<&IKernel::DeleteFolder>(top, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Folder(top), "");
  kernel_->Call<&IKernel::DeleteFolder>(nested, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Folder(nested), "");
}

TEST_F(FoldersTest, DocumentsAreAttachedAndDetachedCommitted) {
  int32_t res = -5;
  kernel_->Call<&IKernel::AttachFolder>(kQueryLoose, kArchive, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Placed(kArchive, kQueryLoose), "1");

  // A second placement of the same document fails and says so in the protocol.
  kernel_->Call<&IKernel::AttachFolder>(kQueryLoose, kArchive, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("Error during AttachFolder : ORA-00001"));

  kernel_->Call<&IKernel::DetachFolder>(kQueryLoose, kArchive, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(Placed(kArchive, kQueryLoose), "0");
}

TEST_F(FoldersTest, EveryOperationAnswers202BeforeRegistration) {
  std::unique_ptr<remote::TKernelStub> fresh = server_.NewKernel();
  Variant list, list2;
  int32_t id = -5;
  double date = 0;
  std::vector<int32_t> results(20, -5);
  int32_t* r = results.data();
  fresh->Call<&IKernel::GetFoldersLevel>(-1, list, *r++);
  fresh->Call<&IKernel::InsertFolder>(0, "x", id, *r++);
  fresh->Call<&IKernel::UpdateFolder>(kReports, "x", *r++);
  fresh->Call<&IKernel::DeleteFolder>(kReports, *r++);
  fresh->Call<&IKernel::UpdateFolderParent>(kReports, kArchive, *r++);
  fresh->Call<&IKernel::AttachFolder>(kQueryLoose, kArchive, *r++);
  fresh->Call<&IKernel::DetachFolder>(kQueryAllowed, kQuarter, *r++);
  fresh->Call<&IKernel::GetFolderDocs>(kQuarter, list, *r++);
  fresh->Call<&IKernel::GetAllDocs>(2, list, *r++);
  fresh->Call<&IKernel::GetFolderDocList>(kQuarter, list, *r++);
  fresh->Call<&IKernel::DeleteEvent>(kDraftEvent, *r++);
  fresh->Call<&IKernel::DocRename>(kRenamedEvent,
                                   Variant::VariantArray({"x", "x", 1}), *r++);
  fresh->Call<&IKernel::DocDelete>(kDoomedEvent, *r++);
  fresh->Call<&IKernel::GetLastDocUpdate>(kDated, -1, date, *r++);
  fresh->Call<&IKernel::GetPermOwnersLevel>(23111, list, *r++);
  fresh->Call<&IKernel::GetPermQuery>(23351, list, list2, *r++);
  fresh->Call<&IKernel::SetPermQuery>(23351, list, list2, *r++);
  fresh->Call<&IKernel::CopyPropPermissions>(23501, 23502, *r++);
  fresh->Call<&IKernel::CopyStatPermissions>(3854, 3856, *r++);
  fresh->Call<&IKernel::CopyRolePermissions>(kAdminRole, kSpareRole, *r++);
  EXPECT_EQ(results, std::vector<int32_t>(20, -202));
  EXPECT_EQ(Folder(kReports), "23201|Отчеты|1");
  EXPECT_EQ(Placed(kQuarter, kQueryAllowed), "1");
}

}  // namespace
}  // namespace talvex::kernel
