#include "platform/db/session.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/call/call_scope.h"
#include "platform/db/block_cache.h"
#include "platform/db/connect.h"
#include "platform/db/error_map.h"
#include "platform/db/errors.h"
#include "platform/db/field_value.h"
#include "platform/db/held_cursor.h"
#include "platform/db/label_monitor.h"
#include "platform/db/libpq_buffers.h"
#include "platform/db/object_type.h"
#include "platform/db/own_backends.h"
#include "platform/db/row_set.h"
#include "platform/db/role_settings.h"
#include "platform/db/round_trip.h"
#include "platform/db/session_access.h"
#include "platform/db/session_settings.h"
#include "platform/db/sql_lexer.h"
#include "platform/db/sql_translate.h"
#include "platform/db/statement.h"
#include "platform/db/statement_cache.h"
#include "platform/db/transaction_locks.h"
#include "platform/text/utf.h"

namespace talvex::db {

using internal::HeldCursor;
using internal::Outcome;
using internal::Params;
using internal::ResultPtr;
using internal::StatementKind;
using internal::Translation;

namespace {

// Statements prepared at log-on that wrap every statement; the savepoint's name has a blank,
// which no savepoint name of a caller can have.
constexpr char kBegin[] = "talvex_begin";
constexpr char kGuard[] = "talvex_guard";
constexpr char kRelease[] = "talvex_release";
constexpr char kGuardName[] = "\"talvex statement\"";
constexpr int kMaxParameters = 65535;  // what the protocol carries

// Before every commit the layer runs, in the commit's own round trip: a LISTEN that the
// transaction's SQL made (a block's dynamic SQL, which the translation cannot see) never takes
// effect, and the transaction's own notifications are not sent back to it.
constexpr char kUnlisten[] = "UNLISTEN *";
constexpr char kCommit[] = "UNLISTEN *; COMMIT";

// What a client's text (client SQL, a stored text) may leave on the connection for the calls
// after it, set back at the end of the client's call in one simple query: a LISTEN; the working
// memory settings that PostgreSQL lets every role raise, as log-on set them (temp_buffers last,
// which PostgreSQL refuses to change once the session's temporary tables used it); and, since a
// simple query drops the unnamed statement and portal, the plan of the last statement run
// unprepared, with the constants the planner folded into it.
const std::string& CallEndResetText() {
  static const std::string text = std::string(kUnlisten) + "; " + internal::WorkingMemoryReset();
  return text;
}

// The backend id at the head of an exported snapshot's name ("<backend id>-<local transaction
// id>-<n>", in hex); 0 when the name is not so.
int SnapshotBackendId(std::string_view name) {
  unsigned id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id, 16);
  return error == std::errc() && end != name.data() && end < name.data() + name.size() && *end == '-' &&
                 id <= static_cast<unsigned>(std::numeric_limits<int>::max())
             ? static_cast<int>(id)
             : 0;
}

// The refusal of a savepoint name: the name is quoted no longer than a valid one can be, as it
// may come from a client and end up in a log line.
DbError InvalidSavepointName(const std::string& name) {
  const std::string_view shown = text::Utf8Prefix(name, 64);
  return DbError("Invalid savepoint name: '" + std::string(shown) +
                 (shown.size() < name.size() ? "...'" : "'"));
}

bool IsIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0])) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#') return false;
  }
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::int64_t RowsOf(const PGresult* result) {
  const char* text = PQcmdTuples(const_cast<PGresult*>(result));
  std::int64_t rows = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), rows);
  return rows;
}

// The error of a prepared statement whose result's columns are no longer those it was
// prepared with.
bool ResultTypeChanged(const PGresult* result) {
  const char* sqlstate = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  return sqlstate != nullptr && message != nullptr && std::string_view(sqlstate) == "0A000" &&
         std::string_view(message) == "cached plan must not change result type";
}

// ROLLBACK, ROLLBACK TO, ABORT: what drops the cursors declared since.
bool RollsBack(const std::string& sql) {
  for (const internal::Token& t : internal::Lex(sql)) {
    if (t.kind == internal::Token::kSpace || t.kind == internal::Token::kComment) continue;
    return t.IsWord("rollback") || t.IsWord("abort");
  }
  return false;
}

// Use marks (Session::LastUse): one sequence for the process, so that a mark names one use of
// one session; and a number per thread, to tell who used a session.
std::atomic<std::uint64_t> next_use{0};
std::atomic<std::uint64_t> next_thread{0};

std::uint64_t ThisThread() {
  thread_local const std::uint64_t id = ++next_thread;
  return id;
}

std::string FetchText(const HeldCursor& c, int page) {
  return "FETCH FORWARD " + std::to_string(page) + " FROM " + c.name;
}

bool OnServer(HeldCursor::State state) {
  return state == HeldCursor::State::kInTransaction || state == HeldCursor::State::kHeld;
}

// What a round trip's steps put into libpq's output buffer at most: their texts and values, and
// a few bytes a value and a command more.
std::size_t SendBytes(const std::vector<internal::Step>& steps) {
  std::size_t bytes = 0;
  for (const internal::Step& step : steps) {
    bytes += 2 * step.sql->size() + 256;  // sent once to prepare and once to run, at most
    for (int i = 0; i < step.params->size(); ++i) {
      bytes += 16 + static_cast<std::size_t>(std::max(step.params->lengths()[i], 0));
    }
  }
  return bytes;
}

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

struct Session::Impl {
  internal::LogonParams logon;      // the logon values
  internal::LogonParams connected;  // what the open connection was made with
  std::string name;
  // Why the last log-on failed, until one succeeds: a statement on the unconnected session
  // then names the database's reason instead of a bare "not logged on".
  std::string logon_failure;
  bool thread_safe = false;
  bool client_session = false;
  bool rollback_on_disconnect = false;

  std::mutex mutex;  // serialises calls in thread-safe mode
  PGconn* conn = nullptr;
  std::atomic<bool> logged_on{false};
  // The server ended the session (a FATAL message arrived between statements): it closes the
  // connection next.
  bool goodbye = false;
  std::atomic<int> sid{0};
  std::atomic<int> backend_id{0};
  std::string started;  // the connection's start, the database's clock_timestamp() as text
  std::string logon_key;  // what the log-on key statement answered

  std::mutex cancel_mutex;  // guards `cancel` between Break() and log-off, and `abandon`
  PGcancel* cancel = nullptr;
  // AbandonTransaction's reason for a call under way: its statement fails with it and the
  // transaction is rolled back; the next statement or commit does so when that one ended first.
  std::optional<OracleError> abandon;
  // A transaction another thread rolled back (AbandonTransaction on an idle session): the next
  // statement that may change data, or the next commit, fails with it. A rollback forgets it.
  std::optional<OracleError> rolled_back;
  // CancelStatement's reason for the statement under way: it fails with it, undoing only itself.
  std::optional<OracleError> cancelled;  // guarded by cancel_mutex
  std::atomic<bool> any_cancelled{false};  // whether it holds one, read without the lock
  // Why the backend was ended (EndBackend), owed to the session's next use; the connection is
  // closed meanwhile.
  std::optional<OracleError> ended;
  std::atomic<bool> ended_pending{false};
  // TransactionMark(): counts the round trips that began in no transaction or ended in none,
  // the transaction ends and the log-ons and log-offs.
  std::atomic<std::uint64_t> transactions{0};
  std::function<void(int backend)> end_stuck_backend;  // SetStuckBackendEnder's

