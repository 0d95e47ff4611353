/*
 * Keeps the server's registry of client registrations: AddUser appends one entry, opens its
 * protocol file and answers its index, the `number` every other call takes. One mutex_ guards the
 * entries, the active count and the tick counter; file writes mostly go through the entry's shared
 * ProtocolWriter after the lock is released, while the *Locked helpers write holding it. A drop
 * runs in two steps, BeginDropLocked marking the entry under the lock and FinishDrop then ending
 * its sessions, writing the last line and renaming the file without it. Document locks are slots
 * in each entry, checked across all active entries. Most failures are logged to the server log and
 * answered as -1 or false.
 */
#include "server/core/users/users_registry.h"

#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/text/clock.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/user_protocol.h"

namespace talvex::core {
namespace {

// Atomic, so UsrMgr and SetUsrMgr can be called from any thread without the registry's mutex.
std::atomic<TUsers*> global_users{nullptr};

// Stored logins and addresses are cut by text::Utf8Prefix to these limits; the protocol file name
// and the user tables never see the uncut address.
constexpr std::size_t kMaxLogin = 20;
constexpr std::size_t kMaxAddress = 23;

// "[%d] USRMGR : <what> : <message>" in the server log, '?'.
void LogNumbered(int number, const char* what, const std::exception& e) {
  LogMessage(text::Format("[%d] USRMGR : Error during %s : %s", {number, what, e.what()}), '?');
}

void LogPlain(const char* what, const std::exception& e) {
  LogMessage(std::string("USRMGR : Error during ") + what + " : " + e.what(), '?');
}

}  // namespace

TUsers* UsrMgr() { return global_users; }
void SetUsrMgr(TUsers* users) { global_users = users; }

// An empty clock falls back to text::Now, so clock_ can always be called.
TUsers::TUsers(std::filesystem::path protocol_root, TOSCM* sessions, Clock clock)
    : protocols_(std::move(protocol_root), &entry_memory_),
      sessions_(sessions),
      clock_(clock ? std::move(clock) : Clock(text::Now)) {}

TUsers::~TUsers() = default;

void TUserInfo::SetTexts(std::string_view login, std::string_view address, std::string_view role,
                         std::string_view display, std::string_view log_file_name,
                         std::string_view peer_host) {
  const std::initializer_list<std::string_view> texts = {login, address, role, display, log_file_name, peer_host};
  std::size_t size = 0;
  for (std::string_view text : texts) size += text.size();
  // Made apart and swapped in: the views may point into the texts being replaced.
  std::pmr::string joined(texts_.get_allocator());
  joined.reserve(size);
  std::array<std::uint32_t, 6> ends{};
  std::size_t index = 0;
  for (std::string_view text : texts) {
    joined += text;
    // Offsets are 32-bit, so the six texts together must stay under 4 GiB.
    ends[index++] = static_cast<std::uint32_t>(joined.size());
  }
  texts_.swap(joined);
  text_ends_ = ends;
}

// Passes views into the entry's current texts, which is why SetTexts builds the new string apart
// before swapping.
void TUserInfo::SetPeerHost(std::string_view host) {
  SetTexts(Login(), Address(), Role(), Display(), LogFileName(), host);
}

// Caller holds mutex_. An unknown number throws std::out_of_range, which the callers' catch blocks
// turn into their log lines and answers.
TUserInfo& TUsers::EntryLocked(int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
    throw std::out_of_range("Notexisting user " + std::to_string(number));
  }
  return entries_[static_cast<std::size_t>(number)];
}

// The entry and its protocol file are made without the lock, so creating the file holds up no
// other call; if Create throws, nothing is added and -1 is answered.
int TUsers::AddUser(int32_t user_id, std::string_view login, std::string_view display,
                    std::string_view role, int32_t mail_count, std::string_view address) {
  try {
    TUserInfo entry(&entry_memory_);
    entry.UserId = user_id;
    const std::string_view cut_address = text::Utf8Prefix(address, kMaxAddress);
    entry.StartTime = entry.LoginTime = clock_();
    entry.MailCount = mail_count;
    entry.HasMail = mail_count > 0;
    // The file is named after the login as given, not as cut.
    entry.Protocol = protocols_.Create(login, cut_address, entry.StartTime);
    entry.SetTexts(text::Utf8Prefix(login, kMaxLogin), cut_address, role, display,
                   entry.Protocol->Path().native());
    std::lock_guard lock(mutex_);
    // The push and the index are taken under one lock hold, so concurrent AddUser calls get
    // distinct numbers.
    entries_.push_back(std::move(entry));
    ++active_count_;
    return static_cast<int>(entries_.size() - 1);
  } catch (const std::exception& e) {
    LogPlain("AddUser()", e);
    return -1;
  }
}

