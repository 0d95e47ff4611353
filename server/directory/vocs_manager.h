#pragma once
// TVocsManager: the vocabularies list object, one per client; RegisterUser binds it to the
// client's "Kernel" session (it registers nothing in DOCUMENTS).
#include "server/registration/registered_object.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::directory {

class TVocsManager final : public registration::RegisteredObject<remote::IVocsManager> {
 public:
  TVocsManager() : RegisteredObject("VocsManager") {}
};

}  // namespace talvex::directory