  internal::StatementCache statements;
  internal::BlockCache blocks;
  internal::TypeCache types;
  std::unordered_map<Oid, DataType> type_categories;
  std::vector<internal::LabelChange> labels;  // announced by the running statement
  internal::PendingLabelWrite sent_labels;     // SendLabels' write, its answer not read yet
  // The labels this connection's writes have set, by field: a label already set is not
  // written again. Forgotten when a write fails.
  std::map<std::string, std::string, std::less<>> set_labels;
  internal::TransactionLocks transaction_locks;  // release-on-commit user locks held
  internal::OwnBackend backend;                  // among the process's (own_backends.h)
  // The call-end reset (CallEndResetText): owed once a user's text ran on the connection, or
  // once a rollback may have undone the last one (sent inside the transaction it ended); sent
  // without waiting when the user's call ends (CallEndReset); its answer read by the
  // connection's next use (ReadReset).
  bool reset_owed = false;
  bool reset_in_transaction = false;
  bool reset_sent = false;
  struct CallEndReset;
  std::shared_ptr<CallEndReset> call_end_reset;
  std::vector<HeldCursor*> cursors;           // paged queries' cursors open on the server
  // Our statement savepoint is open, is the innermost one, and nothing but queries ran since it
  // was set: it still marks the state before the next statement (see Run).
  bool guard_held = false;

  // Every call that may reach the connection takes the lock, and with it a new use mark.
  std::atomic<std::uint64_t> last_use{0};
  std::atomic<std::uint64_t> last_user{0};  // the thread of the latest use
  // The latest use by another thread than last_user's (or the latest log-on or log-off).
  std::atomic<std::uint64_t> handed_over{0};

  // The call-end reset as a task of the users' calls (call_scope.h), which may end after the
  // session has gone: it reaches the session only while the session lives.
  struct CallEndReset : call::CallEndTask {
    std::mutex mutex;
    Impl* impl = nullptr;
    void CallEnded() noexcept override {
      std::lock_guard<std::mutex> lock(mutex);
      if (impl != nullptr) impl->SendCallEndReset();
    }
  };
  Impl() : call_end_reset(std::make_shared<CallEndReset>()) { call_end_reset->impl = this; }
  ~Impl() {
    std::lock_guard<std::mutex> lock(call_end_reset->mutex);
    call_end_reset->impl = nullptr;
  }

  std::unique_lock<std::mutex> Lock() {
    std::unique_lock<std::mutex> lock =
        thread_safe ? std::unique_lock<std::mutex>(mutex) : std::unique_lock<std::mutex>(mutex, std::defer_lock);
    Use(false);
    return lock;
  }
  // `changes_hands`: a log-on or log-off, after which nothing known of the connection holds.
  void Use(bool changes_hands) {
    const std::uint64_t mark = ++next_use;
    const bool other_thread = last_user.exchange(ThisThread()) != ThisThread();
    if (changes_hands) {
      handed_over = mark;
    } else if (other_thread) {
      handed_over = last_use.load();
    }
    last_use = mark;
  }

