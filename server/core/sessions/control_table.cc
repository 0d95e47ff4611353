/*
 * Keeps each control in two indexes that must stay in step: a per-user vector in insertion order,
 * and a per-session map whose entries carry a creation counter shared by all clients. Add writes
 * to both indexes; Take, TakeUser and TakeAll remove from both, and TakeAll uses the counter to
 * return controls in creation order across all clients.
 */
#include "server/core/sessions/control_table.h"

#include <algorithm>

#include "platform/db/session.h"
#include "server/core/sessions/session_control.h"

namespace talvex::core {

void ControlTable::Add(Control control) {
  // A second Add with the same session pointer overwrites the by-session entry but appends to the
  // user's vector again.
  by_session_[control->Session.get()] = {next_++, control};
  by_user_[control->UserNum].push_back(std::move(control));
}

ControlTable::Control ControlTable::Find(int user_num, const std::string& purpose, int conn_id) const {
  for (const Control& control : OfUser(user_num)) {
    if (control->Purpose == purpose && control->ConnId == conn_id) return control;
  }
  return nullptr;
}

ControlTable::Control ControlTable::Find(const db::Session* session) const {
  const auto it = by_session_.find(session);
  return it == by_session_.end() ? nullptr : it->second.control;
}

ControlTable::Control ControlTable::FindBackend(int sid) const {
  // A sid of zero or less returns null at once, without walking the table.
  if (sid <= 0) return nullptr;
  for (const auto& [session, entry] : by_session_) {
    if (session->Sid() == sid) return entry.control;
  }
  return nullptr;
}

std::vector<ControlTable::Control> ControlTable::All() const {
  std::vector<Control> all;
  all.reserve(by_session_.size());
  for (const auto& [session, entry] : by_session_) all.push_back(entry.control);
  return all;
}

const std::vector<ControlTable::Control>& ControlTable::OfUser(int user_num) const {
  // A static empty vector lets an unknown user still get a reference to return.
  static const std::vector<Control> none;
  const auto it = by_user_.find(user_num);
  return it == by_user_.end() ? none : it->second;
}

ControlTable::Control ControlTable::TakeFirst(int user_num, const std::string& purpose) {
  Control first;
  for (const Control& control : OfUser(user_num)) {
    if (control->Purpose == purpose) {
      first = control;
      break;
    }
  }
  return first ? Take(first) : nullptr;
}

ControlTable::Control ControlTable::Take(const Control& control) {
  const auto user = by_user_.find(control->UserNum);
  if (user == by_user_.end()) return nullptr;
  std::vector<Control>& controls = user->second;
  const auto it = std::find(controls.begin(), controls.end(), control);
  if (it == controls.end()) return nullptr;
  Control taken = std::move(*it);
  controls.erase(it);
  // Drops the user's key once its last control leaves, so by_user_ never keeps an empty vector.
  if (controls.empty()) by_user_.erase(user);
  by_session_.erase(taken->Session.get());
  return taken;
}

bool ControlTable::HeldByTableAlone(const Control& control) {
  // The table holds each control twice (by user and by session), and the control its session.
  return control.use_count() == 2 && control->Session.use_count() == 1;
}

std::vector<ControlTable::Control> ControlTable::TakeUser(int user_num) {
  const auto user = by_user_.find(user_num);
  if (user == by_user_.end()) return {};
  std::vector<Control> taken = std::move(user->second);
  by_user_.erase(user);
  // The user's key is already erased, so Forget only clears the by-session entries.
  Forget(taken);
  return taken;
}

std::vector<ControlTable::Control> ControlTable::TakeAll() {
  std::vector<Entry> entries;
  entries.reserve(by_session_.size());
  for (auto& [session, entry] : by_session_) entries.push_back(std::move(entry));
  // Map iteration has no order; sorting on the made counter restores creation order. Example:
  // controls made as 0, 1, 2 for users 5, 7, 5 come back as 0, 1, 2, whatever the hash order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.made < b.made; });
  by_session_.clear();
  by_user_.clear();
  std::vector<Control> all;
  all.reserve(entries.size());
  for (Entry& entry : entries) all.push_back(std::move(entry.control));
  return all;
}

void ControlTable::Forget(const std::vector<Control>& controls) {
  for (const Control& control : controls) by_session_.erase(control->Session.get());
}

}  // namespace talvex::core