// Answers `number` when that entry, in any state, has `user_id`; otherwise registers a new entry
// whose login and display are the id's digits, so the number answered can differ from the one
// given.
int TUsers::EnsureUser(int number, int32_t user_id) {
  if (number < 0) return -1;
  try {
    {
      std::lock_guard lock(mutex_);
      if (static_cast<std::size_t>(number) < entries_.size() &&
          entries_[static_cast<std::size_t>(number)].UserId == user_id) {
        return number;
      }
    }
    const std::string id = text::IntToStr(user_id);
    return AddUser(user_id, id, id, "unknown", 0, "unknown");
  } catch (const std::exception& e) {
    LogNumbered(number, "GetUserId()", e);
    return -1;
  }
}

// Matches entries in any state, unlike IsActiveUser.
bool TUsers::CheckUser(int number, int32_t user_id) {
  std::lock_guard lock(mutex_);
  return number >= 0 && static_cast<std::size_t>(number) < entries_.size() &&
         entries_[static_cast<std::size_t>(number)].UserId == user_id;
}

bool TUsers::IsActiveUser(int number, int32_t user_id) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return false;
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  return entry.State == usActive && entry.UserId == user_id;
}

void TUsers::SetPeerHost(int number, std::string_view host) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return;
  entries_[static_cast<std::size_t>(number)].SetPeerHost(host);
}

bool TUsers::RegisteredFrom(int number, int32_t user_id, std::string_view host) {
  std::lock_guard lock(mutex_);
  // An empty host never matches, even an entry whose peer host is still empty.
  if (host.empty() || number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
    return false;
  }
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  return entry.State == usActive && entry.UserId == user_id && entry.PeerHost() == host;
}

// Numbers outside the registry count as ended.
bool TUsers::RegistrationEnded(int number) {
  std::lock_guard lock(mutex_);
  return number < 0 || static_cast<std::size_t>(number) >= entries_.size() ||
         entries_[static_cast<std::size_t>(number)].State != usActive;
}

int32_t TUsers::GetUserId(int number) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return -1;
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  return entry.State == usActive ? entry.UserId : -1;
}

bool TUsers::GetUserName(int number, std::string& login) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return false;
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  if (entry.State != usActive) return false;
  login = entry.Login();
  return true;
}

int32_t TUsers::GetUserLogId(int number) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return -1;
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  return entry.State == usActive ? entry.UlogId : -1;
}

int32_t TUsers::GetUserRoleId(int number) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return -1;
  const TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  return entry.State == usActive ? entry.RoleId : -1;
}

int TUsers::FindActiveByUlogId(int32_t ulog_id) {
  // Zero and negative ids answer -1 without a scan; otherwise the lowest active index with the id
  // is answered.
  if (ulog_id <= 0) return -1;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TUserInfo& entry = entries_[i];
    if (entry.State == usActive && entry.UlogId == ulog_id) return static_cast<int>(i);
  }
  return -1;
}

int TUsers::GetCount() {
  std::lock_guard lock(mutex_);
  return active_count_;
}

// A keep-alive: resets the idle ticks of an active entry and answers usActive; an ended entry
// answers its end state, an unknown number -1.
int TUsers::NotifyByUser(int number) {
  std::lock_guard lock(mutex_);
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return -1;
  TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  if (entry.State != usActive) return entry.State;
  entry.IdleTicks = 0;
  return usActive;
}

