#pragma once
// Which backends a watch of what the clients' backends hold ends so that the rest stays
// within three bounds: each backend's, each contact's over all its backends, all clients'
// together; the largest first, as a resource manager ends the calls of the sessions that hold
// the most. The judgement alone, no action: the watch of their memory and temporary disk
// (backend_watch.h) acts on it.
#include <cstddef>
#include <vector>

namespace talvex::core {

// One backend as a look counted it.
struct HeldAmount {
  long long amount = 0;   // what it holds (bytes, entries)
  long long contact = 0;  // its contact's key: its group for the contact's bound
};

struct AmountBounds {
  long long per_session = 0;
  long long per_contact = 0;
  long long all = 0;
};

enum class BoundPassed { kSession, kContact, kAll };

// One backend chosen, and why: the bound it passed, and what its group held together then (the
// backend alone for kSession, its contact's backends not chosen before for kContact, all not
// chosen before for kAll).
struct PastBound {
  std::size_t index = 0;  // in the list judged
  BoundPassed bound = BoundPassed::kSession;
  long long group_held = 0;
  long long limit = 0;
  bool operator==(const PastBound&) const = default;
};

// Every backend past per_session; then in each contact whose backends together pass
// per_contact, the largest until the rest is within it; then, among all, the largest until
// the rest is within all. Each backend at most once (the first bound it passed), in that
// order; one chosen no longer counts in a later group, and one that holds nothing is never
// chosen.
std::vector<PastBound> BackendsPastBounds(const std::vector<HeldAmount>& held, const AmountBounds& bounds);

}  // namespace talvex::core
