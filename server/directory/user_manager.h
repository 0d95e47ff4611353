#pragma once
// TUserManager: the contacts tree object, one per client; RegisterUser binds it to the
// client's "Kernel" session (it registers nothing in DOCUMENTS).
#include "server/registration/registered_object.h"
#include "server/remote/user_manager_interface.h"

namespace talvex::directory {

class TUserManager final : public registration::RegisteredObject<remote::IUserManager> {
 public:
  TUserManager() : RegisteredObject("UserManager") {}
};

}  // namespace talvex::directory