  // The connection of a session with no transaction open, for the prepare-only path.
  PGconn* IdleConnection() {
    RequireLogon();
    CollectReset();
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) {
      throw DbError("Statements are described only on a session with no transaction open");
    }
    return conn;
  }

  void RequireLogon() {
    TellEnded();
    if (conn == nullptr) {
      throw DbError((name.empty() ? std::string("The session is not logged on")
                                  : "Session " + name + " is not logged on") +
                    (logon_failure.empty() ? "" : ": " + logon_failure));
    }
    if (PQstatus(conn) != CONNECTION_OK) throw internal::NotConnectedError();
  }

  static void OnNotice(void* arg, const PGresult* notice) {
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity != nullptr &&
        (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC")) {
      static_cast<Impl*>(arg)->goodbye = true;
      return;
    }
    const char* sqlstate = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
    const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    if (sqlstate == nullptr || message == nullptr) return;
    if (std::string_view(sqlstate) == internal::kTransactionLockSqlState) {
      const char* keys = PQresultErrorField(notice, PG_DIAG_MESSAGE_DETAIL);
      static_cast<Impl*>(arg)->transaction_locks.Note(message, keys ? keys : "");
      return;
    }
    if (std::string_view(sqlstate) != internal::kLabelSqlState) return;
    const std::string_view text(message);
    const std::string_view prefix(internal::kLabelMessagePrefix);
    if (text.substr(0, prefix.size()) != prefix) return;
    // One change a label, the last: a statement may announce as many as its SQL raises.
    const std::string_view field = text.substr(prefix.size());
    if (field != "module" && field != "action" && field != "client_info") return;
    const char* detail = PQresultErrorField(notice, PG_DIAG_MESSAGE_DETAIL);
    std::vector<internal::LabelChange>& labels = static_cast<Impl*>(arg)->labels;
    std::erase_if(labels, [&](const internal::LabelChange& change) { return change.field == field; });
    labels.push_back({std::string(field), detail ? detail : ""});
  }

  // Hands the labels announced by the last statement to the monitor connection.
  void FlushLabels() {
    if (labels.empty()) return;
    std::vector<internal::LabelChange> changes;
    changes.swap(labels);
    CollectSentLabels();
    NoteLabels(changes);
    WriteLabelsOrForget(changes);
  }

  // Reads the answer of a write sent earlier: before any later write, so that the writes of a
  // session land in their order.
  void CollectSentLabels() {
    internal::PendingLabelWrite sent = std::move(sent_labels);
    try {
      sent.Collect();
    } catch (...) {
      set_labels.clear();
      throw;
    }
  }

  void WriteLabelsOrForget(const std::vector<internal::LabelChange>& changes) {
    try {
      internal::WriteLabels(connected, sid, started, changes);
    } catch (...) {
      set_labels.clear();
      throw;
    }
  }

  // The labels of `fields` that differ from those set (fields named once each), noted as set.
  std::vector<internal::LabelChange> NewLabels(
      const std::vector<std::pair<std::string, std::string>>& fields) {
    RequireLogon();
    std::vector<internal::LabelChange> changes;
    for (const auto& [field, value] : fields) {
      const auto set = set_labels.find(field);
      if (set == set_labels.end() || set->second != value) changes.push_back({field, value});
    }
    NoteLabels(changes);
    return changes;
  }
  void NoteLabels(const std::vector<internal::LabelChange>& changes) {
    for (const internal::LabelChange& change : changes) set_labels[change.field] = change.value;
  }

  // A plain round trip outside the statement machinery (transaction ends, cursors closed),
  // read as every round trip is (round_trip.h) but without a client's bounds: the layer's own
  // steps. The first failure of its statements is thrown.
  void Exec(const char* sql) {
    CollectReset();
    internal::RoundTrip trip(conn, [this] { CancelRunning(); }, nullptr, false);
    if (!PQsendQuery(conn, sql) || !trip.Flush()) throw internal::StatementError(nullptr, conn);
    std::optional<OracleError> error;
    for (ResultPtr r = trip.Next(MaxResultBytes()); r != nullptr; r = trip.Next(MaxResultBytes())) {
      if (!Succeeded(r.get()) && !error) error = internal::StatementError(r.get(), conn);
    }
    if (trip.refused()) throw *trip.refused();
    if (error) throw *error;
  }

  // A user's text runs on the connection: the call-end reset is owed, and sent at the end of
  // the thread's call when that is a user's.
  void OweReset() {
    reset_owed = true;
    call::AtCallEnd(call_end_reset);
  }

  // The end of a user's call that owes the reset: sent now, unless another thread uses the
  // session (whose user's call, if it is one, sends it at its own end: Run notes it) or a
  // transaction is failed (the rollback the layer sends first comes with the next statement).
  void SendCallEndReset() noexcept {
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    if (thread_safe && !lock.try_lock()) return;
    if (!reset_owed || reset_sent || conn == nullptr || PQstatus(conn) != CONNECTION_OK) return;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status != PQTRANS_IDLE && status != PQTRANS_INTRANS) return;
    // A held statement savepoint would be set before the reset, and going back to it (a
    // failing query, a client's query undone) would undo the reset.
    const std::string sql =
        guard_held ? std::string("RELEASE SAVEPOINT ") + kGuardName + "; " + CallEndResetText() : CallEndResetText();
    // Sent whole (libpq flushes a blocking connection's query), never waited for.
    if (!PQsendQuery(conn, sql.c_str())) return;
    guard_held = false;
    reset_owed = false;
    reset_sent = true;
    reset_in_transaction = status == PQTRANS_INTRANS;
  }

  // Before the connection is used for anything else: the call-end reset's answer read, and a
  // reason the backend was ended for told.
  void CollectReset() {
    ReadReset();
    TellEnded();
  }

  // Reads the answer of the call-end reset sent earlier. A reset that failed (temp_buffers
  // raised and used by temporary tables, which PostgreSQL cannot shrink) costs the session its
  // backend (EndBackend): whatever transaction it held goes with it.
  void ReadReset() {
    if (!reset_sent) return;
    reset_sent = false;
    std::optional<OracleError> failure;
    for (ResultPtr r(PQgetResult(conn)); r != nullptr; r.reset(PQgetResult(conn))) {
      internal::DropNotifications(conn);
      if (Succeeded(r.get()) || failure) continue;
      const char* message = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
      failure = message != nullptr && std::string_view(message).find("temp_buffers") != std::string_view::npos
                    ? TempBuffersKept(message)
                    : internal::StatementError(r.get(), conn);
    }
    internal::DropNotifications(conn);
    if (!failure && PQstatus(conn) != CONNECTION_OK) failure = internal::StatementError(nullptr, conn);
    if (failure) EndBackend(*failure);
  }

  // The backend goes for `why`: the connection is closed (the backend, idle, ends, and what it
  // held with it), and the session's next use hears why, once (TellEnded). Until then it counts
  // as connected, with no lost connection, so that no check replaces it before that.
  void EndBackend(const OracleError& why) {
    Close(why);
    ended = why;
    ended_pending = true;
    logged_on = true;
  }

  // The use that hears why the backend was ended: it fails with the reason, after which the
  // session is not connected.
  void TellEnded() {
    if (!ended) return;
    OracleError why = std::move(*ended);
    ForgetEnded();
    throw why;
  }

  static OracleError TempBuffersKept(std::string_view message) {
    return OracleError(28, "ORA-00028: your session has been killed: its SQL raised temp_buffers and used temporary "
                           "tables, whose buffers stay until the session ends and cannot be set back (" +
                               std::string(message) +
                               "); its backend was ended, with its temporary tables and uncommitted work, and the "
                               "next call gets a new session");
  }

  void LogOn() {
    LogOff();
    try {
      Connect();
      logon_failure.clear();
    } catch (const OracleError& e) {
      logon_failure = e.what();
      throw;
    }
  }

  // Connects anew while the role stores settings of its own (role_settings.h): they are
  // cleared on the connection that found them, which then goes.
  void Connect() {
    for (int attempt = 0; attempt < internal::kRoleSettingsAttempts; ++attempt) {
      if (ConnectOnce()) return;
    }
    throw internal::RoleSettingsKeptError(logon.user);
  }

  // False when the role stored settings (cleared now, the connection closed).
  bool ConnectOnce() {
    PGconn* c = internal::Connect(logon, "talvex");
    if (!internal::LayoutMatches(c)) {
      PQfinish(c);
      throw OracleError(0, "The libpq library (" + std::to_string(PQlibVersion()) +
                               ") does not lay its connections out as this build of the server reads them: "
                               "build the server against it");
    }
    PQsetNoticeReceiver(c, &Impl::OnNotice, this);
    internal::BeforeRoleSettingsCheck();
    // The wrappers of every statement prepared once (the session's settings came with the
    // connection: session_settings.h).
    // The session's start as the database tells it: with the process id, the key of its
    // labels (a later process of the same id starts later). The role's stored settings in the
    // same statement.
    // And the backend's id, which no view maps to its process id: the name of a snapshot it
    // exports ("<backend id>-<local transaction id>-<n>", in hex; the file goes with the
    // statement's transaction) tells it. pg_locks, the one view that shows it, copies the whole
    // shared lock table with every partition of it held: 3-4 ms at the run cluster's size, at
    // every log-on, on the road of every login under load.
    static const std::string first_select =
        std::string("SELECT clock_timestamp(), stored.*, pg_catalog.pg_export_snapshot() FROM (") +
        internal::kRoleSettingsQuery + ") stored";
    const std::string& key_statement = internal::LogOnKeyStatement();
    bool ok = PQenterPipelineMode(c) && PQsendPrepare(c, kBegin, "BEGIN", 0, nullptr) &&
              PQsendPrepare(c, kGuard, (std::string("SAVEPOINT ") + kGuardName).c_str(), 0, nullptr) &&
              PQsendPrepare(c, kRelease, (std::string("RELEASE SAVEPOINT ") + kGuardName).c_str(), 0, nullptr) &&
              PQsendQueryParams(c, first_select.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) &&
              (key_statement.empty() ||
               PQsendQueryParams(c, key_statement.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) &&
              PQpipelineSync(c);
    std::optional<OracleError> error;
    std::string logon_time;
    std::string key;
    int own_id = 0;
    std::optional<std::pair<std::string, std::string>> stored;  // resets, what they clear
    const int steps = key_statement.empty() ? 4 : 5;
    for (int i = 0; ok && i < steps; ++i) {
      ResultPtr result(PQgetResult(c));
      if (!Succeeded(result.get()) && !error) error = internal::StatementError(result.get(), c);
      const bool one_value = result != nullptr && PQntuples(result.get()) == 1;
      if (i == 3 && one_value) logon_time = PQgetvalue(result.get(), 0, 0);
      if (i == 3 && one_value) own_id = SnapshotBackendId(PQgetvalue(result.get(), 0, 3));
      if (i == 3 && one_value && !PQgetisnull(result.get(), 0, 1)) {
        stored.emplace(PQgetvalue(result.get(), 0, 1), PQgetvalue(result.get(), 0, 2));
      }
      if (i == 4 && one_value) key = PQgetvalue(result.get(), 0, 0);
      ResultPtr end(PQgetResult(c));
      if (result == nullptr || end != nullptr) ok = false;
    }
    ResultPtr sync(ok ? PQgetResult(c) : nullptr);
    ok = ok && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC && PQexitPipelineMode(c);
    if (!ok || error) {
      OracleError e = error ? *error : internal::StatementError(nullptr, c);
      PQfinish(c);
      throw e;
    }
    if (stored) {
      try {
        internal::ClearRoleSettings(c, logon.user, stored->first, stored->second);
      } catch (...) {
        PQfinish(c);
        throw;
      }
      PQfinish(c);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(cancel_mutex);
      cancel = PQgetCancel(c);
    }
    conn = c;
    guard_held = false;
    goodbye = false;
    connected = logon;
    sid = PQbackendPID(c);
    backend_id = own_id;
    backend.Note(c, client_session);
    started = logon_time;
    logon_key = std::move(key);
    logged_on = true;
    ++transactions;
    Use(true);
    return true;
  }

  void LogOff() {
    ReadReset();
    ForgetEnded();
    if (conn == nullptr) return;
    std::optional<OracleError> error;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) {
      try {
        // Closing the cursors first spares the commit storing their rows for nobody.
        Exec(rollback_on_disconnect || status == PQTRANS_INERROR ? "ROLLBACK"
             : cursors.empty()                                   ? kCommit
                                                                 : "CLOSE ALL; UNLISTEN *; COMMIT");
      } catch (const OracleError& e) {
        error = e;
      }
    }
    Close(OracleError(1012, "ORA-01012: not logged on"));
    if (error) throw *error;
  }

  // The connection closed with nothing sent, and all of it forgotten; its paged queries'
  // cursors fail with `lost`.
  void Close(const OracleError& lost) {
    {
      std::lock_guard<std::mutex> lock(cancel_mutex);
      PQfreeCancel(cancel);
      cancel = nullptr;
      cancelled.reset();
      any_cancelled = false;
    }
    PQfinish(conn);
    backend.Forget();
    conn = nullptr;
    guard_held = false;
    logged_on = false;
    sid = 0;
    backend_id = 0;
    logon_key.clear();
    ++transactions;
    Use(true);
    statements.Clear();
    blocks.Clear();
    types.Clear();
    type_categories.clear();
    labels.clear();
    sent_labels = internal::PendingLabelWrite();  // the answer of a session that went: unheard
    set_labels.clear();
    transaction_locks.Clear();
    TakeAbandon();
    rolled_back.reset();
    reset_owed = reset_in_transaction = reset_sent = false;  // a new backend starts as log-on sets it
    for (HeldCursor* c : cursors) Lose(*c, lost);
    cursors.clear();
  }

  void ForgetEnded() {
    if (!ended_pending) return;
    ended.reset();
    ended_pending = false;
    logged_on = false;
  }

  bool ConnectionLost() {
    if (conn == nullptr) return false;
    // Between statements the socket holds nothing but what the server sent unasked: reading
    // it (libpq's socket never blocks) and parsing it (PQisBusy) takes in a goodbye, which the
    // notice receiver notes, or the close.
    if (PQstatus(conn) == CONNECTION_OK && !goodbye && PQconsumeInput(conn)) PQisBusy(conn);
    internal::DropNotifications(conn);
    return goodbye || PQstatus(conn) != CONNECTION_OK;
  }

  void EndTransaction(bool commit) {
    RequireLogon();
    CollectReset();
    ++transactions;
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) return ReleaseTransactionLocks();
    guard_held = false;
    if (!commit) RescueCursors();
    // A rollback undoes a call-end reset sent inside the transaction, and a failed commit rolls
    // back.
    const bool reset_inside = std::exchange(reset_in_transaction, false);
    if (reset_inside && !commit) OweReset();
    try {
      Exec(!commit ? "ROLLBACK" : PQtransactionStatus(conn) == PQTRANS_INTRANS ? kCommit : "COMMIT");
    } catch (const OracleError&) {
      if (reset_inside && commit) OweReset();
      if (commit) CursorsCommitted(false);
      try {
        ReleaseTransactionLocks();  // a failed commit rolled back
      } catch (const OracleError&) {
        // The commit's error is the one to report; a lost connection took the locks anyway.
      }
      throw;
    }
    if (commit) CursorsCommitted(true);
    ReleaseTransactionLocks();
  }

  // The release-on-commit user locks end with the transaction (transaction_locks.h).
  void ReleaseTransactionLocks() {
    if (transaction_locks.empty()) return;
    Exec(transaction_locks.TakeReleaseStatement().c_str());
  }

  std::optional<OracleError> TakeAbandon() {
    std::lock_guard<std::mutex> lock(cancel_mutex);
    std::optional<OracleError> why = std::move(abandon);
    abandon.reset();
    return why;
  }
  std::optional<OracleError> TakeCancelled() {
    if (!any_cancelled) return std::nullopt;  // a statement's way pays no lock for it
    std::lock_guard<std::mutex> lock(cancel_mutex);
    any_cancelled = false;
    std::optional<OracleError> why = std::move(cancelled);
    cancelled.reset();
    return why;
  }

  // AbandonTransaction's rollback, on the thread that holds the session: the transaction
  // (with its release-on-commit locks) goes, and `why` waits for the next statement that may
  // change data or the next commit.
  void RollBackAbandoned(OracleError why) {
    rolled_back.reset();
    if (conn != nullptr && PQstatus(conn) == CONNECTION_OK) EndTransaction(false);
    rolled_back = std::move(why);
  }

  // Before a statement or a commit: an abandoned call's transaction goes now, and what the
  // session owes its user is thrown unless `kind` only reads.
  void SettleAbandoned(StatementKind kind) {
    // A call that ended the abandoned transaction itself (its commit) leaves nothing to end.
    if (std::optional<OracleError> why = TakeAbandon(); why && PQtransactionStatus(conn) != PQTRANS_IDLE) {
      RollBackAbandoned(std::move(*why));
    }
    if (rolled_back && kind != StatementKind::kQuery && kind != StatementKind::kClientQuery) {
      OracleError why = std::move(*rolled_back);
      rolled_back.reset();
      throw why;
    }
  }

  // Paged queries' cursors (held_cursor.h).
  static void Lose(HeldCursor& c, OracleError why) {
    c.rescued = {};
    c.lost = std::move(why);
    c.state = HeldCursor::State::kLost;
  }

  Outcome OpenCursor(HeldCursor& c, const std::string& sql, const Params& params, int page) {
    const Params none;
    const std::string close = "CLOSE " + c.name;
    const std::string declare = "DECLARE " + c.name + " NO SCROLL CURSOR WITH HOLD FOR " + sql;
    const std::string fetch = FetchText(c, page);
    std::vector<internal::Step> steps;
    if (OnServer(c.state)) steps.push_back({&close, &none});  // the same name again
    ForgetCursor(c);
    steps.push_back({&declare, &params});
    steps.push_back({&fetch, &none});
    // Declared inside the session's transaction (opened when none is): a cursor committed
    // at once would have the server compute and store every row before the first page.
    Outcome first = std::move(Run(StatementKind::kStatement, steps).back());
    c.state = HeldCursor::State::kInTransaction;
    cursors.push_back(&c);
    return first;
  }

  Outcome FetchCursor(HeldCursor& c, int page) {
    switch (c.state) {
      case HeldCursor::State::kRescued: {
        Outcome rest = std::move(c.rescued);
        c.rescued = {};
        c.state = HeldCursor::State::kClosed;
        return rest;
      }
      case HeldCursor::State::kLost: throw *c.lost;
      case HeldCursor::State::kClosed: return {};
      default: break;
    }
    const std::string fetch = FetchText(c, page);
    return RunSql(fetch, StatementKind::kQuery);
  }

  void CloseCursor(HeldCursor& c) {
    const bool on_server = OnServer(c.state);
    ForgetCursor(c);
    if (on_server && conn != nullptr && PQstatus(conn) == CONNECTION_OK) {
      RunSql("CLOSE " + c.name, StatementKind::kQuery);
    }
  }

  void ForgetCursor(HeldCursor& c) {
    std::erase(cursors, &c);
    c.rescued = {};
    c.lost.reset();
    c.state = HeldCursor::State::kClosed;
  }

  // A rollback (or a rollback to a savepoint) is coming and would drop the cursors declared in
  // this transaction: their remaining rows are read first, and the cursors closed.
  void RescueCursors() {
    const Params none;
    for (HeldCursor* c : cursors) {
      if (c->state != HeldCursor::State::kInTransaction) continue;
      const std::string fetch = "FETCH ALL FROM " + c->name;
      const std::string close = "CLOSE " + c->name;
      try {
        const std::vector<internal::Step> steps{{&fetch, &none, false}, {&close, &none, false}};
        c->rescued = std::move(Run(StatementKind::kStatement, steps).front());
        c->state = HeldCursor::State::kRescued;
      } catch (const OracleError& e) {
        Lose(*c, e);
      }
    }
    std::erase_if(cursors, [](const HeldCursor* c) { return !OnServer(c->state); });
  }

  // The transaction ended with a commit: its cursors are held now, or, when the commit failed,
  // gone with the transaction.
  void CursorsCommitted(bool ok) {
    for (HeldCursor* c : cursors) {
      if (c->state != HeldCursor::State::kInTransaction) continue;
      if (ok) {
        c->state = HeldCursor::State::kHeld;
        continue;
      }
      Lose(*c, OracleError(1002, "ORA-01002: fetch out of sequence (the commit failed)"));
      try {
        Exec(("CLOSE " + c->name).c_str());  // in case the server kept it after all
      } catch (const OracleError&) {
        // Gone, as expected.
      }
    }
    std::erase_if(cursors, [](const HeldCursor* c) { return !OnServer(c->state); });
  }

  DataType FieldType(Oid oid, int typmod) {
    if (auto builtin = internal::BuiltinFieldType(oid, typmod)) return *builtin;
    auto it = type_categories.find(oid);
    if (it != type_categories.end()) return it->second;
    const std::string oid_text = std::to_string(oid);
    const char* values[] = {oid_text.c_str()};
    ResultPtr result(PQexecParams(conn, "select typcategory from pg_type where oid = $1::oid", 1, nullptr, values,
                                  nullptr, nullptr, 0));
    internal::DropNotifications(conn);
    const char category = PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1
                              ? PQgetvalue(result.get(), 0, 0)[0]
                              : 'S';
    return type_categories[oid] = internal::CategoryFieldType(category);
  }

  Outcome Describe(ResultPtr result, std::shared_ptr<const internal::RowSet> rows) {
    Outcome outcome;
    outcome.rows_processed = RowsOf(result.get());
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
      const int count = PQnfields(result.get());
      outcome.fields.reserve(count);
      for (int i = 0; i < count; ++i) {
        outcome.fields.push_back({internal::UpperAscii(PQfname(result.get(), i)),
                                  FieldType(PQftype(result.get(), i), PQfmod(result.get(), i)),
                                  {PQftable(result.get(), i), PQftablecol(result.get(), i)},
                                  PQfsize(result.get(), i), PQftype(result.get(), i)});
      }
      outcome.rows = std::move(rows);
    }
    return outcome;
  }

  // One round trip: [BEGIN | SAVEPOINT] { [DEALLOCATE] [PREPARE] step } [RELEASE], pipelined.
  //  - BEGIN when no transaction is open: the session never autocommits. A read-only query
  //    needs none: it changes nothing a rollback would have to undo, so it runs on its own.
  //  - Inside a transaction the savepoint makes a failing statement undo only itself; the
  //    first statement of a transaction needs none, since rolling back the transaction that
  //    it opened undoes only it.
  //  - A query changes nothing, so the savepoint set before it still marks the state before
  //    the next statement: a query keeps ours (no RELEASE), and the statements after it send
  //    no new one while it is held. Going back to it after a failing query keeps it, too.
  //    Most statements inside a transaction are queries: this spares them two commands each.
  //    A held one is released before a savepoint of the caller's or a transaction setting,
  //    which would otherwise leave it below theirs, one subtransaction deeper each time.
  //  - ROLLBACK TO / RELEASE of a caller's savepoint destroy ours when they succeed, so ours
  //    gets no RELEASE; SAVEPOINT must not be wrapped (releasing ours would destroy it), nor
  //    SET TRANSACTION (the end of a savepoint takes a transaction's settings back).
  //  - A failing SET TRANSACTION would abort the whole open transaction, so there it is first
  //    tried inside our savepoint, which is then rolled back (taking the setting back), and
  //    only then given for real.
  //  - A client's query runs read-only and leaves nothing behind: in a transaction of its own
  //    (BEGIN READ ONLY ... ROLLBACK) when none is open, else inside our savepoint with
  //    transaction_read_only set, rolled back to the savepoint after the rows came.
  //  - A prepared statement whose result changed shape (a table's columns changed) fails with
  //    "cached plan must not change result type"; the round trip is undone, the statement
  //    deallocated and the round trip sent once more, the statement unprepared.
  std::vector<Outcome> Run(StatementKind kind, const std::vector<internal::Step>& steps, bool may_retry = true) {
    RequireLogon();
    // libpq refuses more only after the round trip has begun, which would leave it half sent.
    for (const internal::Step& step : steps) {
      if (step.params->size() > kMaxParameters) {
        throw DbError("Too many bind variables: " + std::to_string(step.params->size()) + " (at most " +
                      std::to_string(kMaxParameters) + ")");
      }
    }
    CollectReset();
    if (reset_owed) call::AtCallEnd(call_end_reset);
    if (PQtransactionStatus(conn) == PQTRANS_INERROR) Exec("ROLLBACK");  // cannot happen; never get stuck
    SettleAbandoned(kind);
    // A round trip that may open or close the transaction moves the transaction mark before
    // it is sent and after it ends.
    struct TransactionEdges {
      Impl& impl;
      explicit TransactionEdges(Impl& i) : impl(i) {
        if (PQtransactionStatus(impl.conn) == PQTRANS_IDLE) ++impl.transactions;
      }
      ~TransactionEdges() {
        if (impl.conn == nullptr || PQtransactionStatus(impl.conn) == PQTRANS_IDLE) ++impl.transactions;
      }
    } edges(*this);
    if (PQtransactionStatus(conn) == PQTRANS_IDLE) guard_held = false;
    const bool ends = kind == StatementKind::kTransactionEnd;
    const bool rollback =
        (ends || kind == StatementKind::kSavepointRelease) && !cursors.empty() && RollsBack(*steps.front().sql);
    if (rollback) RescueCursors();
    const bool commit = ends && !rollback && !cursors.empty() && PQtransactionStatus(conn) != PQTRANS_IDLE;
    const bool idle = PQtransactionStatus(conn) == PQTRANS_IDLE;
    const bool unlisten = ends && !idle && !RollsBack(*steps.front().sql);
    // A rollback (to a savepoint too) may undo a call-end reset sent inside the transaction.
    if ((ends || kind == StatementKind::kSavepointRelease) && reset_in_transaction) OweReset();
    if (ends) reset_in_transaction = false;
    const bool client = kind == StatementKind::kClientQuery;
    const bool begin = idle && !ends && kind != StatementKind::kQuery && !client;
    const bool guard =
        !idle && !ends && kind != StatementKind::kSavepoint && kind != StatementKind::kTransactionSetting;
    const bool keep = guard && kind == StatementKind::kQuery;  // the savepoint outlives the query
    const bool release = guard && !keep && kind != StatementKind::kSavepointRelease;
    const bool probe = !idle && kind == StatementKind::kTransactionSetting;
    const bool held = guard_held;
    const bool drop_held = held && !ends && !guard;  // a savepoint of theirs or a setting comes

    // Results come back one per command, in order; remember where the interesting ones are.
    struct Sent {
      std::string key;
      std::string name;  // prepared in this round trip under this name, when not empty
      int prepare_at = -1;
      int statement_at = -1;
      bool ran_prepared = false;  // ran a statement prepared in an earlier round trip
    };
    std::vector<Sent> sent_steps(steps.size());
    int commands = 0;
    std::function<void()> end_backend;
    if (end_stuck_backend) end_backend = [this] { end_stuck_backend(sid); };
    internal::RoundTrip trip(conn, [this] { CancelRunning(); }, std::move(end_backend), client_session);
    trip.ReserveSend(SendBytes(steps));
    bool sent = PQenterPipelineMode(conn);
    auto send_prepared = [&](const char* name) {
      sent = sent && PQsendQueryPrepared(conn, name, 0, nullptr, nullptr, nullptr, 0);
      ++commands;
    };
    auto send_text = [&](const std::string& sql) {
      sent = sent && PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
      ++commands;
    };
    const std::string back_to_guard = std::string("ROLLBACK TO SAVEPOINT ") + kGuardName;
    if (begin) send_prepared(kBegin);
    if (drop_held) send_prepared(kRelease);
    if ((guard && !held) || probe) send_prepared(kGuard);
    if (probe) {
      for (const internal::Step& step : steps) {
        sent = sent && PQsendQueryParams(conn, step.sql->c_str(), step.params->size(), step.params->types(),
                                         step.params->values(), step.params->lengths(), step.params->formats(), 0);
        ++commands;
      }
      send_text(back_to_guard);
      send_prepared(kRelease);
    }
    const int probed = commands;  // a failure before this point leaves our savepoint to go back to
    if (client) send_text(idle ? "BEGIN READ ONLY" : "SET LOCAL transaction_read_only = on");
    if (unlisten) send_text(kUnlisten);
    for (size_t i = 0; i < steps.size(); ++i) {
      const std::string& sql = *steps[i].sql;
      const Params& params = *steps[i].params;
      internal::StatementCache::Plan plan;
      if (steps[i].reusable) {
        sent_steps[i].key = sql + '\x01' + params.TypeSignature();
        plan = statements.Use(sent_steps[i].key);
      }
      if (!plan.deallocate.empty()) {
        sent = sent && PQsendQueryParams(conn, ("DEALLOCATE " + plan.deallocate).c_str(), 0, nullptr, nullptr, nullptr,
                                         nullptr, 0);
        ++commands;
      }
      if (plan.prepare) {
        sent = sent && PQsendPrepare(conn, plan.name.c_str(), sql.c_str(), params.size(), params.types());
        sent_steps[i].name = plan.name;
        sent_steps[i].prepare_at = commands++;
      }
      if (plan.name.empty()) {
        sent = sent && PQsendQueryParams(conn, sql.c_str(), params.size(), params.types(), params.values(),
                                         params.lengths(), params.formats(), 0);
      } else {
        sent = sent && PQsendQueryPrepared(conn, plan.name.c_str(), params.size(), params.values(), params.lengths(),
                                           params.formats(), 0);
        sent_steps[i].ran_prepared = !plan.prepare;
      }
      sent_steps[i].statement_at = commands++;
    }
    if (client) send_text(idle ? std::string("ROLLBACK") : back_to_guard);
    if (release) send_prepared(kRelease);
    sent = sent && PQpipelineSync(conn) && trip.Flush();
    if (!sent) throw internal::StatementError(nullptr, conn);

    Collected got = Collect(commands, trip);
    std::vector<ResultPtr>& results = got.results;
    // Whatever happens next: only a query leaves ours open, and only while nothing else ran.
    guard_held = keep;
    const PGresult* failed = nullptr;
    int failed_at = 0;
    for (; failed_at < static_cast<int>(results.size()); ++failed_at) {
      const ResultPtr& r = results[failed_at];
      if (r == nullptr || PQresultStatus(r.get()) == PGRES_FATAL_ERROR) {
        failed = r.get();
        break;
      }
    }
    for (const Sent& s : sent_steps) {
      if (s.prepare_at >= 0 && results.size() > static_cast<size_t>(s.prepare_at) && results[s.prepare_at] != nullptr &&
          PQresultStatus(results[s.prepare_at].get()) == PGRES_COMMAND_OK) {
        statements.Prepared(s.key, s.name);
      }
    }
    const std::optional<OracleError>& refused = trip.refused();
    if (refused || failed != nullptr || results.size() != static_cast<size_t>(commands)) {
      OracleError error = refused ? *refused : internal::StatementError(failed, conn);
      const std::string* stale = nullptr;
      for (const Sent& s : sent_steps) {
        if (!refused && s.ran_prepared && s.statement_at == failed_at && ResultTypeChanged(failed)) stale = &s.key;
      }
      if (PQstatus(conn) == CONNECTION_OK) {
        if (refused && failed == nullptr && begin && PQtransactionStatus(conn) == PQTRANS_INTRANS) {
          // The refused statement ended before the cancel reached it (a change sends its rows
          // only once it is done); it opened the transaction, whose end undoes only it.
          Exec("ROLLBACK");
        }
        Recover(guard || (probe && failed_at < probed), keep);
        FlushLabels();
        if (std::optional<OracleError> why = TakeAbandon()) {
          // Cancelled for what the transaction holds: all of it goes, and the statement says why.
          if (commit) CursorsCommitted(false);
          RollBackAbandoned(*why);
          rolled_back.reset();
          throw *why;
        }
        if (std::optional<OracleError> why = TakeCancelled()) throw *why;
        if (stale != nullptr && may_retry) {
          const std::string name = statements.Forget(*stale);
          if (!name.empty()) Exec(("DEALLOCATE " + name).c_str());
          return Run(kind, steps, false);
        }
      } else if (std::optional<OracleError> why = TakeAbandon()) {
        // Its backend was ended for what the transaction held: the statement says why.
        if (commit) CursorsCommitted(false);
        throw *why;
      } else if (std::optional<OracleError> why = TakeCancelled()) {
        if (commit) CursorsCommitted(false);
        throw *why;
      }
      if (commit) CursorsCommitted(false);
      throw error;
    }
    TakeCancelled();  // the statement ended before the cancel reached it
    if (commit) CursorsCommitted(true);
    FlushLabels();
    std::vector<Outcome> outcomes;
    outcomes.reserve(steps.size());
    for (const Sent& s : sent_steps) {
      outcomes.push_back(Describe(std::move(results[s.statement_at]), std::move(got.rows[s.statement_at])));
    }
    return outcomes;
  }

  // What a round trip's commands answered: each command's last result (its rows' shape, its
  // count or its error) and the rows of those that returned rows.
  struct Collected {
    std::vector<ResultPtr> results;
    std::vector<std::shared_ptr<const internal::RowSet>> rows;
  };

  // Reads `commands` results and the sync; stops early when the connection broke (the results
  // then number fewer, the last one possibly null). Rows are taken as they come (single-row
  // mode) within the bounds that `trip` keeps: a result never sits whole in libpq's memory, and
  // one that passes its bound is refused at once; the rest of the round trip is then read and
  // dropped.
  Collected Collect(int commands, internal::RoundTrip& trip) {
    Collected got;
    for (int i = 0; i < commands; ++i) {
      PQsetSingleRowMode(conn);
      ResultPtr last;
      std::shared_ptr<internal::RowSet> rows;
      auto room = [&] { return rows != nullptr ? rows->room() : MaxResultBytes(); };
      // Each command's results end with a null.
      for (ResultPtr r = trip.Next(room()); r != nullptr; r = trip.Next(room())) {
        if (PQresultStatus(r.get()) != PGRES_SINGLE_TUPLE) {
          last = std::move(r);
        } else if (!trip.refused()) {
          TakeRow(std::move(r), rows, got, trip);
        }
      }
      if (last == nullptr) break;
      if (PQresultStatus(last.get()) == PGRES_TUPLES_OK && !trip.refused() && rows == nullptr) {
        rows = std::make_shared<internal::RowSet>(PQnfields(last.get()));
      }
      got.results.push_back(std::move(last));
      got.rows.push_back(trip.refused() ? nullptr : std::move(rows));
      if (PQstatus(conn) != CONNECTION_OK) return got;
    }
    if (PQstatus(conn) != CONNECTION_OK || got.results.size() != static_cast<size_t>(commands)) {
      got.results.push_back(nullptr);
      return got;
    }
    ResultPtr sync(trip.Next(0));
    PQexitPipelineMode(conn);
    return got;
  }

  static void TakeRow(ResultPtr row, std::shared_ptr<internal::RowSet>& rows, Collected& got,
                      internal::RoundTrip& trip) {
    try {
      if (rows == nullptr) rows = std::make_shared<internal::RowSet>(PQnfields(row.get()));
      rows->Append(std::move(row));
    } catch (const OracleError& e) {
      rows.reset();
      for (auto& taken : got.rows) taken.reset();  // the call fails: nothing of it is kept
      trip.Refuse(e);
    }
  }

  // Asks the server to stop the statement this session's round trip runs now; the round trip
  // then fails (or, when the statement ended meanwhile, goes on: a cancel that reaches an idle
  // backend does nothing).
  void CancelRunning() {
    std::lock_guard<std::mutex> lock(cancel_mutex);
    if (cancel == nullptr) return;
    char error[256];
    PQcancel(cancel, error, sizeof error);
  }

  // After a failed round trip: back to our savepoint (kept when `keep`, which the failed query
  // left as it found it), else the whole transaction back.
  void Recover(bool guard, bool keep) {
    if (PQtransactionStatus(conn) != PQTRANS_INERROR) {
      guard_held = false;
      return;
    }
    if (!guard) {
      guard_held = false;
      Exec("ROLLBACK");
      return;
    }
    Exec(keep ? "ROLLBACK TO SAVEPOINT \"talvex statement\""
              : "ROLLBACK TO SAVEPOINT \"talvex statement\"; RELEASE SAVEPOINT \"talvex statement\"");
    guard_held = keep;
  }

  Outcome RunSql(const std::string& sql, StatementKind kind) {
    const Params none;
    return std::move(Run(kind, {{&sql, &none}}).front());
  }
};