// Caller holds mutex_. The active count drops only for an entry still active, so a second drop of
// one entry does not count it twice; the answer carries what FinishDrop needs without the lock.
TUsers::PendingDrop TUsers::BeginDropLocked(int number, bool crashed) {
  TUserInfo& entry = EntryLocked(number);
  entry.LogoffTime = clock_();
  if (entry.State == usActive) --active_count_;
  // Set before the sessions go, so that a keep-alive arriving meanwhile already hears the end.
  entry.State = crashed ? usDropped : usLoggedOff;
  return {number, crashed, entry.UlogId};
}

// Runs without mutex_, taking it only briefly; a failure is logged and answered as false.
bool TUsers::FinishDrop(const PendingDrop& drop) {
  try {
    if (sessions_ != nullptr) {
      // A client dropped while inside a call, or disconnecting while another of its objects
      // is inside one, may have a statement running on its session: the log-off would wait
      // for it (on the timer's thread, or the disconnecting call's), and its result is no
      // one's once the sessions go.
      sessions_->BreakUser(drop.number);
      sessions_->LogOffUser(drop.number, drop.ulog_id);
    }
    // Either the open writer or, for an entry finished before, a writer opening the finished file.
    const std::shared_ptr<ProtocolWriter> file = ProtocolOf(drop.number);
    // A log-off whose file has been deleted or whose finished file is missing writes nothing; a
    // crash still writes, making the file again.
    if (!drop.crashed && file->Gone()) return true;
    AppendProtocol(drop.number, *file,
                   {{drop.crashed ? "Аварийное отключение." : "Завершние работы", '?'}});
    // Throws when the finished name already exists; the catch then answers false and the entry
    // keeps its writer.
    file->Finish();  // a second drop finds it finished
    // A finished file is opened for each write by its name, which follows from LogFileName:
    // its writer need not stay for the server's life with the entry.
    std::lock_guard lock(mutex_);
    EntryLocked(drop.number).Protocol.reset();
    return true;
  } catch (const std::exception& e) {
    LogNumbered(drop.number, "DropUser()", e);
    return false;
  }
}

bool TUsers::DropUser(int number, bool crashed) {
  PendingDrop drop{};
  try {
    std::lock_guard lock(mutex_);
    if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
      LogMessage(
          text::Format("[%d] USRMGR : Warning during DropUser() : Notexisting user", {number}),
          '!');
      return false;
    }
    drop = BeginDropLocked(number, crashed);
  } catch (const std::exception& e) {
    LogNumbered(number, "DropUser()", e);
    return false;
  }
  return FinishDrop(drop);
}

int TUsers::DropDeadUsers() {
  // An executing entry past kExecutingLimit ends the pass: it is dropped, 1 is answered and
  // entries after it are not ticked. An idle entry is ticked each pass until its ticks exceed
  // kIdleLimit and is dropped on the pass after.
  std::vector<PendingDrop> drops;
  int dropped = 0;
  try {
    std::lock_guard lock(mutex_);
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      TUserInfo& entry = entries_[i];
      if (entry.State != usActive) continue;
      if (entry.Executing && entry.IdleTicks > kExecutingLimit) {
        drops.push_back(BeginDropLocked(static_cast<int>(i), true));
        dropped = 1;
        break;
      }
      if (!entry.Executing && entry.IdleTicks > kIdleLimit) {
        drops.push_back(BeginDropLocked(static_cast<int>(i), true));
        ++dropped;
        continue;
      }
      ++entry.IdleTicks;
    }
  } catch (const std::exception& e) {
    LogPlain("DropDeadUsers()", e);
  }
  // Finished after the lock is released, since FinishDrop takes mutex_ itself.
  for (const PendingDrop& drop : drops) FinishDrop(drop);
  return dropped;
}

// ticks_ is a single registry-wide counter, apart from each entry's IdleTicks.
void TUsers::IncrementTicks() {
  std::lock_guard lock(mutex_);
  ++ticks_;
}

void TUsers::ResetTicks() {
  std::lock_guard lock(mutex_);
  ticks_ = 0;
}

int32_t TUsers::Ticks() {
  std::lock_guard lock(mutex_);
  return ticks_;
}

