/*
 * Declares the wire form of IDocuments and gives each of its methods a default body. The table
 * kOperations lists every operation in the interface's order by its dispatch name. Each entry
 * binds the name to its member function, states each parameter's direction and wire type, and
 * gives the return kind. DocumentsInterface wraps that table, together with the interface name,
 * repository id and IID, into one declaration chained to IAppServer's. Until the serving object
 * overrides a method, a call reaches its body here, which throws NotImplemented with the
 * operation's name.
 */
#include "server/remote/documents_interface.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "server/remote/variant_caps.h"

namespace talvex::remote {
namespace {

using namespace orb::decl;
using namespace caps;
using orb::Bind;
using orb::CancelsRunning;
using orb::RunsBeside;
using orb::Op;

// The operations in the interface's order; the names are the dispatch names, letter for letter.
constexpr orb::Operation kOperations[] = {
    Op("RegisterUser", Bind<&IDocuments::RegisterUser>, {in(i32), in(i32), in(i32)}, ret(i32)),
    Op("GetUsersLevel", Bind<&IDocuments::GetUsersLevel>, {in(i32), out(var)}, ret(i32)),
    Op("GetFiltredUserlist", Bind<&IDocuments::GetFiltredUserlist>, {in(chr), in(date), out(var)},
       ret(i32)),
    Op("GetFoldersLevel", Bind<&IDocuments::GetFoldersLevel>, {in(i32), in(i32), out(var)},
       ret(i32)),
    Op("GetUserFolder", Bind<&IDocuments::GetUserFolder>, {out(i32), out(i32), out(i32)}, ret(i32)),
    Op("InsertFolder", Bind<&IDocuments::InsertFolder>, {in(i32), in(wstr), out(i32)}, ret(i32)),
    Op("UpdateFolder", Bind<&IDocuments::UpdateFolder>, {in(i32), in(wstr)}, ret(i32)),
    Op("MoveFolder", Bind<&IDocuments::MoveFolder>, {in(i32), in(i32)}, ret(i32)),
    Op("DeleteFolder", Bind<&IDocuments::DeleteFolder>, {in(i32)}, ret(i32)),
    Op("GetArchived", Bind<&IDocuments::GetArchived>, {in(i32), out(var)}, ret(i32)),
    Op("GetInbound", Bind<&IDocuments::GetInbound>, {inout(date), out(var)}, ret(i32)),
    Op("GetSent", Bind<&IDocuments::GetSent>, {inout(date), out(var)}, ret(i32)),
    Op("GetDeleted", Bind<&IDocuments::GetDeleted>, {out(var)}, ret(i32)),
    Op("DocCreate", Bind<&IDocuments::DocCreate>,
       {in(i32), in(i32), in(i32), in(var, kRowByIndex), out(i32), out(i32)}, ret(i32)),
    Op("DocSendNew", Bind<&IDocuments::DocSendNew>,
       {in(i32), in(i32), in(var, kRowByIndex + kList), in(u8), out(i32), out(i32)}, ret(i32)),
    Op("DocSend", Bind<&IDocuments::DocSend>, {in(i32), in(var, kList), in(u8), in(u8), out(i32)},
       ret(i32)),
    Op("DocModify", Bind<&IDocuments::DocModify>, {in(i32), in(var, kRowByIndex)}, ret(i32)),
    Op("DocMove", Bind<&IDocuments::DocMove>, {in(i32), in(i32), out(i32)}, ret(i32)),
    Op("DocCopy", Bind<&IDocuments::DocCopy>, {in(i32), in(i32), in(u8), out(i32)}, ret(i32)),
    Op("DocDelete", Bind<&IDocuments::DocDelete>, {in(i32)}, ret(i32)),
    Op("DocRename", Bind<&IDocuments::DocRename>, {in(i32), in(var, kRowByIndex)}, ret(i32)),
    Op("DocUndelete", Bind<&IDocuments::DocUndelete>, {in(i32)}, ret(i32)),
    Op("DocForward", Bind<&IDocuments::DocForward>, {in(i32), in(var, kList), in(u8)}, ret(i32)),
    Op("Search", Bind<&IDocuments::Search>,
       {in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable),
        inout(var, kPackedTable), out(var)},
       ret(hresult)),
    Op("FetchDocs", Bind<&IDocuments::FetchDocs>, {out(var)}, ret(hresult)),
    Op("GetDocForView", Bind<&IDocuments::GetDocForView>,
       {in(i32), in(var, kPackedTable), out(var)}, ret(hresult)),
    Op("GetFilesList", Bind<&IDocuments::GetFilesList>, {in(i32), out(var)}, ret(i32)),
    Op("GetFileContent", Bind<&IDocuments::GetFileContent>, {in(i32), out(var)}, ret(i32)),
    Op("UpdateFile", Bind<&IDocuments::UpdateFile>, {in(i32), in(var, kRowByIndex)}, ret(i32)),
    Op("UpdateFileContent", Bind<&IDocuments::UpdateFileContent>, {in(i32), in(var, kRowByIndex)},
       ret(i32)),
    Op("InsertFile", Bind<&IDocuments::InsertFile>,
       {in(i32), in(var, kRowByIndex), out(i32), in(i32)}, ret(i32)),
    Op("CopyFile", Bind<&IDocuments::CopyFile>, {in(i32), in(i32), out(i32)}, ret(i32)),
    Op("DeleteFile", Bind<&IDocuments::DeleteFile>, {in(i32)}, ret(i32)),
    Op("GetBodyID", Bind<&IDocuments::GetBodyID>, {in(i32), out(i32)}, ret(i32)),
    Op("GetDocumentInfo", Bind<&IDocuments::GetDocumentInfo>, {in(i32), out(var)}, ret(i32)),
    Op("GetEventLog", Bind<&IDocuments::GetEventLog>, {in(i32), out(var)}, ret(i32)),
    Op("GetFolderPath", Bind<&IDocuments::GetFolderPath>, {in(i32), out(wstr)}, ret(i32)),
    Op("GetDocKindDescr", Bind<&IDocuments::GetDocKindDescr>, {in(i32), out(wstr)}, ret(i32)),
    Op("UpdateSettled", Bind<&IDocuments::UpdateSettled>, {in(i32), in(chr)}, ret(i32)),
    Op("GetHistory", Bind<&IDocuments::GetHistory>, {out(var), in(i32)}, ret(hresult)),
    Op("InsertReadConfirmation", Bind<&IDocuments::InsertReadConfirmation>, {in(var, kRowByIndex)},
       ret(i32)),
    Op("GetPermOwnersLevel", Bind<&IDocuments::GetPermOwnersLevel>, {in(i32), out(var)}, ret(i32)),
    Op("GetPermModifiersList", Bind<&IDocuments::GetPermModifiersList>,
       {in(chr), in(i32), out(var)}, ret(i32)),
    Op("GetPermModifiers", Bind<&IDocuments::GetPermModifiers>,
       {in(chr), in(i32), in(chr), in(i32), out(i32), out(i32), out(i32)}, ret(i32)),
    Op("SetPermModifiers", Bind<&IDocuments::SetPermModifiers>,
       {in(chr), in(i32), in(chr), in(i32), in(i32), in(i32)}, ret(i32)),
    Op("LockDocument", Bind<&IDocuments::LockDocument>, {in(i32), in(i32), out(wstr)}, ret(i32)),
    Op("UnlockDocument", Bind<&IDocuments::UnlockDocument>, {in(i32), in(i32)}, ret(i32)),
    Op("GetQueryList", Bind<&IDocuments::GetQueryList>, {out(var), in(i32)}, ret(i32)),
    Op("LockCheckDocument", Bind<&IDocuments::LockCheckDocument>, {in(i32), in(i32), out(wstr)},
       ret(i32)),
    Op("UpdateDocKind", Bind<&IDocuments::UpdateDocKind>, {in(i32), in(i32)}, ret(hresult)),
    Op("Get_Light", Bind<&IDocuments::Get_Light>, {}, ret(i32)),
    Op("Set_Light", Bind<&IDocuments::Set_Light>, {in(i32)}, none),
    CancelsRunning(Op("DisconnectUser", Bind<&IDocuments::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IDocuments::UserNotification>, {}, ret(i32))),
    Op("DocFUpdateDocument", Bind<&IDocuments::DocFUpdateDocument>, {in(i32), in(i32)}, ret(i32)),
};

// Throws NotImplemented carrying the operation name. Because it is [[noreturn]], the non-void
// defaults below may end without a return statement.
[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

// Answers the one shared declaration of IDocuments, built on the first call and reused afterwards.
const orb::InterfaceDecl& DocumentsInterface() {
  // As a function-local static, decl is built once, and C++ makes that first initialization
  // thread-safe. The last argument chains this declaration onto IAppServer's, so IDocuments'
  // operations are declared on top of the base interface's.
  static const orb::InterfaceDecl decl{"IDocuments", kDocumentsRepositoryId,    kDocumentsIid, true,
                                       kOperations,  &orb::AppServerInterface()};
  // The returned reference stays valid for the rest of the program, since decl is static.
  return decl;
}

// Each default keeps the exact signature that the table binds and ignores its arguments. The
// string passed to NotBuilt is the dispatch name, letter for letter as in the table.
int32_t IDocuments::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }
int32_t IDocuments::GetUsersLevel(int32_t, Variant&) { NotBuilt("GetUsersLevel"); }
// Shows the type mapping by example: the table's in(chr) and in(date) arrive as char and double,
// and out(var) becomes a Variant& for an override to fill.
int32_t IDocuments::GetFiltredUserlist(char, double, Variant&) { NotBuilt("GetFiltredUserlist"); }
int32_t IDocuments::GetFoldersLevel(int32_t, int32_t, Variant&) { NotBuilt("GetFoldersLevel"); }
int32_t IDocuments::GetUserFolder(int32_t&, int32_t&, int32_t&) { NotBuilt("GetUserFolder"); }
// Here in(wstr) maps to const std::string& and out(i32) to int32_t&, following the table entry
// {in(i32), in(wstr), out(i32)}.
int32_t IDocuments::InsertFolder(int32_t, const std::string&, int32_t&) {
  NotBuilt("InsertFolder");
}
int32_t IDocuments::UpdateFolder(int32_t, const std::string&) { NotBuilt("UpdateFolder"); }
int32_t IDocuments::MoveFolder(int32_t, int32_t) { NotBuilt("MoveFolder"); }
int32_t IDocuments::DeleteFolder(int32_t) { NotBuilt("DeleteFolder"); }
int32_t IDocuments::GetArchived(int32_t, Variant&) { NotBuilt("GetArchived"); }
// The date is inout in the table, so it arrives as a double& that an override may both read and
// rewrite. GetSent below works the same way.
int32_t IDocuments::GetInbound(double&, Variant&) { NotBuilt("GetInbound"); }
int32_t IDocuments::GetSent(double&, Variant&) { NotBuilt("GetSent"); }
int32_t IDocuments::GetDeleted(Variant&) { NotBuilt("GetDeleted"); }
// The fourth argument is declared in(var, kRowByIndex) in the table. Caps such as kRowByIndex,
// kList and kPackedTable appear only in the table, while the C++ type stays const Variant&.
int32_t IDocuments::DocCreate(int32_t, int32_t, int32_t, const Variant&, int32_t&, int32_t&) {
  NotBuilt("DocCreate");
}
int32_t IDocuments::DocSendNew(int32_t, int32_t, const Variant&, uint8_t, int32_t&, int32_t&) {
  NotBuilt("DocSendNew");
}
int32_t IDocuments::DocSend(int32_t, const Variant&, uint8_t, uint8_t, int32_t&) {
  NotBuilt("DocSend");
}
int32_t IDocuments::DocModify(int32_t, const Variant&) { NotBuilt("DocModify"); }
int32_t IDocuments::DocMove(int32_t, int32_t, int32_t&) { NotBuilt("DocMove"); }
int32_t IDocuments::DocCopy(int32_t, int32_t, uint8_t, int32_t&) { NotBuilt("DocCopy"); }
int32_t IDocuments::DocDelete(int32_t) { NotBuilt("DocDelete"); }
int32_t IDocuments::DocRename(int32_t, const Variant&) { NotBuilt("DocRename"); }
int32_t IDocuments::DocUndelete(int32_t) { NotBuilt("DocUndelete"); }
int32_t IDocuments::DocForward(int32_t, const Variant&, uint8_t) { NotBuilt("DocForward"); }
// The table gives Search the return kind hresult, yet the method returns int32_t like the others.
// Its fourth parameter is inout, which is why it is a non-const Variant& ahead of the final out
// Variant.
int32_t IDocuments::Search(const Variant&, const Variant&, const Variant&, Variant&, Variant&) {
  NotBuilt("Search");
}
int32_t IDocuments::FetchDocs(Variant&) { NotBuilt("FetchDocs"); }
int32_t IDocuments::GetDocForView(int32_t, const Variant&, Variant&) { NotBuilt("GetDocForView"); }
int32_t IDocuments::GetFilesList(int32_t, Variant&) { NotBuilt("GetFilesList"); }
int32_t IDocuments::GetFileContent(int32_t, Variant&) { NotBuilt("GetFileContent"); }
int32_t IDocuments::UpdateFile(int32_t, const Variant&) { NotBuilt("UpdateFile"); }
int32_t IDocuments::UpdateFileContent(int32_t, const Variant&) { NotBuilt("UpdateFileContent"); }
// The out id sits third, between two inputs, matching {in, in, out, in} in the table. Direction is
// set per parameter, so outputs need not come last.
int32_t IDocuments::InsertFile(int32_t, const Variant&, int32_t&, int32_t) {
  NotBuilt("InsertFile");
}
int32_t IDocuments::CopyFile(int32_t, int32_t, int32_t&) { NotBuilt("CopyFile"); }
int32_t IDocuments::DeleteFile(int32_t) { NotBuilt("DeleteFile"); }
int32_t IDocuments::GetBodyID(int32_t, int32_t&) { NotBuilt("GetBodyID"); }
int32_t IDocuments::GetDocumentInfo(int32_t, Variant&) { NotBuilt("GetDocumentInfo"); }
int32_t IDocuments::GetEventLog(int32_t, Variant&) { NotBuilt("GetEventLog"); }
int32_t IDocuments::GetFolderPath(int32_t, std::string&) { NotBuilt("GetFolderPath"); }
int32_t IDocuments::GetDocKindDescr(int32_t, std::string&) { NotBuilt("GetDocKindDescr"); }
int32_t IDocuments::UpdateSettled(int32_t, char) { NotBuilt("UpdateSettled"); }
// The out Variant comes first and the input second, in the same order as the table entry
// {out(var), in(i32)}.
int32_t IDocuments::GetHistory(Variant&, int32_t) { NotBuilt("GetHistory"); }
int32_t IDocuments::InsertReadConfirmation(const Variant&) { NotBuilt("InsertReadConfirmation"); }
int32_t IDocuments::GetPermOwnersLevel(int32_t, Variant&) { NotBuilt("GetPermOwnersLevel"); }
int32_t IDocuments::GetPermModifiersList(char, int32_t, Variant&) {
  NotBuilt("GetPermModifiersList");
}
// The three outputs follow four inputs. The table mirrors this as two chr and two i32 inputs
// followed by three out(i32).
int32_t IDocuments::GetPermModifiers(char, int32_t, char, int32_t, int32_t&, int32_t&, int32_t&) {
  NotBuilt("GetPermModifiers");
}
int32_t IDocuments::SetPermModifiers(char, int32_t, char, int32_t, int32_t, int32_t) {
  NotBuilt("SetPermModifiers");
}
int32_t IDocuments::LockDocument(int32_t, int32_t, std::string&) { NotBuilt("LockDocument"); }
int32_t IDocuments::UnlockDocument(int32_t, int32_t) { NotBuilt("UnlockDocument"); }
int32_t IDocuments::GetQueryList(Variant&, int32_t) { NotBuilt("GetQueryList"); }
int32_t IDocuments::LockCheckDocument(int32_t, int32_t, std::string&) {
  NotBuilt("LockCheckDocument");
}
int32_t IDocuments::UpdateDocKind(int32_t, int32_t) { NotBuilt("UpdateDocKind"); }
// Get_Light is the read half of the property Light; the table declares it with no parameters and
// an i32 return.
int32_t IDocuments::Get_Light() { NotBuilt("Get_Light"); }
// Set_Light is the write half of Light. Its table entry takes one in(i32) and returns none, which
// is why the method is void. It still throws, since NotBuilt never returns.
void IDocuments::Set_Light(int32_t) { NotBuilt("Set_Light"); }
// The table wraps DisconnectUser in CancelsRunning, but this default body throws like all the
// others.
void IDocuments::DisconnectUser() { NotBuilt("DisconnectUser"); }
// The table marks this keep-alive RunsBeside, the same marking IDocFormz's UserNotification
// carries, so an override may be called while another call on the object is under way.
int32_t IDocuments::UserNotification() { NotBuilt("UserNotification"); }
// The table declares two i32 inputs and an i32 return, the same shape as
// IDocFormz::DocFUpdateDocument.
int32_t IDocuments::DocFUpdateDocument(int32_t, int32_t) { NotBuilt("DocFUpdateDocument"); }

}  // namespace talvex::remote
