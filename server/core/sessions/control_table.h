#pragma once
// The session manager's controls, found by key instead of walked: by user number (each
// client's in creation order, so "the first" of a key is the first made, a dead control ahead
// of its replacement) and by session. A login used to walk every control of every client.
// Not thread-safe: the manager's lock guards it.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace talvex::db {
class Session;
}

namespace talvex::core {

class TOracleSessionControl;

class ControlTable {
 public:
  using Control = std::shared_ptr<TOracleSessionControl>;

  // Appends a control as the last made.
  void Add(Control control);
  // The first control of the client with that purpose and connection id; null when none.
  Control Find(int user_num, const std::string& purpose, int conn_id) const;
  // The control of a session; null when the table holds none.
  Control Find(const db::Session* session) const;
  // The control whose session is connected to backend `sid` (db::Session::Sid); null when
  // none is. Walks every control.
  Control FindBackend(int sid) const;
  // Every control, in no particular order.
  std::vector<Control> All() const;
  // The client's controls in creation order (empty when none).
  const std::vector<Control>& OfUser(int user_num) const;
  // Takes out the client's first control with that purpose (any connection id); null when none.
  Control TakeFirst(int user_num, const std::string& purpose);
  // Takes out that control; null when the table does not hold it.
  Control Take(const Control& control);
  // Whether a control the table holds, and its session, are held by nobody else: no caller
  // has them, and none can get them without the lock that guards the table.
  static bool HeldByTableAlone(const Control& control);
  // Takes out every control of the client, in creation order.
  std::vector<Control> TakeUser(int user_num);
  // Takes out every control, in creation order.
  std::vector<Control> TakeAll();

 private:
  struct Entry {
    uint64_t made;  // creation order over all clients
    Control control;
  };
  void Forget(const std::vector<Control>& controls);

  uint64_t next_ = 0;
  std::unordered_map<int, std::vector<Control>> by_user_;
  std::unordered_map<const db::Session*, Entry> by_session_;
};

}  // namespace talvex::core
