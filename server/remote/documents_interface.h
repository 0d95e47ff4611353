#pragma once
// IDocuments: the interface of the documents object (folders and mailboxes, document events,
// files and their contents, full-text search, permissions on folders and documents, document
// locks, registration and keep-alive, the property Light). Dual, on IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// documents_interface.cc). Every method fails with NotImplemented (the client gets
// NO_IMPLEMENT) until the documents object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kDocumentsIid[] = "9B5A3E43-3665-4628-9F33-53BC87B356B1";
inline constexpr char kDocumentsRepositoryId[] = "IDL:TalvexServer/IDocuments:1.0";

class IDocuments : public orb::IAppServer {
 public:
  // Binds the object to the client's user number, contact id and connection and to its "Kernel"
  // session. Returns result.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection);
  // One level of the contacts tree under a parent. Returns result.
  virtual int32_t GetUsersLevel(int32_t parent, Variant& list);
  // Contacts the user received documents from (eventkind 1) or sent them to (2) after a date,
  // with their tree ancestors. Returns result.
  virtual int32_t GetFiltredUserlist(char eventkind, double after_date, Variant& list);
  // One level of the folders tree: contacts with their folders, and folders. Returns result.
  virtual int32_t GetFoldersLevel(int32_t userparent, int32_t folderparent, Variant& list);
  // The user's root folder, its number of children and the user's permissions on it. Returns
  // result.
  virtual int32_t GetUserFolder(int32_t& ID, int32_t& children_count, int32_t& permissions);
  // Creates a folder under a parent (its id in ID). Returns result.
  virtual int32_t InsertFolder(int32_t parent, const std::string& FolderName, int32_t& ID);
  // Renames a folder. Returns result.
  virtual int32_t UpdateFolder(int32_t ID, const std::string& FolderName);
  // Moves a folder under another folder. Returns result.
  virtual int32_t MoveFolder(int32_t ID, int32_t dest_id);
  // Deletes a folder. Returns result.
  virtual int32_t DeleteFolder(int32_t ID);
  // The document events filed in a folder. Returns result.
  virtual int32_t GetArchived(int32_t folder, Variant& list);
  // The documents received after a date (after_date in,out). Returns result.
  virtual int32_t GetInbound(double& after_date, Variant& list);
  // The documents sent after a date, with their recipients (after_date in,out). Returns result.
  virtual int32_t GetSent(double& after_date, Variant& list);
  // The user's deleted documents. Returns result.
  virtual int32_t GetDeleted(Variant& list);
  // Creates a document event in a folder (document and event ids out). Returns result.
  virtual int32_t DocCreate(int32_t folder, int32_t parent, int32_t dockind, const Variant& info,
                            int32_t& docid, int32_t& eventid);
  // Creates a document and sends it to the recipients of info. Returns result.
  virtual int32_t DocSendNew(int32_t eventid, int32_t dockind, const Variant& info, uint8_t settled,
                             int32_t& docid, int32_t& sendeventid);
  // Sends an existing document event to the recipients of info. Returns result.
  virtual int32_t DocSend(int32_t eventid, const Variant& info, uint8_t settled, uint8_t copy,
                          int32_t& senteventid);
  // Records a "modified" event of a document event. Returns result.
  virtual int32_t DocModify(int32_t eventid, const Variant& info);
  // Moves a document event into another folder (the new event out). Returns result.
  virtual int32_t DocMove(int32_t eventid, int32_t folderid, int32_t& moveeventid);
  // Files a document event into a folder as a copy, or moves it (the new event out). Returns
  // result.
  virtual int32_t DocCopy(int32_t eventid, int32_t folderid, uint8_t move, int32_t& copyeventid);
  // Records the deletion of a document event. Returns result.
  virtual int32_t DocDelete(int32_t eventid);
  // Records a "renamed" event of a document event. Returns result.
  virtual int32_t DocRename(int32_t eventid, const Variant& info);
  // Restores a deleted document. Returns result.
  virtual int32_t DocUndelete(int32_t eventid);
  // Forwards a document to the recipients of info. Returns result.
  virtual int32_t DocForward(int32_t eventid, const Variant& info, uint8_t settled);
  // Searches archive folders and received, sent and deleted documents and opens the result
  // (ParamsArr in,out). Returns res.
  virtual int32_t Search(const Variant& FoldersMDocArr, const Variant& FoldersArcArr,
                         const Variant& UsersArr, Variant& ParamsArr, Variant& Finded);
  // The next part of the last search's result. Returns res.
  virtual int32_t FetchDocs(Variant& list);
  // Text snippets of a found document around the searched words. Returns res.
  virtual int32_t GetDocForView(int32_t doc_id, const Variant& ParamsArr, Variant& varForView);
  // The files under a parent. Returns result.
  virtual int32_t GetFilesList(int32_t parent, Variant& list);
  // A file's stored content. Returns result.
  virtual int32_t GetFileContent(int32_t ID, Variant& content);
  // A file's name and description. Returns result.
  virtual int32_t UpdateFile(int32_t ID, const Variant& info);
  // A file's content and content type. Returns result.
  virtual int32_t UpdateFileContent(int32_t ID, const Variant& info);
  // Creates a file under a parent, on numbered session rbn unless negative (its id in ID).
  // Returns result.
  virtual int32_t InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn);
  // Copies a file under another parent (the copy's id out). Returns result.
  virtual int32_t CopyFile(int32_t src_id, int32_t dest_parent, int32_t& dest_id);
  // Deletes a file. Returns result.
  virtual int32_t DeleteFile(int32_t ID);
  // The id of the body file ("::") under a parent. Returns result.
  virtual int32_t GetBodyID(int32_t parent, int32_t& ID);
  // The attributes of a document event. Returns result.
  virtual int32_t GetDocumentInfo(int32_t event_id, Variant& info);
  // The event history of a document. Returns result.
  virtual int32_t GetEventLog(int32_t docid, Variant& list);
  // The path text of a folder. Returns result.
  virtual int32_t GetFolderPath(int32_t ID, std::string& path);
  // The description of a document kind. Returns result.
  virtual int32_t GetDocKindDescr(int32_t ID, std::string& descr);
  // Sets the settled flag of a document event. Returns result.
  virtual int32_t UpdateSettled(int32_t eventid, char settled);
  // The user's search history (the out list comes before the in USERCODE). Returns res.
  virtual int32_t GetHistory(Variant& data, int32_t USERCODE);
  // Sends a read confirmation made from info to the contact it names. Returns result.
  virtual int32_t InsertReadConfirmation(const Variant& info);
  // One level of the contacts tree as owners of permissions. Returns result.
  virtual int32_t GetPermOwnersLevel(int32_t parent, Variant& list);
  // The permission modifiers set on a document (docobject_type non-zero) or a folder. Returns
  // result.
  virtual int32_t GetPermModifiersList(char docobject_type, int32_t docobject_id, Variant& list);
  // One owner's allow and deny modifiers on one object and the permissions it inherits. Returns
  // result.
  virtual int32_t GetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                                   int32_t docobject_id, int32_t& allow, int32_t& deny,
                                   int32_t& inheritance);
  // Sets one owner's allow and deny modifiers on one object. Returns result.
  virtual int32_t SetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                                   int32_t docobject_id, int32_t allow, int32_t deny);
  // Locks a document for the client (status names another holder). Returns result.
  virtual int32_t LockDocument(int32_t doc_id, int32_t doclist_id, std::string& status);
  // Releases the client's locks on a document. Returns result.
  virtual int32_t UnlockDocument(int32_t doc_id, int32_t doclist_id);
  // The query files of a document kind (the out list comes before the in dockind_id). Returns
  // result.
  virtual int32_t GetQueryList(Variant& list, int32_t dockind_id);
  // Checks whether a document is locked (status names the holder). Returns result.
  virtual int32_t LockCheckDocument(int32_t doc_id, int32_t doclist_id, std::string& status);
  // Changes the kind of a document. Returns result.
  virtual int32_t UpdateDocKind(int32_t doc_id, int32_t dockind_id);
  // Reads the property Light. Returns its value.
  virtual int32_t Get_Light();
  // Sets the property Light (the accessor's parameter has no name of its own).
  virtual void Set_Light(int32_t value);
  // Ends the client's registration.
  virtual void DisconnectUser();
  // Keep-alive: the state of the client's entry in the users registry. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
  // Links the documents-tree entry doc_parent to formalized document doc_id, or unlinks it when
  // doc_id is not positive. Returns res.
  virtual int32_t DocFUpdateDocument(int32_t doc_id, int32_t doc_parent);
};

// The declaration of IDocuments's 55 operations, on IAppServer's.
const orb::InterfaceDecl& DocumentsInterface();

}  // namespace talvex::remote