Session::Session() : impl_(std::make_unique<Impl>()) {}

Session::~Session() {
  try {
    impl_->LogOff();
  } catch (...) {
    // The connection is closed all the same; a destructor has nobody to tell.
  }
}

void Session::SetLogon(std::string user, std::string password, std::string database) {
  auto lock = impl_->Lock();
  impl_->logon = {std::move(user), std::move(password), std::move(database)};
}
const std::string& Session::LogonUsername() const { return impl_->logon.user; }
const std::string& Session::LogonDatabase() const { return impl_->logon.database; }

void Session::SetName(std::string name) { impl_->name = std::move(name); }
const std::string& Session::Name() const { return impl_->name; }

void Session::SetThreadSafe(bool on) { impl_->thread_safe = on; }
bool Session::ThreadSafe() const { return impl_->thread_safe; }
void Session::SetRollbackOnDisconnect(bool on) { impl_->rollback_on_disconnect = on; }
void Session::SetClientSession(bool on) {
  impl_->client_session = on;
  impl_->backend.SetClient(on);
}
void Session::SetStuckBackendEnder(std::function<void(int backend)> end) { impl_->end_stuck_backend = std::move(end); }
bool Session::RollbackOnDisconnect() const { return impl_->rollback_on_disconnect; }

void Session::LogOn() {
  auto lock = impl_->Lock();
  impl_->LogOn();
}

