#pragma once
// IEquipment: the interface of the equipment object, which offers the generic SQL provider on
// the client's sessions. Dual, on IAppServer; it has no keep-alive operation.
//
// One method per operation, in the interface's order (its wire form is the table of
// equipment_interface.cc). Every method fails with NotImplemented (the client gets NO_IMPLEMENT)
// until the implementing object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kEquipmentIid[] = "7B49E3C1-F5F6-4850-A0D6-CC95732F181F";
inline constexpr char kEquipmentRepositoryId[] = "IDL:TalvexServer/IEquipment:1.0";

class IEquipment : public orb::IAppServer {
 public:
  // The generic SQL provider: runs the request packed in inparam on the client's session
  // (num_session -1) or on the numbered session of that number; answers in outparam and outparam1.
  // Returns RCode.
  virtual int32_t Provider_Generic(const Variant& inparam, Variant& outparam,
                                   const Variant& inparam1, Variant& outparam1,
                                   int32_t num_session);
  // Disconnection: the equipment object only refreshes the server's tray hint.
  virtual void DisconnectUser();
  // Binds this object to the client's user number, contact id and connection and to the client's
  // "Kernel" session. Returns result.
  virtual int32_t RegisterUser(int32_t user_num, int32_t contact_id, int32_t IDConnection);
};

// The declaration of IEquipment's 3 operations, on IAppServer's.
const orb::InterfaceDecl& EquipmentInterface();

}  // namespace talvex::remote
