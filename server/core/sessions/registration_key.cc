#include "server/core/sessions/registration_key.h"

#include "platform/db/session.h"

namespace talvex::core {

void TakeRegistrationKeysAtLogOn() {
  db::Session::SetLogOnKeyStatement("select compat.registration_key()");
}

}  // namespace talvex::core
