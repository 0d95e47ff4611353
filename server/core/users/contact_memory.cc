/*
 * Keeps one call-memory holder per contact id in a map of weak pointers guarded by a mutex, so a
 * holder lives only as long as someone outside holds it. ContactObjectPlace gets that holder, or
 * makes it, and asks call::ObjectPlace::Take for a place under the process-wide atomic limit.
 */
#include "server/core/users/contact_memory.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

namespace talvex::core {
namespace {

std::mutex holders_mutex;
std::unordered_map<int32_t, std::weak_ptr<call::Holder>> holders;  // under holders_mutex

std::atomic<int> object_limit{0};

}  // namespace

std::shared_ptr<call::Holder> ContactMemoryHolder(int32_t contact_id) {
  std::lock_guard<std::mutex> lock(holders_mutex);
  // operator[] inserts an empty slot for a new id, so the size check below counts it.
  std::weak_ptr<call::Holder>& slot = holders[contact_id];
  std::shared_ptr<call::Holder> holder = slot.lock();
  if (holder != nullptr) return holder;
  holder = std::make_shared<call::Holder>("контакт " + std::to_string(contact_id));
  slot = holder;
  // The contacts whose objects have all gone: dropped once they are as many as the live ones.
  if (holders.size() > 64 && holders.size() % 64 == 0) {
    std::erase_if(holders, [](const auto& entry) { return entry.second.expired(); });
  }
  return holder;
}

// A zero or negative limit is stored as 0.
void SetContactObjectLimit(int most) { object_limit = most > 0 ? most : 0; }

int ContactObjectLimit() { return object_limit; }

std::optional<call::ObjectPlace> ContactObjectPlace(int32_t contact_id,
                                                    const call::ObjectPlace& replaced) {
  return call::ObjectPlace::Take(ContactMemoryHolder(contact_id), ContactObjectLimit(), replaced);
}

std::string ContactObjectsRefusal() {
  const std::string most = std::to_string(ContactObjectLimit());
  return "объектов пользователя уже " + most + " (MaxContactObjects = " + most + ")";
}

}  // namespace talvex::core
