// The registry's lists: the user list dialog's lines, the kernel's user list and one user's
// card with its protocol.
#include "platform/call/call_scope.h"
#include "platform/db/result_bounds.h"
#include "platform/text/clock.h"
#include "server/core/log/log_file.h"
#include "server/core/users/user_protocol.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

// Idle ticks up to which a client counts as answering.
constexpr int32_t kRespondingTicks = 13;
// Idle ticks below which the kernel list and the card show a client as working; a client at 14
// ticks already gets a suffix in the dialog but still reads "working" here.
constexpr int32_t kWorkingTicks = 15;

// Writes the failure to the server log with the '?' mark, in the registry's own layout.
void LogPlain(const char* what, const std::exception& e) {
  LogMessage(std::string("USRMGR : Error during ") + what + " : " + e.what(), '?');
}

}  // namespace

// Splits the span into whole days, hours, minutes and seconds, moving `from` on by each unit taken
// so the next count is only the remainder; a TDateTime counts days, hence the /24 and /(24*60).
// Login 1 d 2 h 3 min 4 s before now gives "1 д 2 ч 3 м 4 c".
std::string UptimeText(text::TDateTime login, text::TDateTime now) {
  const std::int64_t d = text::DaysBetween(now, login);
  text::TDateTime from = login + static_cast<double>(d);
  const std::int64_t h = text::HoursBetween(now, from);
  from += static_cast<double>(h) / 24;
  const std::int64_t m = text::MinutesBetween(now, from);
  from += static_cast<double>(m) / (24 * 60);
  const std::int64_t s = text::SecondsBetween(now, from);
  return text::Format("%d д %d ч %d м %d c", {d, h, m, s});
}

// Cleared first, so a failure midway leaves the caller a partial list; the error is logged, not
// thrown.
void TUsers::UsrMgrGetList(std::vector<std::string>& strings) {
  strings.clear();
  try {
    std::lock_guard lock(mutex_);
    entries_.ForEach([&](const TUserInfo& entry) {
      if (entry.State != usActive) return;
      // IdleTicks 13 gives no suffix; 14 gives " : ORA executing" while a statement runs, else " :
      // user not responding".
      const char* suffix = entry.IdleTicks <= kRespondingTicks ? ""
                           : entry.Executing                   ? " : ORA executing"
                                                               : " : user not responding";
      strings.push_back(text::Format("%s {%s} [%s] %s",
                                     {std::string(entry.Login()), std::string(entry.Address()),
                                      Variant::Date(entry.LoginTime).ToString(), suffix}));
    });
  } catch (const std::exception& e) {
    LogPlain("UsrMgrGetList()", e);
  }
}

// Active entries are copied with their registry index under the lock, then formatted without it;
// the first column is that index, the number the other registry calls take.
TAnyArray TUsers::GetUserList() {
  TAnyArray list = TAnyArray::CreateTyped(
      {akInteger, akInteger, akString, akString, akString, akDateTime, akString, akString},
      NullAware::kOn);
  try {
    std::vector<std::pair<int, TUserInfo>> active;
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].State == usActive) active.emplace_back(static_cast<int>(i), entries_[i]);
      }
    }
    // Read once so that every row's uptime is counted to the same moment.
    const text::TDateTime now = clock_();
    for (const auto& [number, entry] : active) {
      list.AddRow({number, entry.UserId, std::string(entry.Address()), std::string(entry.Login()),
                   std::string(entry.Role()),
                   Variant::Date(entry.LoginTime), UptimeText(entry.LoginTime, now),
                   entry.IdleTicks < kWorkingTicks ? "working" : "not responding"});
    }
  } catch (const std::exception& e) {
    LogPlain("GetUserList()", e);
  }
  return list;
}

// Answers an eight-column table with one row of a registration's card, its last cell the protocol
// text; any failure (unknown number, unreadable file, charge refused) is only logged and answers
// the table as far as it was filled.
TAnyArray TUsers::GetUserInfo(int number) {
  TAnyArray info = TAnyArray::CreateTyped(
      {akString, akString, akString, akString, akString, akDateTime, akString, akString},
      NullAware::kOn);
  try {
    const TUserInfo entry = GetEntry(number);
    info.SetCount(1);
    info.SetValue(0, 0, std::string(entry.Login()));
    info.SetValue(0, 1, std::string(entry.Role()));
    info.SetValue(0, 2, std::string(entry.Display()));
    // Past the working limit this cell says "ORA executing" whatever the entry's Executing flag.
    info.SetValue(0, 3, entry.IdleTicks < kWorkingTicks ? "working" : "ORA executing");
    info.SetValue(0, 4, std::string(entry.Address()));
    info.SetValue(0, 5, Variant::Date(entry.LoginTime));
    info.SetValue(0, 6, UptimeText(entry.LoginTime, clock_()));
    // The protocol's text, then its cell, the table's image and its packed form, held until the
    // reply that carries them is written.
    call::Charge held;
    const std::string protocol = ReadProtocolText(entry.LogFileName(), held);
    // A 10000-byte protocol, charged 10000 by ReadProtocolText, has a further 30000 taken into the
    // same charge here.
    db::Take(held, 3 * static_cast<std::int64_t>(protocol.size()));
    call::HoldUntilCallEnds(held);
    info.SetValue(0, 7, protocol);
  } catch (const std::exception& e) {
    LogPlain("GetUserInfo()", e);
  }
  return info;
}

}  // namespace talvex::core
