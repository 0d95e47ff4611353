#pragma once
// The memory holder of each contact (platform/call): every registration of one contact, and the
// objects each of them registers, take one share of the memory of the clients' calls, so that
// one user logged in many times holds no more than once. Safe from any thread.
#include <cstdint>
#include <memory>

#include "platform/call/call_memory.h"

namespace talvex::core {

// The holder of `contact_id`'s calls: the one its live registrations hold, or a new one.
std::shared_ptr<call::Holder> ContactMemoryHolder(int32_t contact_id);

}  // namespace talvex::core
