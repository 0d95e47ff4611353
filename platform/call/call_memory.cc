#include "platform/call/call_memory.h"

#include <algorithm>
#include <utility>

#include "platform/call/call_scope.h"

namespace talvex::call {
namespace {

std::atomic<std::int64_t> total_bound{kDefaultMemoryBytes};
std::atomic<int> share_percent{kDefaultHolderSharePercent};
std::atomic<std::int64_t> clients_in_use{0};
std::atomic<std::int64_t> own_in_use{0};

// The counters are taken in steps of this size, so that a result of many small rows touches
// them once a megabyte, not once a row.
constexpr std::int64_t kReserveStep = std::int64_t{1} << 20;

// One more counted unless `most` are (most <= 0: no bound). Taken first and given back past the
// bound, so that takers coming together cannot pass it side by side.
bool TryCount(std::atomic<int>& count, int most) {
  if (most <= 0) {
    ++count;
    return true;
  }
  if (count.fetch_add(1) >= most) {
    --count;
    return false;
  }
  return true;
}

}  // namespace

void SetMemoryBytes(std::int64_t bytes) { total_bound = bytes > 0 ? bytes : kDefaultMemoryBytes; }
std::int64_t MemoryBytes() { return total_bound; }
void SetHolderSharePercent(int percent) {
  share_percent = percent >= 1 && percent <= 100 ? percent : kDefaultHolderSharePercent;
}
std::int64_t HolderShareBytes() { return total_bound * share_percent / 100; }
std::int64_t MemoryInUse() { return clients_in_use; }
std::int64_t OwnMemoryInUse() { return own_in_use; }

bool Holder::TryEnterCall(CallKind kind, int most) { return TryCount(calls_[Index(kind)], most); }

void Holder::LeaveCall(CallKind kind) { --calls_[Index(kind)]; }

ObjectPlace::~ObjectPlace() {
  if (holder_ != nullptr) --holder_->objects_;
}

ObjectPlace::ObjectPlace(ObjectPlace&& other) noexcept : holder_(std::move(other.holder_)) {
  other.holder_.reset();
}

ObjectPlace& ObjectPlace::operator=(ObjectPlace&& other) noexcept {
  if (this != &other) {
    if (holder_ != nullptr) --holder_->objects_;
    holder_ = std::move(other.holder_);
    other.holder_.reset();
  }
  return *this;
}

std::optional<ObjectPlace> ObjectPlace::Take(std::shared_ptr<Holder> holder, int most,
                                             const ObjectPlace& replaced) {
  if (holder == nullptr) return ObjectPlace();
  if (most > 0 && replaced.holder_ == holder) ++most;  // that place goes when this one comes
  if (!TryCount(holder->objects_, most)) return std::nullopt;
  return ObjectPlace(std::move(holder));
}

Charge::Charge() : Charge(CurrentHolder()) {}

Charge::Charge(std::shared_ptr<Holder> holder) : holder_(std::move(holder)) {}

Charge::~Charge() { GiveBack(reserved_); }

// The holder is copied, not moved: a charge moved from stays one of its holder, never the
// server's own (which nothing refuses).
Charge::Charge(Charge&& other) noexcept
    : holder_(other.holder_),
      bytes_(std::exchange(other.bytes_, 0)),
      reserved_(std::exchange(other.reserved_, 0)) {}

Charge& Charge::operator=(Charge&& other) noexcept {
  if (this != &other) {
    GiveBack(reserved_);
    holder_ = other.holder_;
    bytes_ = std::exchange(other.bytes_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
  }
  return *this;
}

Refusal Charge::TryAdd(std::int64_t bytes) {
  if (bytes <= 0) return Refusal::kNone;
  if (bytes_ + bytes <= reserved_) {
    bytes_ += bytes;
    return Refusal::kNone;
  }
  const std::int64_t more = std::max(kReserveStep, bytes_ + bytes - reserved_);
  if (holder_ == nullptr) {
    own_in_use += more;
  } else {
    const bool small = bytes_ + bytes <= kAlwaysGranted;
    if (holder_->in_use_.fetch_add(more) + more > HolderShareBytes() && !small) {
      holder_->in_use_ -= more;
      return Refusal::kShare;
    }
    if (clients_in_use.fetch_add(more) + more > total_bound && !small) {
      clients_in_use -= more;
      holder_->in_use_ -= more;
      return Refusal::kTotal;
    }
  }
  reserved_ += more;
  bytes_ += bytes;
  return Refusal::kNone;
}

void Charge::Release(std::int64_t bytes) {
  bytes_ -= std::clamp<std::int64_t>(bytes, 0, bytes_);
  // What the counters hold past the next step above bytes_ goes back, so that a charge that
  // shrinks does not keep its peak.
  const std::int64_t keep = (bytes_ + kReserveStep - 1) / kReserveStep * kReserveStep;
  if (reserved_ > keep) {
    GiveBack(reserved_ - keep);
    reserved_ = keep;
  }
}

Refusal Charge::Set(std::int64_t bytes) {
  if (bytes >= bytes_) return TryAdd(bytes - bytes_);
  Release(bytes_ - bytes);
  return Refusal::kNone;
}

Refusal Charge::TakeOver(Charge& other) {
  if (this == &other) return Refusal::kNone;
  if (holder_ != other.holder_) {
    const Refusal refusal = TryAdd(other.bytes_);
    if (refusal == Refusal::kNone) other.Release(other.bytes_);
    return refusal;
  }
  bytes_ += std::exchange(other.bytes_, 0);
  reserved_ += std::exchange(other.reserved_, 0);
  return Refusal::kNone;
}

void Charge::GiveBack(std::int64_t reserved) {
  if (reserved <= 0) return;
  if (holder_ == nullptr) {
    own_in_use -= reserved;
    return;
  }
  holder_->in_use_ -= reserved;
  clients_in_use -= reserved;
}

}  // namespace talvex::call
