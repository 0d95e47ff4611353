// The documents object's permission modifiers over IIOP: listed with the permissions each
// owner inherits from the folders above, read with that inheritance, and set with an audit row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;

constexpr int32_t kTop = 38400;     // a folder
constexpr int32_t kInner = 38401;   // a folder inside it
constexpr int32_t kDocument = 38410;  // a document lying in kInner
constexpr char kFolderType = 0;
constexpr char kDocumentType = 1;
constexpr char kRole = 0;
constexpr char kContact = 1;

class DocumentsPermissionsTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into doc_folders_forest (docfolder_id, parent, docfolder_name) values"
             " (38400, 0, 'Верх'), (38401, 38400, 'Внутри')",
             // The rights a new top folder is granted give way to the modifiers below.
             "delete from doc_permissions where docfolder_id = 38400",
             "insert into documents_tree (document_id, parent, doc_name) values (38410, 0, 'd')",
             "insert into doc_events (previous_event, doceventkind_id, document_id,"
             " docfolder_id, event_user, history) values (null, 3853, 38410, 38401, 1002, 0)",
             // Role 847: 3 on the top folder, 16 on the inner one, 4 and deny 1 on the document;
             // the administrator as a contact: 8 on the document.
             "insert into doc_permissions (docfolder_id, document_id, userrole_id, ct_item_id,"
             " allow, deny) values (38400, null, 847, null, 3, 0), (38401, null, 847, null, 16, 0),"
             " (null, 38410, 847, null, 4, 1), (null, 38410, null, 1002, 8, 0)",
         }) {
      Run(sql);
    }
  }
};

TEST_F(DocumentsPermissionsTest, ModifiersAreListedWithWhatTheirOwnersInherit) {
  struct Case {
    char type;
    int32_t object;
    int32_t result;
    std::vector<std::string> rows;
  };
  for (const Case& c : {
           Case{kDocumentType, kDocument, 0,
                {"0|847|Администратор|4|1|19", "1|1002|Администратор|8|0|0"}},
           Case{kFolderType, kInner, 0, {"0|847|Администратор|16|0|3"}},
           Case{kFolderType, kDocument, -202, {}},  // no folder of that id
       }) {
    Variant list;
    int32_t result = -5;
    docs_->Call<&IDocuments::GetPermModifiersList>(c.type, c.object, list, result);
    EXPECT_EQ(result, c.result) << c.object;
    EXPECT_EQ(Rows(list), c.rows) << c.object;
  }
}

TEST_F(DocumentsPermissionsTest, OneOwnersModifiersAreReadWithTheirInheritance) {
  int32_t allow = -1, deny = -1, inheritance = -1, result = -5;
  docs_->Call<&IDocuments::GetPermModifiers>(kRole, 847, kDocumentType, kDocument, allow, deny,
                                             inheritance, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(allow, 4);
  EXPECT_EQ(deny, 1);
  EXPECT_EQ(inheritance, 19);  // 3 from the top folder, 16 from the inner one
  docs_->Call<&IDocuments::GetPermModifiers>(kContact, 3999, kFolderType, kInner, allow, deny,
                                             inheritance, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(allow, 0);
  EXPECT_EQ(deny, 0);
  EXPECT_EQ(inheritance, 0);
}

TEST_F(DocumentsPermissionsTest, SettingModifiersCommitsThemAndWritesTheAuditRow) {
  int32_t result = -5;
  docs_->Call<&IDocuments::SetPermModifiers>(kContact, 3998, kFolderType, kTop, 32, 2, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run("select concat_ws('|', allow, deny) from doc_permissions"
                " where ct_item_id = 3998 and docfolder_id = 38400 and document_id is null"),
            "32|2");
  // The audit row follows the commit: it waits on the client's session for its next commit.
  EXPECT_TRUE(Runs(admin_, "Kernel",
                   "select 1 / count(*) from user_log_events where action_name ="
                   " 'Permissions. Изменение доступа для роли 3998' and object_name = '0'"
                   " and document_id = -1 and ct_item_id = 1002"));
  // Set again: the one row replaced.
  docs_->Call<&IDocuments::SetPermModifiers>(kContact, 3998, kFolderType, kTop, 64, 0, result);
  EXPECT_EQ(Run("select string_agg(allow || '|' || deny, ',') from doc_permissions"
                " where ct_item_id = 3998"),
            "64|0");
}

}  // namespace
}  // namespace talvex::directory::testing
