#pragma once
// The DOCUMENTS registration of a session's user needs the session's registration key, which
// the database hands out once per backend (compat.registration_key). Every session of the
// process takes it as the last step of its log-on, before any client SQL can run on it; the
// registrations then pass it (db::Session::LogOnKey).
namespace talvex::core {

// Makes every later log-on of the process take the key. Call it at start, before the first
// log-on; calling it again changes nothing.
void TakeRegistrationKeysAtLogOn();

}  // namespace talvex::core