// The ids are copied under the lock and the session manager is called without it.
void TUsers::LogUser(int number, std::string_view action_name, int32_t document_id,
                     db::Session* session, std::string_view object_name) {
  if (number < 0) return;
  try {
    int32_t ulog_id = 0, user_id = 0;
    {
      std::lock_guard lock(mutex_);
      const TUserInfo& entry = EntryLocked(number);
      ulog_id = entry.UlogId;
      user_id = entry.UserId;
    }
    if (sessions_ != nullptr) {
      sessions_->LogUser(ulog_id, document_id, std::string(object_name), std::string(action_name),
                         session, user_id);
    }
  } catch (const std::exception& e) {
    LogNumbered(number, "LogUser()", e);
  }
}

void TUsers::ModifyMailCnt(const Variant& user_ids, int32_t delta) {
  try {
    std::vector<Variant> ids;
    // A byte array counts as a list of ids, one per byte.
    if (user_ids.IsByteArray()) {
      for (uint8_t b : user_ids.Bytes()) ids.emplace_back(static_cast<int32_t>(b));
    } else {
      ids = user_ids.Elements();  // throws for anything but an array
    }
    std::lock_guard lock(mutex_);
    for (const Variant& id : ids) {
      // Ids are compared as doubles; every entry with the id, in any state, is changed. MailCount
      // 1 with delta -3 becomes -2, is raised to 0 and clears HasMail.
      const double wanted = id.ToDouble();
      entries_.ForEach([&](TUserInfo& entry) {
        if (entry.UserId != wanted) return;
        entry.MailCount += delta;
        if (delta > 0) {
          entry.HasMail = true;
        } else {
          if (entry.MailCount < 0) entry.MailCount = 0;
          if (entry.MailCount == 0) entry.HasMail = false;
        }
      });
    }
  } catch (const std::exception& e) {
    LogMessage(std::string("[*] USRMGR : Error during ModifyMailCnt() : ") + e.what(), '?');
  }
}

// Caller holds mutex_. Answers true when the document is held by another active client, by the
// caller in another list, or the number is unknown, and false when it is free; slots with DocId -1
// are skipped, and each outcome goes into the caller's protocol while mutex_ is held.
bool TUsers::LockCheckDocLocked(int number, int32_t doc_id, std::string& holder,
                                int32_t list_id) {
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
    holder = "UNKNOWN ANUM GIVEN, LOCK DENIED";
    return true;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TUserInfo& entry = entries_[i];
    if (entry.State != usActive) continue;
    const bool own = static_cast<int>(i) == number;
    for (const TDocLock& slot : entry.Locks) {
      if (slot.DocId == -1 || slot.DocId != doc_id) continue;
      if (own) {
        if (slot.ListId == list_id) continue;  // the same window: no conflict
        holder = "[в другом окне]";
        WriteLogLocked(number,
                       text::Format("[%d] USRMGR : LockCheckDoc: документ %d из списка %d "
                                    "заблокирован ТЕКУЩИМ пользователем %s в списке %d.",
                                    {number, doc_id, list_id, std::string(entry.Display()), slot.ListId}),
                       '!');
        return true;
      }
      // The holder is named by display name and registry index, e.g. "Ann [3]".
      holder = text::Format("%s [%d]", {std::string(entry.Display()), static_cast<int>(i)});
      WriteLogLocked(number,
                     text::Format("[%d] USRMGR : LockCheckDoc: документ %d заблокирован "
                                  "пользователем %s в списке %d.",
                                  {number, doc_id, holder, list_id}),
                     '!');
      return true;
    }
  }
  WriteLogLocked(number,
                 text::Format("[%d] USRMGR : LockCheckDoc: документ %d из списка %d доступен "
                              "для изменения.",
                              {number, doc_id, list_id}),
                 '!');
  return false;
}

bool TUsers::LockCheckDoc(int number, int32_t doc_id, std::string& holder, int32_t list_id) {
  holder.clear();
  try {
    std::lock_guard lock(mutex_);
    return LockCheckDocLocked(number, doc_id, holder, list_id);
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during LockCheckDoc(ID=%d, '%s', List ID=%d) : %s",
                            {number, doc_id, holder, list_id, e.what()}),
               '?');
    return true;  // a check that could not be made must not let two clients edit one document
  }
}

