#pragma once
// The session a provider call of the kernel or the equipment object runs on.
#include <cstdint>
#include <memory>

namespace talvex::db {
class Session;
}

namespace talvex::provider {

// -1: the client's "Kernel" session `main`. Another N: the session manager's "DocFormz" + N of
// the client on its connection id, opened when absent and then an ordinary numbered session
// of the client; the provider neither registers the user on it in DOCUMENTS nor labels it.
// Throws when the session manager gives none.
std::shared_ptr<db::Session> ProviderSession(int32_t num_session,
                                             const std::shared_ptr<db::Session>& main,
                                             int32_t user_num, int32_t connection_id);

}  // namespace talvex::provider
