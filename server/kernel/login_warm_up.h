#pragma once
// What a registration runs first on its client's "Kernel" session, run ahead of need on a
// session the session manager keeps warm (core::WarmSessions), so that a login on it pays
// neither the new backend's cold catalog caches nor the access layer's first type lookups,
// routine catalog query and block creation. Nothing of it stays: no package state (reset), no
// labels (cleared); the session stays logged on. (The registration's user_log row is written
// on a guard session, not on the client's.)
#include "platform/db/session.h"

namespace talvex::kernel {

// Throws when the session is not fit to hand out.
void WarmUpLoginSession(db::Session& session);

}  // namespace talvex::kernel
