#pragma once
// The memory holder of each contact (platform/call): every registration of one contact, and the
// objects each of them registers, take one share of the memory of the clients' calls, so that
// one user logged in many times holds no more than once; and the places of the contact's live
// registered objects, which are bounded (MaxContactObjects). Safe from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/call/call_memory.h"

namespace talvex::core {

// The holder of `contact_id`'s calls: the one its live registrations hold, or a new one.
std::shared_ptr<call::Holder> ContactMemoryHolder(int32_t contact_id);

// The most registered objects that the clients of one contact may hold at once over all their
// logins, from each object's registration until it is released; 0: no bound (the default).
void SetContactObjectLimit(int most);
int ContactObjectLimit();

// A place among `contact_id`'s live objects for an object about to register a client of that
// contact, unless its objects hold ContactObjectLimit() places: nullopt then. `replaced`: the
// object's own place when it registers again, which the new one takes over from (it is not
// counted against the object).
std::optional<call::ObjectPlace> ContactObjectPlace(int32_t contact_id,
                                                    const call::ObjectPlace& replaced);

// Why a registration past the bound is refused, for its log line: "объектов пользователя уже N
// (MaxContactObjects = N)".
std::string ContactObjectsRefusal();

}  // namespace talvex::core
