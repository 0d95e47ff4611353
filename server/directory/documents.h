#pragma once
// TDocuments: the documents object (folders, files, document events, full-text search), one
// per client; RegisterUser binds it to the client's "Kernel" session.
//
// Built: the user and permission-owner trees (documents_users.cc), folders
// (documents_folders.cc), the archive and mailbox lists (documents_mailboxes.cc), the event
// chain and read confirmations (documents_events.cc), files and their contents with their
// packed and view texts (documents_files.cc), document details, kinds and links
// (documents_details.cc), permission modifiers (documents_permissions.cc) and document locks
// in the users registry (documents_locks.cc). Every operation runs through Run
// (documents_operation.h); the statements of the first four are the set of
// documents_statements.h.
//
// Threads: the broker runs one call at a time per object, so the fields need no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/directory/documents_operation.h"
#include "server/registration/registered_object.h"
#include "server/remote/documents_interface.h"

namespace talvex::core {
class TDocumentsPackage;
}

namespace talvex::db {
class Query;
class Session;
}

namespace talvex::fulltext {
class TextPacker;
}

namespace talvex::directory {

class DocGlossary;
class SearchPages;

class TDocuments final : public registration::RegisteredObject<remote::IDocuments> {
 public:
  TDocuments();
  // With Light -1 it lets its session go; the client's "Kernel" session stays with the
  // session manager either way. Never throws.
  ~TDocuments() override;

  // Light decides only what destruction does; a read answers 0.
  int32_t Get_Light() override { return 0; }
  void Set_Light(int32_t value) override { light_ = value; }

  // Users and permission owners (documents_users.cc).
  int32_t GetUsersLevel(int32_t parent, Variant& list) override;
  int32_t GetFiltredUserlist(char eventkind, double after_date, Variant& list) override;
  int32_t GetPermOwnersLevel(int32_t parent, Variant& list) override;

  // Folders (documents_folders.cc).
  int32_t GetFoldersLevel(int32_t userparent, int32_t folderparent, Variant& list) override;
  int32_t GetUserFolder(int32_t& ID, int32_t& children_count, int32_t& permissions) override;
  int32_t InsertFolder(int32_t parent, const std::string& FolderName, int32_t& ID) override;
  int32_t UpdateFolder(int32_t ID, const std::string& FolderName) override;
  int32_t MoveFolder(int32_t ID, int32_t dest_id) override;
  int32_t DeleteFolder(int32_t ID) override;

  // The archive and the mailboxes (documents_mailboxes.cc). GetInbound and GetSent move
  // after_date forward to their latest row.
  int32_t GetArchived(int32_t folder, Variant& list) override;
  int32_t GetInbound(double& after_date, Variant& list) override;
  int32_t GetSent(double& after_date, Variant& list) override;
  int32_t GetDeleted(Variant& list) override;

  // The event chain (documents_events.cc). Each commits what it wrote, the file step
  // included, or rolls all of it back.
  int32_t DocCreate(int32_t folder, int32_t parent, int32_t dockind, const Variant& info,
                    int32_t& docid, int32_t& eventid) override;
  int32_t DocSendNew(int32_t eventid, int32_t dockind, const Variant& info, uint8_t settled,
                     int32_t& docid, int32_t& sendeventid) override;
  int32_t DocSend(int32_t eventid, const Variant& info, uint8_t settled, uint8_t copy,
                  int32_t& senteventid) override;
  int32_t DocModify(int32_t eventid, const Variant& info) override;
  int32_t DocMove(int32_t eventid, int32_t folderid, int32_t& moveeventid) override;
  int32_t DocCopy(int32_t eventid, int32_t folderid, uint8_t move, int32_t& copyeventid) override;
  int32_t DocDelete(int32_t eventid) override;
  int32_t DocRename(int32_t eventid, const Variant& info) override;
  int32_t DocUndelete(int32_t eventid) override;
  int32_t DocForward(int32_t eventid, const Variant& info, uint8_t settled) override;
  int32_t InsertReadConfirmation(const Variant& info) override;

  // Files (documents_files.cc). InsertFile writes on the client's numbered session rbn when
  // rbn is 0 or more (its row then waits for that session's commit), else on "Kernel",
  // committing only for -1.
  int32_t GetFilesList(int32_t parent, Variant& list) override;
  int32_t GetBodyID(int32_t parent, int32_t& ID) override;
  int32_t GetFileContent(int32_t ID, Variant& content) override;
  int32_t InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn) override;
  int32_t UpdateFile(int32_t ID, const Variant& info) override;
  int32_t UpdateFileContent(int32_t ID, const Variant& info) override;
  int32_t CopyFile(int32_t src_id, int32_t dest_parent, int32_t& dest_id) override;
  int32_t DeleteFile(int32_t ID) override;

