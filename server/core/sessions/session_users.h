#pragma once
// What the session manager asks of the users registry, which implements it: a client's login
// and user_log row id (for session labels) and contact id (to register it again in DOCUMENTS)
// by user number.
#include <cstdint>
#include <string>

namespace talvex::core {

class SessionUsers {
 public:
  virtual ~SessionUsers() = default;
  // The contact id of an active entry, else -1.
  virtual int32_t GetUserId(int number) = 0;
  // login := the entry's login when the entry is active (true); else it is left alone (false).
  virtual bool GetUserName(int number, std::string& login) = 0;
  // The user_log row id of an active entry's registration (the action label of its client's
  // sessions), else -1.
  virtual int32_t GetUserLogId(int number) = 0;
};

}  // namespace talvex::core