// Caller holds mutex_. Takes the first slot with DocId -1, or appends one; nothing here checks
// whether the document is already held.
void TUsers::LockDocLocked(int number, int32_t doc_id, int32_t list_id) {
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
    // Addressed to a protocol that does not exist: the failed write reports it.
    WriteLogLocked(number,
                   text::Format("[%d] USRMGR : Warning during LockDoc(%d, %d) : Notexisting user",
                                {number, doc_id, list_id}),
                   '!');
    return;
  }
  TUserInfo& entry = entries_[static_cast<std::size_t>(number)];
  TDocLock* slot = nullptr;
  for (TDocLock& s : entry.Locks) {
    if (s.DocId == -1) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) slot = &entry.Locks.emplace_back();
  *slot = {doc_id, list_id};
  WriteLogLocked(number,
                 text::Format("[%d] USRMGR : LockDoc(): блокировка для документа %d в списке %d "
                              "установлена.",
                              {number, doc_id, list_id}),
                 '!');
}

void TUsers::LockDoc(int number, int32_t doc_id, int32_t list_id) {
  try {
    std::lock_guard lock(mutex_);
    LockDocLocked(number, doc_id, list_id);
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during LockDoc(%d) : %s", {number, doc_id, e.what()}),
               '?');
  }
}

// Check and lock run in one lock hold, so no other client can lock the document between them,
// which LockCheckDoc followed by LockDoc cannot promise.
bool TUsers::LockDocUnlessLocked(int number, int32_t doc_id, std::string& holder,
                                 int32_t list_id) {
  holder.clear();
  try {
    std::lock_guard lock(mutex_);
    if (LockCheckDocLocked(number, doc_id, holder, list_id)) return false;
    LockDocLocked(number, doc_id, list_id);
    return true;
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during LockDoc(%d) : %s", {number, doc_id, e.what()}),
               '?');
    return false;
  }
}

void TUsers::UnlockDoc(int number, int32_t doc_id, int32_t list_id) {
  try {
    std::lock_guard lock(mutex_);
    if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) {
      WriteLogLocked(number,
                     text::Format("[%d] USRMGR : Warning during UnlockDoc(%d, %d) : Notexisting user",
                                  {number, doc_id, list_id}),
                     '!');
      return;
    }
    bool found = false;
    // Every slot of this client holding the document is reset, whatever list it was locked from;
    // list_id appears only in the messages.
    for (TDocLock& slot : entries_[static_cast<std::size_t>(number)].Locks) {
      if (slot.DocId == -1 || slot.DocId != doc_id) continue;
      slot = TDocLock{};
      found = true;
      WriteLogLocked(number,
                     text::Format("[%d] USRMGR : UnlockDoc(): блокировка снята с документа %d из "
                                  "списка %d.",
                                  {number, doc_id, list_id}),
                     '!');
    }
    if (!found) {
      WriteLogLocked(number,
                     text::Format("[%d] USRMGR : Warning during UnlockDoc(%d, %d) : Notexisting lock",
                                  {number, doc_id, list_id}),
                     '!');
    }
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during UnlockDoc(%d, %d) : %s",
                            {number, doc_id, list_id, e.what()}),
               '?');
  }
}

void TUsers::setlockdoc(int number) {
  std::lock_guard lock(mutex_);
  if (number >= 0 && static_cast<std::size_t>(number) < entries_.size()) {
    entries_[static_cast<std::size_t>(number)].LockFlag = true;
  }
}

// The name as created, not the finished one; an unknown number throws out of this call.
std::string TUsers::GetLogFileName(int number) {
  std::lock_guard lock(mutex_);
  return std::string(EntryLocked(number).LogFileName());
}

void TUsers::SetUlogId(int number, int32_t ulog_id) {
  std::lock_guard lock(mutex_);
  EntryLocked(number).UlogId = ulog_id;
}

int32_t TUsers::GetUlogId(int number) {
  std::lock_guard lock(mutex_);
  return EntryLocked(number).UlogId;
}

void TUsers::SetRoleId(int number, int32_t role_id) {
  std::lock_guard lock(mutex_);
  EntryLocked(number).RoleId = role_id;
}

// The copy's Protocol is replaced by ProtocolOfLocked's answer, so a finished entry's copy still
// has a writer.
TUserInfo TUsers::GetEntry(int number) {
  std::lock_guard lock(mutex_);
  TUserInfo copy = EntryLocked(number);
  copy.Protocol = ProtocolOfLocked(number);
  return copy;
}

