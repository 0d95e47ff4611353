#include "platform/orb/call_admission.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace talvex::orb {
namespace {

std::atomic<int> contact_call_limit{0};
std::atomic<int> host_call_limit{0};

// Requests in flight per host; a host leaves the map with its last one, so the map holds no
// more hosts than there are requests under way.
std::mutex hosts_mutex;
std::unordered_map<std::string, int> host_calls;  // under hosts_mutex

}  // namespace

void SetContactCallLimit(int most) { contact_call_limit = most > 0 ? most : 0; }
int ContactCallLimit() { return contact_call_limit; }
void SetHostCallLimit(int most) { host_call_limit = most > 0 ? most : 0; }
int HostCallLimit() { return host_call_limit; }

ContactPlace::~ContactPlace() {
  if (holder_ != nullptr) holder_->LeaveCall(kind_);
}

bool ContactPlace::Take(std::shared_ptr<call::Holder> holder, call::CallKind kind) {
  if (!holder->TryEnterCall(kind, ContactCallLimit())) return false;
  holder_ = std::move(holder);
  kind_ = kind;
  return true;
}

HostPlace::~HostPlace() {
  if (!taken_) return;
  std::lock_guard lock(hosts_mutex);
  const auto it = host_calls.find(host_);
  if (--it->second == 0) host_calls.erase(it);
}

bool HostPlace::Take(const std::string& host) {
  const int most = HostCallLimit();
  std::lock_guard lock(hosts_mutex);
  int& calls = host_calls[host];
  if (most > 0 && calls >= most) return false;
  ++calls;
  host_ = host;
  taken_ = true;
  return true;
}

int HostPlace::InFlight(const std::string& host) {
  std::lock_guard lock(hosts_mutex);
  const auto it = host_calls.find(host);
  return it == host_calls.end() ? 0 : it->second;
}

}  // namespace talvex::orb
