#pragma once
// TUsers: the registry of every client registration of the server's life, with the clients'
// protocol files (user_protocol.h) and document locks. An entry's index is the client's user
// number; entries are never removed, so a number stays valid until the server stops. Entry
// states: 0 active, 1 logged off, 2 dropped; a state only leaves 0.
//
// Threads: every method is safe from any thread. One mutex serialises the entries and the
// protocol writes (so lines of one file never interleave). No method holds it while it waits
// on the database: a drop marks the entry under the lock, logs the client's sessions off
// through the session manager without it, and then writes the protocol under it again.
//
// Failures are caught and logged in the server log ('?', in the words of each method) and the
// neutral value is answered, except where a method says it throws.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <memory_resource>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/host/chunked_vector.h"
#include "platform/host/shared_pool.h"
#include "platform/text/datetime.h"
#include "platform/text/format.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"
#include "server/core/host/host_interfaces.h"
#include "server/core/sessions/session_users.h"
#include "server/core/users/user_protocol.h"

namespace talvex::db {
class Session;
}

namespace talvex::core {

class TOSCM;

enum UserState : uint8_t { usActive = 0, usLoggedOff = 1, usDropped = 2 };

// A document lock of a client; a free slot holds (-1, -1).
struct TDocLock {
  int32_t DocId = -1;
  int32_t ListId = -1;
};

// One registration. Its texts live in the memory resource it was made with (the registry's,
// for its entries; a copy takes the default one). The registry keeps every entry for the
// server's life: the texts share one string (six strings of their own took 240 bytes of each
// entry before their characters) and the fields are ordered so that none is padded.
struct TUserInfo {
  TUserInfo() = default;
  explicit TUserInfo(std::pmr::memory_resource* memory) : texts_(memory) {}

  // The texts, set together: the login (at most 20 characters), the client's network address
  // (at most 23), the role, the display name, the protocol file as created (kept after the
  // rename) and the peer host.
  void SetTexts(std::string_view login, std::string_view address, std::string_view role,
                std::string_view display, std::string_view log_file_name, std::string_view peer_host = {});
  std::string_view Login() const { return Text(0); }
  std::string_view Address() const { return Text(1); }
  std::string_view Role() const { return Text(2); }
  std::string_view Display() const { return Text(3); }
  std::string_view LogFileName() const { return Text(4); }
  // The network host of the kernel connection that made the registration (the broker's peer
  // address, not the address the client wrote): the only host from which the client's other
  // objects and plug-ins may join it. Empty for entries no kernel registration made.
  std::string_view PeerHost() const { return Text(5); }
  void SetPeerHost(std::string_view host);

  std::vector<TDocLock> Locks;
  // The file, open until the drop; none once finished in the registry's entries (a copy gets
  // a writer of the finished file).
  std::shared_ptr<ProtocolWriter> Protocol;
  text::TDateTime StartTime = 0;   // registration time; the protocol's timing lines count from it
  text::TDateTime LoginTime = 0;   // registration time, for the lists and the uptime
  text::TDateTime LogoffTime = 0;  // 0 until the drop
  int32_t UserId = 0;       // the user's contact id (ct_item_id)
  int32_t IdleTicks = 0;    // ticks since the last keep-alive or the end of a logged call
  int32_t MailCount = 0;
  int32_t UlogId = 0;       // this registration's user_log row
  // The contact's role id (contacts.user_role) as the login read it; 0 for none. What the
  // server decides a client may do rests on it, never on what a client's session says.
  int32_t RoleId = 0;
  uint8_t State = usActive;
  bool HasMail = false;
  bool Executing = false;   // inside a logged call (SQLUser start .. end)
  bool LockFlag = false;

 private:
  std::string_view Text(std::size_t index) const {
    const std::uint32_t begin = index == 0 ? 0 : text_ends_[index - 1];
    return std::string_view(texts_).substr(begin, text_ends_[index] - begin);
  }

  std::pmr::string texts_;
  std::array<std::uint32_t, 6> text_ends_{};
};

// Entries are moved into the registry, and keep their memory only when moved, not copied.
static_assert(std::is_nothrow_move_constructible_v<TUserInfo>);

// The uptime text "%d д %d ч %d м %d c" (whole days, hours, minutes, seconds) from login to now.
std::string UptimeText(text::TDateTime login, text::TDateTime now);

class TUsers final : public HostUsers, public SessionUsers {
 public:
  using Clock = std::function<text::TDateTime()>;