void Session::LogOn(std::string user, std::string password, std::string database) {
  auto lock = impl_->Lock();
  impl_->logon = {std::move(user), std::move(password), std::move(database)};
  impl_->LogOn();
}

void Session::LogOff() {
  auto lock = impl_->Lock();
  impl_->LogOff();
}

bool Session::Connected() const { return impl_->logged_on; }

void Session::SetLabels(const std::vector<std::pair<std::string, std::string>>& labels) {
  auto lock = impl_->Lock();
  impl_->CollectSentLabels();
  impl_->WriteLabelsOrForget(impl_->NewLabels(labels));
}

void Session::SendLabels(const std::vector<std::pair<std::string, std::string>>& labels) {
  auto lock = impl_->Lock();
  impl_->CollectSentLabels();
  const std::vector<internal::LabelChange> changes = impl_->NewLabels(labels);
  try {
    impl_->sent_labels = internal::SendLabels(impl_->connected, impl_->sid, impl_->started, changes);
  } catch (...) {
    impl_->set_labels.clear();
    throw;
  }
}

void Session::CollectLabels() {
  auto lock = impl_->Lock();
  impl_->CollectSentLabels();
}

std::uint64_t Session::LastUse() const { return impl_->last_use; }

bool Session::UsedOnlyByThisThreadSince(std::uint64_t mark) const {
  return impl_->last_user == ThisThread() && impl_->handed_over <= mark;
}

