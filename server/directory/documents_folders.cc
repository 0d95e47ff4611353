// The documents object's folders: one level of the tree of users and their folders, the
// caller's own top folder, and folder edits (names with their packed form for the text
// search; moves and deletions through DOCUMENTS).
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/packages/documents_package.h"
#include "server/directory/documents.h"
#include "server/directory/documents_statements.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory {
namespace {

// Reads the named column as an integer and narrows it to 32 bits for the reply's cells.
int32_t IntegerField(const db::Query& q, const char* name) {
  return static_cast<int32_t>(q.Field(name).AsInteger());
}

}  // namespace

int32_t TDocuments::GetFoldersLevel(int32_t userparent, int32_t folderparent, Variant& list) {
  return Run({"Error during GetFoldersLevel : "}, [&](db::Session& session) {
    const int32_t user = registration_.user_id();
    // With neither parent given, the listing starts from the archive root's item as the user
    // parent, so a call with both set to -1 lists the users under that item.
    if (userparent < 0 && folderparent < 0) {
      userparent = static_cast<int32_t>(package_->GetArchiveRootCtItemId().AsInteger());
    }
    // [kind, id, name, children, top folder (Null for a folder), permissions]
    std::vector<Variant> rows;
    // User rows come first, then folder rows, and each row has six cells. For example, userparent
    // 7 with folderparent 15 gives 7's users followed by 15's folders in one list.
    if (userparent >= 0) {
      db::Query q(&session);
      DocumentsStatements().Define(q, "QGetFolderUsersLevel");
      q.SetVariable("USERCODE", user);
      q.SetVariable("PARENT", userparent);
      for (q.Execute(); !q.Eof(); q.Next()) {
        rows.push_back(Variant::VariantArray(
            {IntegerField(q, "KIND"), IntegerField(q, "USERCODE"), q.Field("USERDESCR").AsString(),
             IntegerField(q, "CHILDREN"), IntegerField(q, "DOCFOLDER_ID"),
             IntegerField(q, "PERMISSIONS")}));
      }
    }
    if (folderparent >= 0) {
      db::Query q(&session);
      DocumentsStatements().Define(q, "QGetFoldersLevel");
      q.SetVariable("USERCODE", user);
      q.SetVariable("PARENT", folderparent);
      for (q.Execute(); !q.Eof(); q.Next()) {
        rows.push_back(Variant::VariantArray(
            {2, IntegerField(q, "DOCFOLDER_ID"), q.Field("DOCFOLDER_NAME").AsString(),
             IntegerField(q, "CHILDREN"), Variant::Null(), IntegerField(q, "PERMISSIONS")}));
      }
    }
    // When the queries that ran found no rows, the call answers kNotFound and leaves list
    // untouched.
    if (rows.empty()) return kNotFound;
    list = Variant::VariantArray(std::move(rows));
    return kOk;
  });
}

int32_t TDocuments::GetUserFolder(int32_t& ID, int32_t& children_count, int32_t& permissions) {
  // The package fills all three outputs; the session Run opens is not used and nothing is
  // committed.
  return Run({"Error during GetUserFolder : "}, [&](db::Session&) {
    package_->GetUserFolder(ID, children_count, permissions);
    return kOk;
  });
}

int32_t TDocuments::InsertFolder(int32_t parent, const std::string& FolderName, int32_t& ID) {
  return Run({"Error during InsertFolder : "}, [&](db::Session& session) {
    // The name is stored with its packed form for the text search, and here as in UpdateFolder
    // both are written together.
    const std::string pack = packer_->PackText(FolderName);
    db::Query q(&session);
    DocumentsStatements().Define(q, "QInsertFolder");
    q.SetVariable("PARENT", parent);
    q.SetVariable("DOCFOLDER_NAME", FolderName);
    q.SetVariable("DOCFOLDER_NAME_PACK", pack);
    q.Execute();
    // The new folder's id comes back through the statement's DOCFOLDER_ID variable, read after
    // Execute.
    ID = static_cast<int32_t>(q.GetVariable("DOCFOLDER_ID").AsInteger());
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::UpdateFolder(int32_t ID, const std::string& FolderName) {
  return Run({"Error during UpdateFolder : "}, [&](db::Session& session) {
    const std::string pack = packer_->PackText(FolderName);
    db::Query q(&session);
    DocumentsStatements().Define(q, "QUpdateFolder");
    q.SetVariable("DOCFOLDER_NAME", FolderName);
    q.SetVariable("DOCFOLDER_NAME_PACK", pack);
    q.SetVariable("DOCFOLDER_ID", ID);
    q.Execute();
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::MoveFolder(int32_t ID, int32_t dest_id) {
  return Run({"Error during MoveFolder : "}, [&](db::Session& session) {
    // The package does the move, and its changes are committed only after it returns.
    package_->MoveFolder(ID, dest_id);
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::DeleteFolder(int32_t ID) {
  return Run({"Error during DeleteFolder : "}, [&](db::Session& session) {
    package_->DeleteFolder(ID);
    session.Commit();
    return kOk;
  });
}

}  // namespace talvex::directory
