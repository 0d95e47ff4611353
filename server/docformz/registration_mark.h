#pragma once
// Where the client's registration in DOCUMENTS is known to stand without asking the database.
//
// Every operation that takes a session number registers the user on the session it makes
// current and again on the main session at its end: one round trip each, most of what a short
// read costs beyond its own statements. The registration is package state of the connection,
// which only statements on that connection change; so it still stands while nobody has used
// the session since it was made (Session::LastUse), and a read that runs only the object's own
// statements (none of which registers anyone) leaves it standing when nobody but the read's
// own thread used the session meanwhile. A registration that stands need not be sent again.
// Belongs to one object, which serves one call at a time.
#include <cstdint>

#include "platform/db/session.h"

namespace talvex::docformz {

class RegistrationMark {
 public:
  // Whether the registration is known to stand on `session`.
  bool Stands(const db::Session& session) const {
    return session_ == &session && session.LastUse() == use_;
  }
  // The user was registered on `session` just now.
  void Made(const db::Session& session) {
    session_ = &session;
    use_ = session.LastUse();
  }
  // Nothing is known any more (a package refresh, a failed registration).
  void Forget() { session_ = nullptr; }

  // A read that runs only the object's own statements on `session`.
  struct Read {
    const db::Session* session = nullptr;  // null: nothing was known when it began
    std::uint64_t use = 0;
  };
  Read BeginRead(const db::Session& session) const {
    return Stands(session) ? Read{&session, use_} : Read{};
  }
  // The read ended: what stood when it began stands still when only this thread used the
  // session since and nothing was forgotten meanwhile.
  void EndRead(const Read& read) {
    if (read.session != nullptr && read.session == session_ && read.use == use_ &&
        read.session->UsedOnlyByThisThreadSince(read.use)) {
      use_ = read.session->LastUse();
    }
  }

 private:
  const db::Session* session_ = nullptr;  // compared, never used: a mark names one session's use
  std::uint64_t use_ = 0;
};

}  // namespace talvex::docformz