void Session::Commit() {
  auto lock = impl_->Lock();
  impl_->CollectReset();
  impl_->RequireLogon();
  impl_->SettleAbandoned(StatementKind::kTransactionEnd);
  impl_->EndTransaction(true);
}

void Session::Rollback() {
  auto lock = impl_->Lock();
  impl_->ReadReset();
  if (impl_->ended) return impl_->ForgetEnded();  // nothing is left to roll back
  // What was abandoned goes with the rest: the caller asked for as much.
  impl_->TakeAbandon();
  impl_->rolled_back.reset();
  impl_->EndTransaction(false);
}

std::uint64_t Session::TransactionMark() const { return impl_->transactions; }

Session::Abandoned Session::AbandonTransaction(const OracleError& why, std::uint64_t mark,
                                               std::optional<std::uint64_t> idle_since) {
  if (!impl_->thread_safe) return Abandoned::kNothing;
  std::unique_lock<std::mutex> idle(impl_->mutex, std::try_to_lock);
  if (idle_since && (!idle.owns_lock() || impl_->last_use != *idle_since)) return Abandoned::kNothing;
  if (!idle.owns_lock()) {
    std::lock_guard<std::mutex> lock(impl_->cancel_mutex);
    // The call under way may have ended the marked transaction already (its own commit):
    // then nothing of it is left to end.
    if (impl_->cancel == nullptr || impl_->transactions != mark) return Abandoned::kNothing;
    impl_->abandon = why;
    char error[256];
    PQcancel(impl_->cancel, error, sizeof error);
    return Abandoned::kCancelled;
  }
  Impl& impl = *impl_;
  impl.ReadReset();  // a reset that failed took the backend, and the transaction with it
  if (impl.transactions != mark || impl.conn == nullptr || PQstatus(impl.conn) != CONNECTION_OK ||
      PQtransactionStatus(impl.conn) != PQTRANS_INTRANS) {
    return Abandoned::kNothing;
  }
  impl.Use(false);
  try {
    impl.RollBackAbandoned(why);
  } catch (const OracleError&) {
    impl.rolled_back.reset();  // the connection is gone, and the transaction with it
    return Abandoned::kNothing;
  }
  return Abandoned::kRolledBack;
}

