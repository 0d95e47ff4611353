#pragma once
// What the host's tick and shut-down need of the users registry and the session manager, which
// implement these; apart from the host, so that neither has to know it.

namespace talvex::core {

// The users registry as the tick and the shut-down see it; the registry implements it.
class HostUsers {
 public:
  virtual ~HostUsers() = default;
  // Drops the clients that stopped signalling; answers how many.
  virtual int DropDeadUsers() = 0;
  // Counts one tick of the registry's clock.
  virtual void IncrementTicks() = 0;
  // The number of active clients.
  virtual int GetCount() = 0;
};

// The session manager as the shut-down sees it; the session manager implements it.
class HostSessions {
 public:
  virtual ~HostSessions() = default;
  // Logs off and frees every managed client session, the last first.
  virtual void FreeAll() = 0;
  // Keeps the main session's SID for the registrations (-100 while it is unknown).
  virtual void SetMainSid(int sid) = 0;
};

}  // namespace talvex::core
