/*
 * Lists IEquipment's three operations as binding rows, each pairing a dispatch name with its
 * member, its parameter kinds and its return kind, and gives every member a body that throws
 * NotImplemented with that name. EquipmentInterface wraps the rows once, with IAppServer's
 * declaration as the parent.
 */
#include "server/remote/equipment_interface.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "server/remote/variant_caps.h"

namespace talvex::remote {
namespace {

using namespace orb::decl;
using namespace caps;
using orb::Bind;
using orb::Op;

constexpr orb::Operation kOperations[] = {
    Op("Provider_Generic", Bind<&IEquipment::Provider_Generic>,
       {in(var, kPackedTable), out(var), in(var, kPackedTable), out(var), in(i32)}, ret(hresult)),
    Op("DisconnectUser", Bind<&IEquipment::DisconnectUser>, {}, none),
    Op("RegisterUser", Bind<&IEquipment::RegisterUser>, {in(i32), in(i32), in(i32)}, ret(hresult)),
};

[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

const orb::InterfaceDecl& EquipmentInterface() {
  static const orb::InterfaceDecl decl{"IEquipment", kEquipmentRepositoryId,    kEquipmentIid, true,
                                       kOperations,  &orb::AppServerInterface()};
  return decl;
}

// Parameters follow the row: packed-table inputs become const Variant&, outputs become Variant&,
// and the trailing in(i32) comes last.
int32_t IEquipment::Provider_Generic(const Variant&, Variant&, const Variant&, Variant&, int32_t) {
  NotBuilt("Provider_Generic");
}
void IEquipment::DisconnectUser() { NotBuilt("DisconnectUser"); }
int32_t IEquipment::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }

}  // namespace talvex::remote