  // Idle ticks after which the sweep drops a client outside / inside a logged call.
  static constexpr int32_t kIdleLimit = 240;
  static constexpr int32_t kExecutingLimit = 1000;

  // protocol_root: the folder of the protocol files' day folders (the server log's folder +
  // "USERLOG"). sessions: the session manager whose sessions a drop logs off and through
  // which LogUser writes; may be null (nothing to log off). clock: the local time.
  TUsers(std::filesystem::path protocol_root, TOSCM* sessions, Clock clock = nullptr);
  ~TUsers() override;  // discards the entries: no drops, no renames, no database work
  TUsers(const TUsers&) = delete;
  TUsers& operator=(const TUsers&) = delete;

  // Registration. AddUser creates the protocol file and appends an active entry; -1 (and no
  // entry) when the file cannot be made.
  int AddUser(int32_t user_id, std::string_view login, std::string_view display,
              std::string_view role, int32_t mail_count, std::string_view address);
  // The number when it names an entry (any state) of user_id; else a new entry for an
  // unknown client of user_id (login and display the id in decimal, role and address
  // "unknown"). A negative number gives -1 and registers nothing.
  int EnsureUser(int number, int32_t user_id);
  // Whether the entry at number exists and holds user_id, whatever its state.
  bool CheckUser(int number, int32_t user_id);
  // Whether the entry at number is active and holds user_id: what a remote object's
  // RegisterUser must see before it acts for that contact.
  bool IsActiveUser(int number, int32_t user_id);
  // Records the host of the kernel connection that registered the entry at number.
  void SetPeerHost(int number, std::string_view host);
  // Whether the entry at number is active, holds user_id and was registered from `host` (not
  // empty): what a road that joins a registration without a password must see.
  bool RegisteredFrom(int number, int32_t user_id, std::string_view host);
  // Whether the client's registration has ended (logged off, dropped, or no such entry): the
  // broker may then release its objects.
  bool RegistrationEnded(int number);

  // The contact id of an active entry, else -1.
  int32_t GetUserId(int number) override;
  // login := the entry's Login when the entry is active (true); otherwise login is left as it
  // is (false).
  bool GetUserName(int number, std::string& login) override;
  // The UlogId of an active entry, else -1.
  int32_t GetUserLogId(int number) override;
  // The RoleId of an active entry, else -1.
  int32_t GetUserRoleId(int number);
  // The number of the active entry whose registration wrote user_log row ulog_id (> 0), else -1.
  int FindActiveByUlogId(int32_t ulog_id);
  // The number of active entries.
  int GetCount() override;
  // Keep-alive: -1 for a number out of range, the state of an entry that is not active, 0 for
  // an active one after zeroing its idle count.
  int NotifyByUser(int number);

  // Ends a registration: state 1 (normal) or 2 (crashed), every session of the client logged
  // off (a statement running on one of them is cancelled first), the protocol line and the
  // rename to the finished name. False for a number out of range or a failure.
  bool DropUser(int number, bool crashed);
  // The one-second sweep: drops (crashed) the active clients idle for more than kIdleLimit
  // ticks outside a logged call; a client idle for more than kExecutingLimit ticks inside one
  // is dropped and ends the sweep at once (answer 1). Every other active client's idle count
  // goes up by one. Answers the number dropped.
  int DropDeadUsers() override;
  // The activity counter: up by one each timer tick, zeroed by a client's activity.
  void IncrementTicks() override;
  void ResetTicks();
  int32_t Ticks();

  // An audit row on session through the session manager (write_user_log_event with the
  // entry's UlogId and UserId). A negative number does nothing.
  void LogUser(int number, std::string_view action_name, int32_t document_id, db::Session* session,
               std::string_view object_name);
  // For each element of the one-dimensional variant array user_ids and each entry (any state)
  // of that contact id: MailCount += delta (never below 0), HasMail as the count says.
  void ModifyMailCnt(const Variant& user_ids, int32_t delta);

  // Document locks. LockCheckDoc answers true when the document is locked for this request:
  // by another active client (holder "<display> [<number>]"), by the caller in another list
  // (holder "[в другом окне]"), for a caller out of range ("UNKNOWN ANUM GIVEN, LOCK DENIED"),
  // or when the check itself fails. Free slots match no document.
  bool LockCheckDoc(int number, int32_t doc_id, std::string& holder, int32_t list_id);
  void LockDoc(int number, int32_t doc_id, int32_t list_id);
  // LockCheckDoc and, when it finds no lock, LockDoc, under one hold of the registry's lock, so
  // that of two clients asking for one document at once exactly one gets it: true once the
  // lock is recorded; false with holder (as LockCheckDoc gives it) when the document is locked
  // for this request, or when the step failed (logged as LockDoc's failure), nothing recorded.
  bool LockDocUnlessLocked(int number, int32_t doc_id, std::string& holder, int32_t list_id);
  void UnlockDoc(int number, int32_t doc_id, int32_t list_id);
  void setlockdoc(int number);

