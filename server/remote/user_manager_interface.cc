#include "server/remote/user_manager_interface.h"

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

constexpr orb::Operation kOperations[] = {
    Op("GetClientsTreeLevel", Bind<&IUserManager::GetClientsTreeLevel>, {in(i32), out(var)},
       ret(i32)),
    Op("InsertContact", Bind<&IUserManager::InsertContact>, {in(i32), in(i32), in(wstr), out(i32)},
       ret(i32)),
    Op("UpdateContactParent", Bind<&IUserManager::UpdateContactParent>, {in(i32), in(i32)},
       ret(i32)),
    Op("DeleteContact", Bind<&IUserManager::DeleteContact>, {in(i32), out(wstr)}, ret(i32)),
    Op("GetDepartmentInfo", Bind<&IUserManager::GetDepartmentInfo>, {in(i32), out(var)}, ret(i32)),
    Op("GetContactInfo", Bind<&IUserManager::GetContactInfo>, {in(i32), out(var)}, ret(i32)),
    Op("GetContactMailList", Bind<&IUserManager::GetContactMailList>, {in(i32), out(var)},
       ret(i32)),
    Op("UpdateDepartment", Bind<&IUserManager::UpdateDepartment>, {in(i32), in(var, kPackedTable)},
       ret(i32)),
    Op("UpdateContact", Bind<&IUserManager::UpdateContact>, {in(i32), in(var, kPackedTable)},
       ret(i32)),
    Op("UpdateContactMail", Bind<&IUserManager::UpdateContactMail>,
       {in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DeleteContactMail", Bind<&IUserManager::DeleteContactMail>, {in(i32), in(i32)}, ret(i32)),
    Op("InsertContactMail", Bind<&IUserManager::InsertContactMail>,
       {in(i32), in(var, kPackedTable), out(i32)}, ret(i32)),
    Op("GetClientOwner", Bind<&IUserManager::GetClientOwner>, {in(i32), out(i32)}, ret(i32)),
    Op("GetContactWSList", Bind<&IUserManager::GetContactWSList>, {in(i32), out(var)}, ret(i32)),
    Op("UpdateContactWSList", Bind<&IUserManager::UpdateContactWSList>,
       {in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("RegisterUser", Bind<&IUserManager::RegisterUser>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    CancelsRunning(Op("DisconnectUser", Bind<&IUserManager::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IUserManager::UserNotification>, {}, ret(i32))),
    Op("GetUserRoleList", Bind<&IUserManager::GetUserRoleList>, {in(i32), out(var)}, ret(hresult)),
};

[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

const orb::InterfaceDecl& UserManagerInterface() {
  static const orb::InterfaceDecl decl{"IUserManager",  kUserManagerRepositoryId,
                                       kUserManagerIid, true,
                                       kOperations,     &orb::AppServerInterface()};
  return decl;
}

int32_t IUserManager::GetClientsTreeLevel(int32_t, Variant&) { NotBuilt("GetClientsTreeLevel"); }
int32_t IUserManager::InsertContact(int32_t, int32_t, const std::string&, int32_t&) {
  NotBuilt("InsertContact");
}
int32_t IUserManager::UpdateContactParent(int32_t, int32_t) { NotBuilt("UpdateContactParent"); }
int32_t IUserManager::DeleteContact(int32_t, std::string&) { NotBuilt("DeleteContact"); }
int32_t IUserManager::GetDepartmentInfo(int32_t, Variant&) { NotBuilt("GetDepartmentInfo"); }
int32_t IUserManager::GetContactInfo(int32_t, Variant&) { NotBuilt("GetContactInfo"); }
int32_t IUserManager::GetContactMailList(int32_t, Variant&) { NotBuilt("GetContactMailList"); }
int32_t IUserManager::UpdateDepartment(int32_t, const Variant&) { NotBuilt("UpdateDepartment"); }
int32_t IUserManager::UpdateContact(int32_t, const Variant&) { NotBuilt("UpdateContact"); }
int32_t IUserManager::UpdateContactMail(int32_t, int32_t, const Variant&) {
  NotBuilt("UpdateContactMail");
}
int32_t IUserManager::DeleteContactMail(int32_t, int32_t) { NotBuilt("DeleteContactMail"); }
int32_t IUserManager::InsertContactMail(int32_t, const Variant&, int32_t&) {
  NotBuilt("InsertContactMail");
}
int32_t IUserManager::GetClientOwner(int32_t, int32_t&) { NotBuilt("GetClientOwner"); }
int32_t IUserManager::GetContactWSList(int32_t, Variant&) { NotBuilt("GetContactWSList"); }
int32_t IUserManager::UpdateContactWSList(int32_t, const Variant&) {
  NotBuilt("UpdateContactWSList");
}
int32_t IUserManager::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }
void IUserManager::DisconnectUser() { NotBuilt("DisconnectUser"); }
int32_t IUserManager::UserNotification() { NotBuilt("UserNotification"); }
int32_t IUserManager::GetUserRoleList(int32_t, Variant&) { NotBuilt("GetUserRoleList"); }

}  // namespace talvex::remote