bool Session::CancelStatement(const OracleError& why) {
  if (!impl_->thread_safe) return false;
  std::unique_lock<std::mutex> idle(impl_->mutex, std::try_to_lock);
  if (idle.owns_lock()) return false;
  std::lock_guard<std::mutex> lock(impl_->cancel_mutex);
  if (impl_->cancel == nullptr) return false;
  impl_->cancelled = why;
  impl_->any_cancelled = true;
  char error[256];
  PQcancel(impl_->cancel, error, sizeof error);
  return true;
}

bool Session::EndIdleBackend(const OracleError& why, const std::function<bool(int backend)>& still_past) {
  if (!impl_->thread_safe) return false;
  std::unique_lock<std::mutex> idle(impl_->mutex, std::try_to_lock);
  Impl& impl = *impl_;
  if (!idle.owns_lock() || impl.conn == nullptr || impl.ended || !still_past(impl.sid)) return false;
  impl.Use(false);
  impl.EndBackend(why);
  return true;
}

bool Session::EndReasonPending() const { return impl_->ended_pending; }

std::optional<OracleError> Session::CollectEndReason() {
  auto lock = impl_->Lock();
  impl_->ReadReset();
  return impl_->ended;
}

void Session::NoteUsersText() {
  auto lock = impl_->Lock();
  impl_->OweReset();
}

bool Session::IdleSince(std::uint64_t use) const {
  if (!impl_->thread_safe) return false;
  std::unique_lock<std::mutex> idle(impl_->mutex, std::try_to_lock);
  return idle.owns_lock() && impl_->last_use == use;
}

void Session::Savepoint(const std::string& name) {
  if (!IsIdentifier(name)) throw InvalidSavepointName(name);
  auto lock = impl_->Lock();
  impl_->RunSql("SAVEPOINT \"" + LowerAscii(name) + "\"", StatementKind::kSavepoint);
}

void Session::RollbackToSavepoint(const std::string& name) {
  if (!IsIdentifier(name)) throw InvalidSavepointName(name);
  auto lock = impl_->Lock();
  impl_->RunSql("ROLLBACK TO SAVEPOINT \"" + LowerAscii(name) + "\"", StatementKind::kSavepointRelease);
}

