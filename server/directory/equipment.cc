#include "server/directory/equipment.h"

#include "server/registration/object_steps.h"

namespace talvex::directory {

int32_t TEquipment::RegisterUser(int32_t user_num, int32_t contact_id, int32_t IDConnection) {
  if (!registration_.Join(user_num, contact_id, IDConnection, "Equipment")) {
    return registration::kRefused;
  }
  NoteRegistered();
  return registration::kRegistered;
}

void TEquipment::DisconnectUser() { registration::RefreshTrayHint(); }

}  // namespace talvex::directory
