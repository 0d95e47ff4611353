#pragma once
// The numbered sessions of one remote object ("DocFormz<N>" of the session manager, shared by
// name with the client's other objects) and the steps every such object takes on them: switch
// its current session to number N (-1 is its main session, never listed), find the session of
// a number without switching (a number it does not list means the main session), and release
// a number (its entry keeps its place with an empty name and is never matched again).
//
// A number names one database session for all of a client's objects, so another object may
// release a session this list still names. Such an entry is never used stale: Find treats it
// as unknown (the main session), Acquire takes the number from the session manager anew and
// the entry follows, Release only empties it (the manager's session of that name, if any, is
// another's), FreeAll leaves it alone.
//
// The list knows neither object: each supplies what follows its current session (DOCUMENTS'
// wrapper, its statements, its other wrappers), the user's registration in DOCUMENTS, its
// protocol lines and its recovery of lost package state through NumberedSessionOwner.
//
// Threads: one call at a time per object, as the broker runs them; the session manager locks
// itself.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/session.h"

namespace talvex::core {

// One entry: the session under its number's text; a released entry's text is empty.
struct NumberedSession {
  std::string name;
  std::shared_ptr<db::Session> session;
};

// What an object that keeps numbered sessions supplies to the steps on them.
class NumberedSessionOwner {
 public:
  // The client's user number and the connection id its sessions are kept under.
  virtual int32_t OwnerUserNum() const = 0;
  virtual int32_t OwnerConnection() const = 0;
  // The client's "Kernel" session, and the session the object works on now (null when none).
  virtual std::shared_ptr<db::Session> OwnerMainSession() const = 0;
  virtual std::shared_ptr<db::Session> OwnerCurrentSession() const = 0;
  // Makes `session` the current one: DOCUMENTS' wrapper, the statements and the wrappers that
  // follow the current session point at it. `session` may be null (no current session).
  virtual void FollowSession(const std::shared_ptr<db::Session>& session) = 0;
  // DOCUMENTS.REGISTER_USER(user id, 1) on the current session. Throws what the database
  // throws.
  virtual void RegisterOnCurrentSession() = 0;
  // A session the list took from the session manager for a number (new, or another object's),
  // before it becomes current. Throws to fail the switch.
  virtual void NumberedSessionTaken(db::Session& session) { (void)session; }
  // A line into the client's protocol.
  virtual void WriteSessionLine(const std::string& text) = 0;
  // The recovery after a database error (TOSCM::RefreshPackages and the registration again).
  // Never throws.
  virtual void HandleSqlError(const std::string& error_text) = 0;

 protected:
  ~NumberedSessionOwner() = default;
};

class NumberedSessions {
 public:
  explicit NumberedSessions(NumberedSessionOwner& owner) : owner_(owner) {}
  NumberedSessions(const NumberedSessions&) = delete;
  NumberedSessions& operator=(const NumberedSessions&) = delete;

  // Makes session N the owner's current session (-1: its main session; another N: the listed
  // session while the manager holds it, else the manager's "DocFormz<N>", opened or joined,
  // listed or put in its entry), then registers the user on it. False when that failed or the
  // manager gave no session (past the cap of numbered sessions among others): the owner is
  // pointed back at the session current before, the line "Не могу создать(подключиться)
  // сессиию N <error>" written and the error handed to its HandleSqlError.
  bool Acquire(int32_t N);
  // The listed session N while the session manager holds it; null for -1, for a number not
  // listed and for an entry whose session another object released. Throws what the manager
  // throws.
  std::shared_ptr<db::Session> Listed(int32_t N) const;
  // Session N without switching: Listed(N), or the main session when that is null.
  std::shared_ptr<db::Session> Find(int32_t N) const;
  // Empties every entry named N (never -1); a session the manager still holds is first rolled
  // back when `roll_back`, logged off and freed in the manager. Answers the session of the
  // entry emptied, null when none was listed. Throws on a database error, leaving the entry.
  std::shared_ptr<db::Session> Release(int32_t N, bool roll_back);
  // Frees in the session manager every listed session it still holds, for the object's end.
  // Throws what the manager throws.
  void FreeAll();
  // Empties every entry, for a registration that ended (its sessions went with it).
  void ForgetAll();

  const std::vector<NumberedSession>& Entries() const { return entries_; }

 private:
  // The manager's session N, put in the entry of N or listed anew; throws when it gives none.
  std::shared_ptr<db::Session> Take(int32_t N);
  bool Held(const std::shared_ptr<db::Session>& session) const;

  NumberedSessionOwner& owner_;
  std::vector<NumberedSession> entries_;
};

// The session manager's purpose name of numbered session N: "DocFormz" + N.
std::string NumberedPurpose(int32_t N);

// The client's numbered session N looked up directly: the session manager's "DocFormz<N>",
// opened or joined, neither listed nor made current, for operations that run their statement
// on the session a number names. Each caller decides which numbers mean its main session.
// Throws std::runtime_error "Сессия DocFormz<N> не получена" when the manager gives none (past
// the cap of numbered sessions among others) or there is no manager.
std::shared_ptr<db::Session> NumberedSessionOf(int32_t user_num, int32_t connection_id, int32_t N);

}  // namespace talvex::core
