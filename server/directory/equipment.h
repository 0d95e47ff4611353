#pragma once
// TEquipment: the equipment object (the generic SQL provider on the client's sessions), one
// per client. It has no keep-alive, and its DisconnectUser leaves the client registered.
#include <cstdint>

#include "server/provider/generic_provider.h"
#include "server/registration/client_registration.h"
#include "server/remote/equipment_interface.h"

namespace talvex::directory {

class TEquipment final : public remote::IEquipment {
 public:
  // The provider on "Kernel" (num_session -1) or "DocFormz<num_session>". -202 with both outs
  // Empty before registration. Failures write no log line.
  int32_t Provider_Generic(const Variant& inparam, Variant& outparam, const Variant& inparam1,
                           Variant& outparam1, int32_t num_session) override;
  // 0, or -202 when the join is refused. A failure fails the call (the object has no handling
  // of its own).
  int32_t RegisterUser(int32_t user_num, int32_t contact_id, int32_t IDConnection) override;
  // Only refreshes the tray hint.
  void DisconnectUser() override;

  bool ClientGone() const override { return registration_.ClientGone(); }

 private:
  registration::ClientRegistration registration_;
  provider::GenericProvider provider_;
};

}  // namespace talvex::directory
