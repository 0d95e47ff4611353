/*
 * Implements the equipment object on a ClientRegistration and a GenericProvider: RegisterUser
 * joins the registration as "Equipment", and Provider_Generic passes calls to the provider only
 * once registered, with a provider session built from the call's session number and the
 * registration's details.
 */
#include "server/directory/equipment.h"

#include "server/provider/provider_session.h"
#include "server/registration/object_steps.h"

namespace talvex::directory {

int32_t TEquipment::Provider_Generic(const Variant& inparam, Variant& outparam,
                                     const Variant& inparam1, Variant& outparam1,
                                     int32_t num_session) {
  // Both outs are cleared first, so a refused call answers with them Empty.
  outparam = Variant();
  outparam1 = Variant();
  if (!registration_.Registered()) return registration::kRefused;
  return provider_.Run(
      [&] {
        return provider::ProviderSession(num_session, registration_.session(),
                                         registration_.user_num(), registration_.connection_id());
      },
      inparam, outparam, inparam1, outparam1);
}

int32_t TEquipment::RegisterUser(int32_t user_num, int32_t contact_id, int32_t IDConnection) {
  if (!registration_.Join(user_num, contact_id, IDConnection, "Equipment")) {
    return registration::kRefused;
  }
  NoteRegistered(registration_.memory_holder());
  return registration::kRegistered;
}

void TEquipment::DisconnectUser() { registration::RefreshTrayHint(); }

}  // namespace talvex::directory
