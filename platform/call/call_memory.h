#pragma once
// How much of the process's memory the clients' calls may hold at once: rows being read or
// kept, the database connections' buffers while they read them, the values of requests. Each
// thing a call holds is a Charge, taken from a total and from the share of its Holder (the
// calls of one contact), so that one user's calls never take what the others need. Work done
// for nobody in particular (the server's own steps: logins, keep-alives, the registry, the label
// monitor) is counted apart and never refused for the clients' budget. The settings are
// process-wide, safe to set from any thread, and count from the next charge. A Holder also
// counts its calls in flight, which the broker bounds per contact.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace talvex::call {

inline constexpr std::int64_t kDefaultMemoryBytes = std::int64_t{1} << 30;
inline constexpr int kDefaultHolderSharePercent = 25;
// A charge of no more than this is never refused, though it counts: what a keep-alive's probe
// or a short list takes always runs, whoever holds the budget; only large things wait.
inline constexpr std::int64_t kAlwaysGranted = std::int64_t{64} << 10;

// The bytes all clients' calls may hold at once; 0 or less: the default.
void SetMemoryBytes(std::int64_t bytes);
std::int64_t MemoryBytes();
// The part of that total one holder may hold at once, in percent (1..100; else the default).
void SetHolderSharePercent(int percent);
// The bytes one holder may hold now.
std::int64_t HolderShareBytes();
// What the clients' charges alive now hold, as the total counts it (in steps: see Charge).
std::int64_t MemoryInUse();
// What the server's own charges (no holder) hold now.
std::int64_t OwnMemoryInUse();

// What a call is to its holder's count of calls in flight: an ordinary call, or one that keeps
// or ends the client's registration (a keep-alive, a disconnection). The two are counted apart,
// so that a contact's ordinary calls can never refuse its keep-alives: the sweep would drop a
// client whose keep-alives were refused.
enum class CallKind { kOrdinary, kUpkeep };

// The calls of one contact, over all its logins and objects: the bytes they hold, how many of
// them are in flight (the broker counts them from before a call's arguments are read until its
// reply is written), and how many of its remote objects live (ObjectPlace). Safe from any thread.
class Holder {
 public:
  // `name` says whose calls these are in log lines ("contact 42"); may be empty.
  explicit Holder(std::string name = "") : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  std::int64_t bytes() const { return in_use_.load(); }

  // Takes a place among the holder's calls of `kind` in flight, unless `most` of them are in
  // flight already (most <= 0: no bound): false then, and nothing is taken.
  bool TryEnterCall(CallKind kind, int most);
  // Gives back a place that TryEnterCall took.
  void LeaveCall(CallKind kind);
  int CallsInFlight(CallKind kind) const { return calls_[Index(kind)].load(); }
  // The objects that hold an ObjectPlace of this holder.
  int Objects() const { return objects_.load(); }

 private:
  friend class Charge;
  friend class ObjectPlace;
  static int Index(CallKind kind) { return kind == CallKind::kOrdinary ? 0 : 1; }

  const std::string name_;
  std::atomic<std::int64_t> in_use_{0};
  std::atomic<int> calls_[2] = {0, 0};
  std::atomic<int> objects_{0};
};

// One live remote object among its holder's (a contact's), counted from Take until the place
// goes with its object: the server bounds how many objects the clients of one contact hold,
// each being memory and an entry of the broker's. Move-only; one thread at a time.
class ObjectPlace {
 public:
  ObjectPlace() = default;  // holds none
  ~ObjectPlace();
  ObjectPlace(ObjectPlace&& other) noexcept;
  ObjectPlace& operator=(ObjectPlace&& other) noexcept;

  // A place among `holder`'s objects, unless `most` objects hold one already (most <= 0: no
  // bound): nullopt then, and nothing is taken. `replaced`, the place that the new one is to
  // take over from (an object's own, when it registers again), is left out of the count when
  // it is the same holder's, so that an object is never refused for the place it holds.
  static std::optional<ObjectPlace> Take(std::shared_ptr<Holder> holder, int most,
                                         const ObjectPlace& replaced = ObjectPlace());

  // The holder; null for none.
  const std::shared_ptr<Holder>& holder() const { return holder_; }

 private:
  explicit ObjectPlace(std::shared_ptr<Holder> holder) : holder_(std::move(holder)) {}

  std::shared_ptr<Holder> holder_;
};

enum class Refusal {
  kNone,
  kShare,  // the holder's other calls hold its share
  kTotal,  // the clients' calls hold the total
};

// The bytes one thing holds, charged to a holder (null: the server's own work) and the total,
// given back when it goes. One thread at a time.
class Charge {
 public:
  // The holder of the calling thread's call (call_scope.h).
  Charge();
  explicit Charge(std::shared_ptr<Holder> holder);
  ~Charge();
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  // Moves what `other` holds, which is left holding nothing for the same holder; assigning
  // gives back first what this one held.
  Charge(Charge&& other) noexcept;
  Charge& operator=(Charge&& other) noexcept;

  // Takes `bytes` more; on a refusal takes nothing and says which bound it would pass. The
  // server's own charges are never refused, nor a charge while it holds kAlwaysGranted at most.
  Refusal TryAdd(std::int64_t bytes);
  // Gives back `bytes` (at most what it holds).
  void Release(std::int64_t bytes);
  // Holds exactly `bytes` from now on: more is taken (and may be refused) or the rest given back.
  Refusal Set(std::int64_t bytes);
  // Takes over what `other` holds, which is left holding nothing. Nothing is refused when both
  // have one holder (the counters already hold it); else it is taken anew from this one's
  // holder and, when refused, left with `other`.
  Refusal TakeOver(Charge& other);

  std::int64_t bytes() const { return bytes_; }
  const std::shared_ptr<Holder>& holder() const { return holder_; }

 private:
  void GiveBack(std::int64_t reserved);

  std::shared_ptr<Holder> holder_;
  std::int64_t bytes_ = 0;
  std::int64_t reserved_ = 0;  // taken from the counters, in steps, ahead of bytes_
};

}  // namespace talvex::call
