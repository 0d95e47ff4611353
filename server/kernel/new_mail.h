#pragma once
// The count of a user's new mail: the events of one kind addressed to the user, current
// (history 0) and not settled, whose document is no task (special not '*...'). The
// registration counts the sent messages for the registry's entry, HasMail the 'received'
// events for the status bar: one statement for both.
#include <cstdint>

namespace talvex::db {
class Session;
}

namespace talvex::kernel {

// The document event kind of a sent message, a fixed id of the schema.
inline constexpr int32_t kSentMessageKind = 3858;

// The count on `session`; throws what the database throws.
int32_t CountNewMail(db::Session& session, int32_t user, int32_t event_kind);

}  // namespace talvex::kernel