  // Throw std::out_of_range for a number out of range.
  std::string GetLogFileName(int number);
  void SetUlogId(int number, int32_t ulog_id);
  int32_t GetUlogId(int number);
  void SetRoleId(int number, int32_t role_id);
  // A copy of the entry; throws std::out_of_range.
  TUserInfo GetEntry(int number);
  // The number of entries ever registered.
  int EntryCount();

  // Protocol files. WriteLog appends a message (any state); a failure goes to the server log.
  void WriteLog(int number, std::string_view text, char mark = ' ');
  // Formats first; a format that does not fit its arguments is logged, nothing written.
  void WriteLineFmtLog(int number, std::string_view format,
                       std::initializer_list<text::FormatArg> args, char mark = ' ');
  // Start (start true: "Start " + text, executing) and end (start false: "Выполнено: " + text
  // and "Fin.Время выполнения(сек.):" + seconds since registration, idle count zeroed) of a
  // logged call, each line marked '?' and prefixed by sid ("05 ", "123 ", "0-1 "). False for
  // a negative number or a failure.
  bool SQLUser(int number, std::string_view text, int32_t sid, bool start);

  // Lists. UsrMgrGetList: "<login> {<address>} [<login time>]<suffix>" per active entry.
  // GetUserList: user number, UserId, Address, Login, Role, LoginTime, uptime, status, one row
  // per active entry. GetUserInfo: one row of Login, Role, Display, status, Address, LoginTime,
  // uptime and the whole protocol file (CR LF after each line) for any entry; what was filled
  // is answered when a step fails.
  void UsrMgrGetList(std::vector<std::string>& strings);

  // The folder of the protocol files' day folders, as given at construction.
  const std::filesystem::path& ProtocolRoot() const { return protocols_.Root(); }
  TAnyArray GetUserList();
  TAnyArray GetUserInfo(int number);

 private:
  struct PendingDrop {
    int number;
    bool crashed;
    int32_t ulog_id;
  };

  // REQUIRES: mutex_ held.
  TUserInfo& EntryLocked(int number);
  PendingDrop BeginDropLocked(int number, bool crashed);
  bool LockCheckDocLocked(int number, int32_t doc_id, std::string& holder, int32_t list_id);
  void LockDocLocked(int number, int32_t doc_id, int32_t list_id);
  // Appends to the entry's protocol file under the registry's lock (the document locks' lines);
  // other writers take the file and write after the lock is released.
  void WriteLogLocked(int number, std::string_view text, char mark);
  // The entry's protocol file (out_of_range for no entry), taken under the lock: its open
  // writer, or one made for the finished file.
  std::shared_ptr<ProtocolWriter> ProtocolOf(int number);
  std::shared_ptr<ProtocolWriter> ProtocolOfLocked(int number);
  // Appends messages to `file`; a failure goes to the server log with the messages.
  static void AppendProtocol(int number, ProtocolWriter& file,
                             std::initializer_list<std::pair<std::string_view, char>> messages);
  // Work of a drop after BeginDropLocked. REQUIRES: mutex_ not held.
  bool FinishDrop(const PendingDrop& drop);

  // What a registration keeps for the server's life (its entry's texts, its protocol writer):
  // made amid the login's passing blocks in the calling thread's heap, these would pin a page
  // of that heap each once the crowd that left had freed the rest.
  host::SharedPool entry_memory_;
  ProtocolFolder protocols_;
  TOSCM* const sessions_;
  const Clock clock_;

  std::mutex mutex_;
  // Chunks of entries rather than one block: the registry keeps every registration, and a
  // doubling vector held up to half its block as slack (2 MB after 10,000 logins).
  host::ChunkedVector<TUserInfo, 128> entries_;  // GUARDED_BY(mutex_)
  int active_count_ = 0;            // GUARDED_BY(mutex_)
  int32_t ticks_ = 0;               // GUARDED_BY(mutex_)
};

// The registry of this process (set by the program at start-up), nullptr when none.
TUsers* UsrMgr();
void SetUsrMgr(TUsers* users);

}  // namespace talvex::core