int TUsers::EntryCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

std::shared_ptr<ProtocolWriter> TUsers::ProtocolOf(int number) {
  std::lock_guard lock(mutex_);
  return ProtocolOfLocked(number);
}

std::shared_ptr<ProtocolWriter> TUsers::ProtocolOfLocked(int number) {
  const TUserInfo& entry = EntryLocked(number);
  if (entry.Protocol != nullptr) return entry.Protocol;
  return ProtocolWriter::Finished(FinishedProtocolName(entry.LogFileName()).native());
}

// Failures are logged with the messages' text joined by newlines, "a" and "b" becoming "a\nb", and
// never thrown.
void TUsers::AppendProtocol(int number, ProtocolWriter& file,
                            std::initializer_list<std::pair<std::string_view, char>> messages) {
  try {
    file.Append(messages);
  } catch (const std::exception& e) {
    // The text goes with the failure, so that nothing addressed to a client is lost unseen.
    std::string text;
    for (const auto& [message, mark] : messages) text += (text.empty() ? "" : "\n") + std::string(message);
    LogMessage(text::Format("[%d] USRMGR : Error during WriteLog() : %s (%s)", {number, e.what(), text}), '?');
  }
}

// Both the writer lookup and the write happen under mutex_; the outer catch takes the lookup's
// out_of_range for an unknown number.
void TUsers::WriteLogLocked(int number, std::string_view message, char mark) {
  try {
    AppendProtocol(number, *ProtocolOfLocked(number), {{message, mark}});
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during WriteLog() : %s (%s)",
                            {number, e.what(), std::string(message)}),
               '?');
  }
}

// The writer is fetched under the lock and written to after it is released.
void TUsers::WriteLog(int number, std::string_view message, char mark) {
  std::shared_ptr<ProtocolWriter> file;
  try {
    file = ProtocolOf(number);
  } catch (const std::exception& e) {
    LogMessage(text::Format("[%d] USRMGR : Error during WriteLog() : %s (%s)",
                            {number, e.what(), std::string(message)}),
               '?');
    return;
  }
  AppendProtocol(number, *file, {{message, mark}});
}

void TUsers::WriteLineFmtLog(int number, std::string_view format,
                             std::initializer_list<text::FormatArg> args, char mark) {
  std::string message;
  try {
    // A format failure is logged to the server log and puts nothing into the protocol.
    message = text::Format(format, args);
  } catch (const std::exception& e) {
    LogNumbered(number, "WriteLineFmtLog", e);
    return;
  }
  WriteLog(number, message, mark);
}

bool TUsers::SQLUser(int number, std::string_view message, int32_t sid, bool start) {
  if (number < 0) return false;
  try {
    // The session id is padded to two digits: 7 gives "07 ", 12 gives "12 ".
    const std::string prefix = (sid <= 9 ? "0" : "") + text::IntToStr(sid) + " ";
    std::shared_ptr<ProtocolWriter> file;
    text::TDateTime started = 0;
    {
      std::lock_guard lock(mutex_);
      TUserInfo& entry = EntryLocked(number);
      entry.Executing = start;
      // Executing feeds DropDeadUsers' limits; the end of a statement also counts as a sign of
      // life.
      if (!start) entry.IdleTicks = 0;
      file = ProtocolOfLocked(number);
      started = entry.StartTime;
    }
    if (start) {
      AppendProtocol(number, *file, {{prefix + "Start " + std::string(message), '?'}});
      return true;
    }
    // Both lines go in one Append, so no other line falls between them; the duration is counted
    // from entry.StartTime, which AddUser sets at registration.
    AppendProtocol(number, *file,
                   {{prefix + "Выполнено: " + std::string(message), '?'},
                    {prefix + "Fin.Время выполнения(сек.):" +
                         text::IntToStr(text::SecondsBetween(clock_(), started)),
                     '?'}});
    return true;
  } catch (const std::exception& e) {
    LogMessage(std::string("USRMGR : Error during SQLUser() : ") + e.what(), '?');
    return false;
  }
}

}  // namespace talvex::core