  // Document details (documents_details.cc).
  int32_t GetDocumentInfo(int32_t event_id, Variant& info) override;
  int32_t GetEventLog(int32_t docid, Variant& list) override;
  int32_t GetFolderPath(int32_t ID, std::string& path) override;
  int32_t GetDocKindDescr(int32_t ID, std::string& descr) override;
  int32_t UpdateSettled(int32_t eventid, char settled) override;
  int32_t GetQueryList(Variant& list, int32_t dockind_id) override;
  int32_t UpdateDocKind(int32_t doc_id, int32_t dockind_id) override;
  int32_t DocFUpdateDocument(int32_t doc_id, int32_t doc_parent) override;

  // Permission modifiers (documents_permissions.cc).
  int32_t GetPermModifiersList(char docobject_type, int32_t docobject_id, Variant& list) override;
  int32_t GetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                           int32_t docobject_id, int32_t& allow, int32_t& deny,
                           int32_t& inheritance) override;
  int32_t SetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                           int32_t docobject_id, int32_t allow, int32_t deny) override;

  // Document locks in the users registry (documents_locks.cc).
  int32_t LockDocument(int32_t doc_id, int32_t doclist_id, std::string& status) override;
  int32_t UnlockDocument(int32_t doc_id, int32_t doclist_id) override;
  int32_t LockCheckDocument(int32_t doc_id, int32_t doclist_id, std::string& status) override;

  // Full-text search (documents_search.cc). Search answers the first page of hits (at most
  // 41) and FetchDocs each next page (documents_search_pages.h); each hit comes once, the
  // last page answering -202. A search with hits adds its text to the
  // registered user's history and commits the client's session.
  int32_t Search(const Variant& FoldersMDocArr, const Variant& FoldersArcArr,
                 const Variant& UsersArr, Variant& ParamsArr, Variant& Finded) override;
  int32_t FetchDocs(Variant& list) override;
  int32_t GetDocForView(int32_t doc_id, const Variant& ParamsArr, Variant& varForView) override;
  // Only the registered user's own history (another USERCODE: -202); 9999 on success.
  int32_t GetHistory(Variant& data, int32_t USERCODE) override;

 private:
  // DOCUMENTS on the session, the user registered in it (regime 1), the glossary and packer.
  void Registering() override;

  // The operation guard: -202 before registration (or once the registration ended) without
  // touching the database; otherwise the body on the client's "Kernel" session. A failure
  // writes failure.text + its message where `failure` says, rolls the session back when it
  // says so, and answers -201.
  int32_t Run(const OperationFailure& failure, const std::function<int32_t(db::Session&)>& body);
  // A line into the client's protocol (through SQLUser, number -1).
  void WriteProtocol(const std::string& text);

  // The file steps of InsertFile, UpdateFile and UpdateFileContent (documents_files.cc) on
  // `session`, committing nothing (the glossary commits its new stems first). They throw what
  // fails.
  int32_t NewFile(db::Session& session, int32_t parent, const Variant& info);
  void RenameFile(db::Session& session, int32_t ID, const Variant& info);
  void ReplaceFileContent(db::Session& session, int32_t ID, const Variant& info);
  // A file step within an event operation, failing as its own operation fails (its line, its
  // status), so that the event operation passes the status on.
  int32_t FileStep(const char* failure, const std::function<void(db::Session&)>& step);
  // The session of number rbn: below 0 "Kernel", else the client's numbered session.
  std::shared_ptr<db::Session> SessionOfNumber(int32_t rbn);

  // A nested search's phrase: the registered user's `count` latest texts (those that do not
  // hold `text`), oldest first, joined by " и ", then `text`. fulltext::ContainsRefused once
  // the phrase is longer than a search text may be.
  std::string NestedSearchPhrase(db::Session& session, int32_t count, const std::string& text);
  // A search refused for its text, as its query would be: the last search closed, the
  // protocol line of a failed search with `message`, -9993.
  int32_t SearchRefused(const std::string& message);

  int32_t light_ = 0;
  // qSearch: the last search, until its last page is read or the next search.
  std::unique_ptr<SearchPages> search_;
  std::unique_ptr<core::TDocumentsPackage> package_;
  std::unique_ptr<DocGlossary> glossary_;
  std::unique_ptr<fulltext::TextPacker> packer_;
};

}  // namespace talvex::directory
