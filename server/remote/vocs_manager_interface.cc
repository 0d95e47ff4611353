#include "server/remote/vocs_manager_interface.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"

namespace talvex::remote {
namespace {

using namespace orb::decl;
using orb::Bind;
using orb::CancelsRunning;
using orb::RunsBeside;
using orb::Op;

// The operations in the interface's order; the names are the dispatch names, letter for letter.
constexpr orb::Operation kOperations[] = {
    Op("GetVocList", Bind<&IVocsManager::GetVocList>, {out(var)}, ret(hresult)),
    Op("InsertVoc", Bind<&IVocsManager::InsertVoc>, {in(wstr), in(wstr), in(i32), out(i32)},
       ret(hresult)),
    Op("UpdateVoc", Bind<&IVocsManager::UpdateVoc>, {in(i32), in(wstr), in(wstr), in(i32)},
       ret(hresult)),
    Op("DeleteVoc", Bind<&IVocsManager::DeleteVoc>, {in(i32)}, ret(hresult)),
    Op("VocSyncDescr", Bind<&IVocsManager::VocSyncDescr>, {in(wstr)}, ret(hresult)),
    Op("VocClear", Bind<&IVocsManager::VocClear>, {in(wstr)}, ret(hresult)),
    Op("RegisterUser", Bind<&IVocsManager::RegisterUser>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("GetFmdVocabs", Bind<&IVocsManager::GetFmdVocabs>, {in(wstr), out(var)}, ret(hresult)),
    CancelsRunning(Op("DisconnectUser", Bind<&IVocsManager::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IVocsManager::UserNotification>, {}, ret(i32))),
};

[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

const orb::InterfaceDecl& VocsManagerInterface() {
  static const orb::InterfaceDecl decl{"IVocsManager",  kVocsManagerRepositoryId,
                                       kVocsManagerIid, true,
                                       kOperations,     &orb::AppServerInterface()};
  return decl;
}

int32_t IVocsManager::GetVocList(Variant&) { NotBuilt("GetVocList"); }
int32_t IVocsManager::InsertVoc(const std::string&, const std::string&, int32_t, int32_t&) {
  NotBuilt("InsertVoc");
}
int32_t IVocsManager::UpdateVoc(int32_t, const std::string&, const std::string&, int32_t) {
  NotBuilt("UpdateVoc");
}
int32_t IVocsManager::DeleteVoc(int32_t) { NotBuilt("DeleteVoc"); }
int32_t IVocsManager::VocSyncDescr(const std::string&) { NotBuilt("VocSyncDescr"); }
int32_t IVocsManager::VocClear(const std::string&) { NotBuilt("VocClear"); }
int32_t IVocsManager::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }
int32_t IVocsManager::GetFmdVocabs(const std::string&, Variant&) { NotBuilt("GetFmdVocabs"); }
void IVocsManager::DisconnectUser() { NotBuilt("DisconnectUser"); }
int32_t IVocsManager::UserNotification() { NotBuilt("UserNotification"); }

}  // namespace talvex::remote