ConnectionCheck Session::CheckConnection(bool reconnect) {
  auto lock = impl_->Lock();
  impl_->ReadReset();
  if (impl_->ended) return ccOK;  // its next use tells why
  if (impl_->conn != nullptr) {
    try {
      impl_->RunSql("select 'x' from dual", StatementKind::kQuery);
      return ccOK;
    } catch (const OracleError&) {
      if (!reconnect) return ccError;
    }
    try {
      impl_->LogOff();
    } catch (const OracleError&) {
      // The connection is gone either way; what matters is the new one.
    }
  } else if (!reconnect) {
    return ccError;
  }
  try {
    impl_->LogOn();
    return ccReconnected;
  } catch (const OracleError&) {
    return ccError;
  }
}

bool Session::ConnectionLost() {
  std::unique_lock<std::mutex> lock(impl_->mutex, std::defer_lock);
  if (impl_->thread_safe && !lock.try_lock()) return false;
  return impl_->ConnectionLost();
}

void Session::Break() {
  // A thread-safe session whose mutex is free runs nothing: no cancel request is sent (each
  // costs the database a new process), so that ending a client's work breaks only what runs.
  if (impl_->thread_safe) {
    std::unique_lock<std::mutex> idle(impl_->mutex, std::try_to_lock);
    if (idle.owns_lock()) return;
  }
  std::lock_guard<std::mutex> lock(impl_->cancel_mutex);
  if (impl_->cancel == nullptr) return;
  char error[256];
  PQcancel(impl_->cancel, error, sizeof error);
}

int Session::Sid() const { return impl_->sid; }

int Session::BackendId() const { return impl_->backend_id; }

void Session::SetLogOnKeyStatement(std::string sql) { internal::LogOnKeyStatement() = std::move(sql); }

std::string Session::LogOnKey() const {
  auto lock = impl_->Lock();
  return impl_->logon_key;
}

namespace internal {

std::unique_lock<std::mutex> SessionAccess::Lock(Session& session) { return session.impl_->Lock(); }

std::vector<Outcome> SessionAccess::RunLocked(Session& session, StatementKind kind, const std::vector<Step>& steps) {
  return session.impl_->Run(kind, steps);
}

Outcome SessionAccess::Run(Session& session, const Translation& statement, const Params& params, bool client) {
  auto lock = session.impl_->Lock();
  const StatementKind kind = client ? StatementKind::kClientQuery : statement.kind;
  if (statement.lock_wait_seconds < 0) return std::move(session.impl_->Run(kind, {{&statement.sql, &params}}).front());
  // LOCK TABLE ... WAIT n: lock_timeout for that statement alone, in the same round trip.
  const Params none;
  const std::string set = "SELECT " + LockWaitSet(statement.lock_wait_seconds);
  const std::string back = std::string("SELECT ") + kLockWaitBack;
  return std::move(session.impl_->Run(kind, {{&set, &none, false}, {&statement.sql, &params}, {&back, &none}})[1]);
}

Outcome SessionAccess::OpenCursor(Session& session, HeldCursor& cursor, const std::string& sql, const Params& params,
                                  int page) {
  auto lock = session.impl_->Lock();
  return session.impl_->OpenCursor(cursor, sql, params, page);
}

Outcome SessionAccess::FetchCursor(Session& session, HeldCursor& cursor, int page) {
  auto lock = session.impl_->Lock();
  return session.impl_->FetchCursor(cursor, page);
}

void SessionAccess::CloseCursor(Session& session, HeldCursor& cursor) {
  auto lock = session.impl_->Lock();
  session.impl_->CloseCursor(cursor);
}

void SessionAccess::Describe(Session& session, const std::string& sql, const Params& params) {
  auto lock = session.impl_->Lock();
  PGconn* conn = session.impl_->IdleConnection();
  ResultPtr prepared(PQprepare(conn, "", sql.c_str(), params.size(), params.types()));
  ShrinkBuffers(conn);
  if (!Succeeded(prepared.get())) throw StatementError(prepared.get(), conn);
  ResultPtr described(PQdescribePrepared(conn, ""));
  DropNotifications(conn);
  if (!Succeeded(described.get())) throw StatementError(described.get(), conn);
}

void SessionAccess::RunRolledBack(Session& session, const std::string& sql) {
  auto lock = session.impl_->Lock();
  session.impl_->IdleConnection();
  session.impl_->Exec("BEGIN");
  try {
    session.impl_->Exec(sql.c_str());
  } catch (const OracleError&) {
    session.impl_->Exec("ROLLBACK");
    ShrinkBuffers(session.impl_->conn);
    throw;
  }
  session.impl_->Exec("ROLLBACK");
  ShrinkBuffers(session.impl_->conn);
}

std::string SessionAccess::RunVerbatim(Session& session, const std::string& sql) {
  auto lock = session.impl_->Lock();
  Session::Impl& impl = *session.impl_;
  impl.RequireLogon();
  if (!impl.cursors.empty()) throw DbError("A verbatim statement runs only on a session with no open cursor");
  impl.CollectReset();
  impl.OweReset();
  if (PQtransactionStatus(impl.conn) == PQTRANS_IDLE) {
    impl.Exec("BEGIN");
  } else if (impl.guard_held) {
    // Ours would else hold the statement in a subtransaction, and a later failure go back to
    // before it.
    impl.Exec("RELEASE SAVEPOINT \"talvex statement\"");
  }
  impl.guard_held = false;
  ResultPtr result(PQexecParams(impl.conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  ShrinkBuffers(impl.conn);
  if (!Succeeded(result.get())) throw StatementError(result.get(), impl.conn);
  return PQcmdStatus(result.get());
}

void SessionAccess::FindProcedure(Session& session, const ProcedureName& procedure) {
  auto lock = session.impl_->Lock();
  PGconn* conn = session.impl_->IdleConnection();
  const char* values[] = {procedure.schema.c_str(), procedure.name.c_str()};
  ResultPtr found(PQexecParams(conn,
                               "select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                               " where p.prokind = 'p' and p.proname = $2"
                               "   and (n.nspname = $1 or ($1 = '' and pg_function_is_visible(p.oid)))",
                               2, nullptr, values, nullptr, nullptr, 0));
  DropNotifications(conn);
  if (!Succeeded(found.get())) throw StatementError(found.get(), conn);
  if (PQntuples(found.get()) == 0) {
    const std::string name = procedure.schema.empty() ? procedure.name : procedure.schema + "." + procedure.name;
    throw OracleError(6550, "ORA-06550: procedure " + name + " does not exist");
  }
}

void SessionAccess::Prepare(Session& session, const std::string& sql, const Params& params) {
  auto lock = session.impl_->Lock();
  Session::Impl& impl = *session.impl_;
  PGconn* conn = impl.IdleConnection();
  const std::string key = sql + '\x01' + params.TypeSignature();
  const StatementCache::Plan plan = impl.statements.PrepareNow(key);
  if (!plan.prepare) return;
  if (!plan.deallocate.empty()) impl.Exec(("DEALLOCATE " + plan.deallocate).c_str());
  ResultPtr prepared(PQprepare(conn, plan.name.c_str(), sql.c_str(), params.size(), params.types()));
  ShrinkBuffers(conn);
  if (!Succeeded(prepared.get())) throw StatementError(prepared.get(), conn);
  impl.statements.Prepared(key, plan.name);
}

std::size_t SessionAccess::BufferBytes(Session& session) {
  auto lock = session.impl_->Lock();
  PGconn* conn = session.impl_->conn;
  return conn == nullptr ? 0 : InputCapacity(conn) + OutputCapacity(conn);
}

const OwnBackend& SessionAccess::OwnBackendOf(const Session& session) { return session.impl_->backend; }

BlockCache& SessionAccess::BlocksLocked(Session& session) { return session.impl_->blocks; }
TypeCache& SessionAccess::TypesLocked(Session& session) { return session.impl_->types; }

}  // namespace internal

}  // namespace talvex::db
