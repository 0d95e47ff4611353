/*
 * Declares the wire form of the resources object and gives every IResources method a default body.
 * kOperations has one entry per operation, binding its wire name to a member function together
 * with each parameter's direction and wire type and the result's type. ResourcesInterface wraps
 * that table, the repository id, the iid and a pointer to the app server's declaration into one
 * InterfaceDecl, built on first use. Each default body throws NotImplemented through NotBuilt, so
 * a derived object that overrides nothing fails every call, and TResourcesStub in stubs.h pairs
 * IResources with this same declaration.
 */
#include "server/remote/resources_interface.h"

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

// Entries follow the order in which the interface declares its operations, so a new one goes where
// the interface declares it. Each parameter list must match the bound method one for one: for
// example, AddResource's in(i32), in(i32), out(wstr), out(wstr) matches (int32_t, int32_t,
// std::string&, std::string&). ret(hresult) and ret(i32) both bind an int32_t return and differ
// only in wire type, and none binds a void method such as DisconnectUser.
constexpr orb::Operation kOperations[] = {
    Op("GetMUList", Bind<&IResources::GetMUList>, {out(var)}, ret(hresult)),
    Op("AddMU", Bind<&IResources::AddMU>, {}, ret(hresult)),
    Op("DeleteMU", Bind<&IResources::DeleteMU>, {in(i32)}, ret(hresult)),
    Op("UpdateMU", Bind<&IResources::UpdateMU>, {in(var, kPackedTable)}, ret(hresult)),
    Op("GetResourceCheckList", Bind<&IResources::GetResourceCheckList>,
       {out(var), in(i32), in(i32)}, ret(hresult)),
    Op("AddResource", Bind<&IResources::AddResource>, {in(i32), in(i32), out(wstr), out(wstr)},
       ret(hresult)),
    Op("UpdateResource", Bind<&IResources::UpdateResource>, {in(var, kShortRow), out(wstr)},
       ret(hresult)),
    Op("DeleteResource", Bind<&IResources::DeleteResource>, {in(i32), out(wstr)}, ret(hresult)),
    Op("GetEntGroup", Bind<&IResources::GetEntGroup>, {in(i32), out(var)}, ret(hresult)),
    Op("SaveParameters", Bind<&IResources::SaveParameters>, {in(var, Rows(24)), out(wstr)},
       ret(hresult)),
    Op("LoadParameters", Bind<&IResources::LoadParameters>, {in(i32), out(var), out(var)},
       ret(hresult)),
    Op("GetZones", Bind<&IResources::GetZones>, {out(var)}, ret(i32)),
    Op("GetProcesses", Bind<&IResources::GetProcesses>, {in(i32), out(var)}, ret(i32)),
    Op("SwapProcesses", Bind<&IResources::SwapProcesses>, {in(i32), in(i32)}, ret(i32)),
    Op("LoadParametersPP", Bind<&IResources::LoadParametersPP>, {in(i32), out(var)}, ret(hresult)),
    Op("GetCheckResources", Bind<&IResources::GetCheckResources>, {in(i32), out(var)},
       ret(hresult)),
    Op("AddCanValue", Bind<&IResources::AddCanValue>, {in(i32)}, ret(hresult)),
    Op("DeleteCanValue", Bind<&IResources::DeleteCanValue>, {in(i32)}, ret(hresult)),
    Op("UpdateCanValue", Bind<&IResources::UpdateCanValue>,
       {in(i32), in(wstr), in(wstr), in(wstr), in(wstr)}, ret(hresult)),
    Op("SwapProcParams", Bind<&IResources::SwapProcParams>, {in(i32), in(i32)}, ret(hresult)),
    Op("UpdateProcParamsOrder", Bind<&IResources::UpdateProcParamsOrder>, {in(i32), in(i32)},
       ret(hresult)),
    Op("UpdateProcessOrder", Bind<&IResources::UpdateProcessOrder>, {in(i32), in(i32)},
       ret(hresult)),
    Op("SaveProcParams", Bind<&IResources::SaveProcParams>,
       {in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable)}, ret(hresult)),
    Op("GetResList", Bind<&IResources::GetResList>, {out(var), in(i32), in(i32)}, ret(hresult)),
    Op("SaveRealGroupRes", Bind<&IResources::SaveRealGroupRes>, {in(i32), in(var, kPackedTable)},
       ret(hresult)),
    Op("SaveResources", Bind<&IResources::SaveResources>,
       {in(var, kPackedTable), in(var, kPackedTable)}, ret(hresult)),
    Op("InsertResourse", Bind<&IResources::InsertResourse>, {in(i32), in(wstr), out(i32)},
       ret(hresult)),
    Op("LoadResParams", Bind<&IResources::LoadResParams>, {in(i32), out(var)}, ret(hresult)),
    Op("SaveResParams", Bind<&IResources::SaveResParams>,
       {in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable)}, ret(hresult)),
    Op("InsertZone", Bind<&IResources::InsertZone>, {in(wstr), in(wstr), out(i32)}, ret(hresult)),
    Op("DeleteZone", Bind<&IResources::DeleteZone>, {in(i32)}, ret(hresult)),
    Op("UpdateZone", Bind<&IResources::UpdateZone>, {in(wstr), in(wstr), in(i32)}, ret(hresult)),
    Op("GetRoles", Bind<&IResources::GetRoles>, {in(i32), in(chr), out(var)}, ret(hresult)),
    Op("InsertProcessRole", Bind<&IResources::InsertProcessRole>, {in(i32), in(i32)}, ret(hresult)),
    Op("InsertParamRole", Bind<&IResources::InsertParamRole>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("UpdateProcessRole", Bind<&IResources::UpdateProcessRole>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("UpdateParamRole", Bind<&IResources::UpdateParamRole>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("UpdateParamCanEditRole", Bind<&IResources::UpdateParamCanEditRole>,
       {in(i32), in(i32), in(i32)}, ret(hresult)),
    Op("DeleteProcessRole", Bind<&IResources::DeleteProcessRole>, {in(i32), in(i32)}, ret(hresult)),
    Op("DeleteParamRole", Bind<&IResources::DeleteParamRole>, {in(i32), in(i32)}, ret(hresult)),
    Op("NewResourceParameter", Bind<&IResources::NewResourceParameter>,
       {in(i32), in(i32), out(wstr), out(wstr)}, ret(hresult)),
    Op("GetResourceList", Bind<&IResources::GetResourceList>, {in(wstr), out(var)}, ret(hresult)),
    Op("InsertParamKind", Bind<&IResources::InsertParamKind>, {in(i32), in(wstr), out(i32)},
       ret(hresult)),
    Op("DeleteParmKind", Bind<&IResources::DeleteParmKind>, {in(i32)}, ret(hresult)),
    Op("SaveProcesses", Bind<&IResources::SaveProcesses>,
       {in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable)}, ret(hresult)),
    Op("ClearBlankParams", Bind<&IResources::ClearBlankParams>, {}, ret(hresult)),
    Op("GetTraceProcesses", Bind<&IResources::GetTraceProcesses>, {in(i32), in(i32), out(var)},
       ret(hresult)),
    Op("UpdateProcTrace", Bind<&IResources::UpdateProcTrace>, {in(i32), in(var, kPackedTable)},
       ret(hresult)),
    Op("Provider_Generic", Bind<&IResources::Provider_Generic>,
       {in(var, kPackedTable), out(var), in(var, kPackedTable), out(var)}, ret(hresult)),
    Op("GetResTreeDisplayValue", Bind<&IResources::GetResTreeDisplayValue>,
       {in(wstr), in(i32), out(wstr)}, ret(i32)),
    Op("RegisterUser", Bind<&IResources::RegisterUser>, {in(i32), in(i32), in(i32)}, ret(hresult)),
    Op("GetResTreeMaskedDisplayValue", Bind<&IResources::GetResTreeMaskedDisplayValue>,
       {in(wstr), in(wstr), in(i32), out(wstr)}, ret(i32)),
    Op("GetResourceIDByDescr", Bind<&IResources::GetResourceIDByDescr>, {in(wstr), out(i32)},
       ret(i32)),
    Op("GetSortedMUList", Bind<&IResources::GetSortedMUList>, {out(var), in(i32)}, ret(i32)),
    Op("GetMURules", Bind<&IResources::GetMURules>, {in(i32), out(var)}, ret(i32)),
    Op("AddMURule", Bind<&IResources::AddMURule>, {in(i32), in(i32), in(f32), in(f32)}, ret(i32)),
    Op("DeleteMURule", Bind<&IResources::DeleteMURule>, {in(i32), in(i32)}, ret(i32)),
    Op("UpdateMURule", Bind<&IResources::UpdateMURule>,
       {in(i32), in(i32), in(i32), in(f64), in(f64)}, ret(i32)),
    Op("GetAvailableMUList", Bind<&IResources::GetAvailableMUList>, {in(i32), in(i32), out(var)},
       ret(i32)),
    Op("GetBackMURules", Bind<&IResources::GetBackMURules>, {in(i32), out(var)}, ret(i32)),
    Op("ChangeResName", Bind<&IResources::ChangeResName>, {in(wstr)}, ret(hresult)),
    CancelsRunning(Op("DisconnectUser", Bind<&IResources::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IResources::UserNotification>, {}, ret(i32))),
};

// Marked noreturn so the int32_t bodies below can end in this call without a return statement. The
// exception carries the operation's name, which its message shows after "Operation not
// implemented: ", as the document forms test checks for its own interface.
[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

// Builds the declaration once, as a function-local static, on the first call from any thread.
// Later calls return the same object, so callers may compare its address, as the concurrency test
// does with the equipment declaration.
const orb::InterfaceDecl& ResourcesInterface() {
  // The true marks the interface as dual. The base pointer lets a lookup that misses in
  // kOperations go on to the app server's operations, the way the document forms test finds
  // AS_GetProviderNames on its object.
  static const orb::InterfaceDecl decl{"IResources", kResourcesRepositoryId,    kResourcesIid, true,
                                       kOperations,  &orb::AppServerInterface()};
  return decl;
}

// Parameters are left unnamed because the default body never reads them. The string passed to
// NotBuilt must equal this operation's name in the table so that the failure names the operation
// the client called.
int32_t IResources::GetMUList(Variant&) { NotBuilt("GetMUList"); }
int32_t IResources::AddMU() { NotBuilt("AddMU"); }
int32_t IResources::DeleteMU(int32_t) { NotBuilt("DeleteMU"); }
int32_t IResources::UpdateMU(const Variant&) { NotBuilt("UpdateMU"); }
int32_t IResources::GetResourceCheckList(Variant&, int32_t, int32_t) {
  NotBuilt("GetResourceCheckList");
}
int32_t IResources::AddResource(int32_t, int32_t, std::string&, std::string&) {
  NotBuilt("AddResource");
}
int32_t IResources::UpdateResource(const Variant&, std::string&) { NotBuilt("UpdateResource"); }
int32_t IResources::DeleteResource(int32_t, std::string&) { NotBuilt("DeleteResource"); }
int32_t IResources::GetEntGroup(int32_t, Variant&) { NotBuilt("GetEntGroup"); }
int32_t IResources::SaveParameters(const Variant&, std::string&) { NotBuilt("SaveParameters"); }
int32_t IResources::LoadParameters(int32_t, Variant&, Variant&) { NotBuilt("LoadParameters"); }
int32_t IResources::GetZones(Variant&) { NotBuilt("GetZones"); }
int32_t IResources::GetProcesses(int32_t, Variant&) { NotBuilt("GetProcesses"); }
int32_t IResources::SwapProcesses(int32_t, int32_t) { NotBuilt("SwapProcesses"); }
int32_t IResources::LoadParametersPP(int32_t, Variant&) { NotBuilt("LoadParametersPP"); }
int32_t IResources::GetCheckResources(int32_t, Variant&) { NotBuilt("GetCheckResources"); }
int32_t IResources::AddCanValue(int32_t) { NotBuilt("AddCanValue"); }
int32_t IResources::DeleteCanValue(int32_t) { NotBuilt("DeleteCanValue"); }
// An in(wstr) binds a const std::string&, while an out(wstr) binds a plain std::string& that an
// override fills, as in AddResource above; the constness here must agree with the direction the
// table declares.
int32_t IResources::UpdateCanValue(int32_t, const std::string&, const std::string&,
                                   const std::string&, const std::string&) {
  NotBuilt("UpdateCanValue");
}
int32_t IResources::SwapProcParams(int32_t, int32_t) { NotBuilt("SwapProcParams"); }
int32_t IResources::UpdateProcParamsOrder(int32_t, int32_t) { NotBuilt("UpdateProcParamsOrder"); }
int32_t IResources::UpdateProcessOrder(int32_t, int32_t) { NotBuilt("UpdateProcessOrder"); }
int32_t IResources::SaveProcParams(const Variant&, const Variant&, const Variant&) {
  NotBuilt("SaveProcParams");
}
int32_t IResources::GetResList(Variant&, int32_t, int32_t) { NotBuilt("GetResList"); }
int32_t IResources::SaveRealGroupRes(int32_t, const Variant&) { NotBuilt("SaveRealGroupRes"); }
int32_t IResources::SaveResources(const Variant&, const Variant&) { NotBuilt("SaveResources"); }
// The table's out(i32) binds the int32_t& parameter, through which an override answers the new id;
// the name is spelled exactly as in its table entry so that both refer to the same operation.
int32_t IResources::InsertResourse(int32_t, const std::string&, int32_t&) {
  NotBuilt("InsertResourse");
}
int32_t IResources::LoadResParams(int32_t, Variant&) { NotBuilt("LoadResParams"); }
int32_t IResources::SaveResParams(const Variant&, const Variant&, const Variant&) {
  NotBuilt("SaveResParams");
}
int32_t IResources::InsertZone(const std::string&, const std::string&, int32_t&) {
  NotBuilt("InsertZone");
}
int32_t IResources::DeleteZone(int32_t) { NotBuilt("DeleteZone"); }
int32_t IResources::UpdateZone(const std::string&, const std::string&, int32_t) {
  NotBuilt("UpdateZone");
}
// The table declares this parameter chr, binding it to a char rather than to an integer type.
int32_t IResources::GetRoles(int32_t, char, Variant&) { NotBuilt("GetRoles"); }
int32_t IResources::InsertProcessRole(int32_t, int32_t) { NotBuilt("InsertProcessRole"); }
int32_t IResources::InsertParamRole(int32_t, int32_t, int32_t) { NotBuilt("InsertParamRole"); }
int32_t IResources::UpdateProcessRole(int32_t, int32_t, int32_t) { NotBuilt("UpdateProcessRole"); }
int32_t IResources::UpdateParamRole(int32_t, int32_t, int32_t) { NotBuilt("UpdateParamRole"); }
int32_t IResources::UpdateParamCanEditRole(int32_t, int32_t, int32_t) {
  NotBuilt("UpdateParamCanEditRole");
}
int32_t IResources::DeleteProcessRole(int32_t, int32_t) { NotBuilt("DeleteProcessRole"); }
int32_t IResources::DeleteParamRole(int32_t, int32_t) { NotBuilt("DeleteParamRole"); }
int32_t IResources::NewResourceParameter(int32_t, int32_t, std::string&, std::string&) {
  NotBuilt("NewResourceParameter");
}
int32_t IResources::GetResourceList(const std::string&, Variant&) { NotBuilt("GetResourceList"); }
int32_t IResources::InsertParamKind(int32_t, const std::string&, int32_t&) {
  NotBuilt("InsertParamKind");
}
int32_t IResources::DeleteParmKind(int32_t) { NotBuilt("DeleteParmKind"); }
int32_t IResources::SaveProcesses(const Variant&, const Variant&, const Variant&) {
  NotBuilt("SaveProcesses");
}
int32_t IResources::ClearBlankParams() { NotBuilt("ClearBlankParams"); }
int32_t IResources::GetTraceProcesses(int32_t, int32_t, Variant&) { NotBuilt("GetTraceProcesses"); }
int32_t IResources::UpdateProcTrace(int32_t, const Variant&) { NotBuilt("UpdateProcTrace"); }
// The four variants alternate in, out, in, out in the table, and the const and non-const
// references here follow that same order.
int32_t IResources::Provider_Generic(const Variant&, Variant&, const Variant&, Variant&) {
  NotBuilt("Provider_Generic");
}
int32_t IResources::GetResTreeDisplayValue(const std::string&, int32_t, std::string&) {
  NotBuilt("GetResTreeDisplayValue");
}
int32_t IResources::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }
int32_t IResources::GetResTreeMaskedDisplayValue(const std::string&, const std::string&, int32_t,
                                                 std::string&) {
  NotBuilt("GetResTreeMaskedDisplayValue");
}
int32_t IResources::GetResourceIDByDescr(const std::string&, int32_t&) {
  NotBuilt("GetResourceIDByDescr");
}
int32_t IResources::GetSortedMUList(Variant&, int32_t) { NotBuilt("GetSortedMUList"); }
int32_t IResources::GetMURules(int32_t, Variant&) { NotBuilt("GetMURules"); }
// The table declares AddMURule's rates f32 and UpdateMURule's f64, matching float here and double
// below; changing one side without the other breaks that pairing.
int32_t IResources::AddMURule(int32_t, int32_t, float, float) { NotBuilt("AddMURule"); }
int32_t IResources::DeleteMURule(int32_t, int32_t) { NotBuilt("DeleteMURule"); }
int32_t IResources::UpdateMURule(int32_t, int32_t, int32_t, double, double) {
  NotBuilt("UpdateMURule");
}
int32_t IResources::GetAvailableMUList(int32_t, int32_t, Variant&) {
  NotBuilt("GetAvailableMUList");
}
int32_t IResources::GetBackMURules(int32_t, Variant&) { NotBuilt("GetBackMURules"); }
int32_t IResources::ChangeResName(const std::string&) { NotBuilt("ChangeResName"); }
// The only method here that returns void, matching none in its table entry. That entry is also
// wrapped in CancelsRunning, so a call to it cancels a call under way on the object instead of
// being refused.
void IResources::DisconnectUser() { NotBuilt("DisconnectUser"); }
// Its table entry is the only one wrapped in RunsBeside. Other calls that arrive while a call is
// under way on the object are refused, apart from DisconnectUser, which cancels it.
int32_t IResources::UserNotification() { NotBuilt("UserNotification"); }

}  // namespace talvex::remote
