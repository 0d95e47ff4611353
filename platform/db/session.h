#pragma once
// Session: one database connection with Oracle's transaction behaviour.
//
// A session is always inside a transaction, as in Oracle: the layer opens one (BEGIN) before
// the first statement after log-on, commit or rollback, so nothing is autocommitted. A failing
// statement undoes only itself (a savepoint travels in the same round trip as the statement);
// the transaction stays usable. Log-off commits, or rolls back with RollbackOnDisconnect.
//
// Threads: a session in ThreadSafe mode serialises every call on it (and on the queries that
// run on it) with one mutex; otherwise it belongs to one thread at a time. Break() and the
// read-only state accessors are safe from any thread at any time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/errors.h"

namespace talvex::db {

namespace internal {
struct SessionAccess;
}

enum ConnectionCheck { ccOK, ccReconnected, ccError };

// The connect timeout of every log-on (sessions, reconnections, the label monitor's connection)
// whose connection string names no connect_timeout of its own; 0 or less waits for ever. A
// log-on that times out throws ORA-12170. Safe from any thread; counts from the next log-on.
inline constexpr int kDefaultConnectTimeoutSeconds = 10;
void SetConnectTimeoutSeconds(int seconds);
int ConnectTimeoutSeconds();

class Session {
 public:
  Session();
  ~Session();  // logs off; errors of that log-off are swallowed
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Logon values, kept for LogOn() and reconnections. `database` is a libpq connection string
  // (it holds '=' or "://") or a service name of pg_service.conf.
  void SetLogon(std::string user, std::string password, std::string database);
  const std::string& LogonUsername() const;
  const std::string& LogonDatabase() const;

  // Component name, for the owner's log lines ("Kernel12"); empty by default.
  void SetName(std::string name);
  const std::string& Name() const;

  // Set before sharing the session between threads.
  void SetThreadSafe(bool on);
  bool ThreadSafe() const;
  // Roll back instead of commit when logging off (also when the destructor logs off).
  void SetRollbackOnDisconnect(bool on);
  bool RollbackOnDisconnect() const;

  // A session that serves clients' work: within a registered client's call (platform/call)
  // its statements run at most ClientStatementSeconds (result_bounds.h) and are cancelled once
  // the client's connection closes; within other work whose scope bounds its statements
  // (call::StatementBound: a report job's), they run at most that bound; each fails so with
  // ORA-01013. Off by default (the server's own sessions).
  void SetClientSession(bool on);
  // What ends this session's backend (its process id given) when a statement that the layer
  // refused or cancelled goes on sending nothing through the layer's repeated cancel requests
  // for 10 s: a client's SQL may catch a cancel (PL/pgSQL's `exception when query_canceled`),
  // and its backend then keeps what it built (a row being sent, the plan's values) while the
  // call waits. The statement then fails with its refusal's error, which says the session was
  // ended; the connection is lost (CheckConnection connects anew). Called on the statement's
  // thread, which holds this session: it must use another connection and must not throw. None
  // (the default): the layer only cancels again, once a second. Set it before the session is
  // used by more than one thread.
  void SetStuckBackendEnder(std::function<void(int backend)> end);

  // Connects with the logon values (after logging off an open connection). An empty user name
  // is refused with ORA-01017 before anything reaches the server. Throws OracleError.
  void LogOn();
  void LogOn(std::string user, std::string password, std::string database);
  // Ends the transaction (commit, or rollback per RollbackOnDisconnect) and disconnects. Does
  // nothing when not logged on. The connection is closed even when the commit fails; the
  // commit's error is then thrown.
  void LogOff();
  // True between a successful LogOn and LogOff, also when the server went away meanwhile
  // (statements then fail with ORA-03113/ORA-03114; CheckConnection notices and revives).
  bool Connected() const;

  // Transaction control. Savepoint names are identifiers (letter, then letters, digits, _ $ #,
  // at most 63); another name throws DbError. Throw OracleError on database errors (a missing
  // savepoint gives ORA-01086); the transaction stays usable.
  void Commit();
  void Rollback();
  void Savepoint(const std::string& name);
  void RollbackToSavepoint(const std::string& name);

  // Probes with "select 'x' from dual". When the probe fails with an OracleError, or the
  // session is not connected, and `reconnect` is true: logs off (ignoring its errors) and logs
  // on again with the logon values. ccOK: the probe passed; ccReconnected: a new connection
  // was made; ccError: neither. A session whose backend was ended for a reason its user has
  // not heard (below, "Ended backends"; a call-end set-back's answer is read first) passes as
  // it is (ccOK, nothing sent): its next use tells why.
  ConnectionCheck CheckConnection(bool reconnect);
  // Whether the server is known to have closed the connection, found without a round trip:
  // a statement met the closed connection, or the server's goodbye (an ended backend, a
  // restart) waits unread on the socket, which is read without blocking. False when not logged
  // on, and while a statement runs on a thread-safe session (that statement finds out itself):
  // never waits for the session's mutex. A true answer stays until the next log-on.
  bool ConnectionLost();

  // Cancels the statement running on the session (it then fails with ORA-01013). Safe from
  // any thread but one inside a call on this session; never waits for the session's mutex.
  // Does nothing when nothing runs (a thread-safe session with no call under way sends no
  // cancel request).
  void Break();

  // A mark that changes whenever the session's transaction may have begun or ended (a
  // statement that opened or closed one, a commit, a rollback, a log-on or log-off): while it
  // stays the one a caller saw, what the caller saw the transaction hold it holds still, or more.
  std::uint64_t TransactionMark() const;
  // What AbandonTransaction did.
  enum class Abandoned { kNothing, kCancelled, kRolledBack };
  // Ends the transaction that held the session when TransactionMark() was `mark`, for a reason
  // found on another thread (a watch of what the session holds in the database), telling its
  // user `why`:
  //  - a call under way on the session (its lock taken): its statement is cancelled, the
  //    transaction rolled back and the statement fails with `why` (kCancelled); when the
  //    statement ended before the cancel reached it, the session's next statement or commit
  //    does so instead;
  //  - a session idle in that transaction: it is rolled back at once (kRolledBack), and the
  //    session's next statement that may change data (not a query), or its next commit, fails
  //    with `why`, once (a rollback forgets it): its user learns that its work is gone;
  //  - kNothing: the transaction is no longer the one marked (it ended; the next look decides
  //    again), the session is in none or not thread-safe, or its rollback failed (the
  //    connection is gone, and the transaction with it).
  // A call under way whose backend is ended meanwhile (its statement caught the cancel and went
  // on) fails with `why` too.
  // With `idle_since` (a LastUse() mark): only a session idle since that use is rolled back;
  // a call under way, or one that began since, is left alone (kNothing).
  // Safe from any thread but one inside a call on this session.
  Abandoned AbandonTransaction(const OracleError& why, std::uint64_t mark,
                               std::optional<std::uint64_t> idle_since = std::nullopt);
  // Whether no call is under way on the session and none began since LastUse() was `use`; false
  // for a session that is not thread-safe. Never waits for the session's mutex.
  bool IdleSince(std::uint64_t use) const;

  // Ended backends. A session's backend is ended for a reason when a watch on another thread
  // ends an idle one (EndIdleBackend) and when the set-back at the end of a user's call fails
  // (NoteUsersText: temp_buffers raised and used by temporary tables). The connection is
  // closed (the idle backend ends at once, and what it held goes with it: temporary tables,
  // held cursors, prepared statements, package state, the open transaction), and the
  // session's next use (a statement, a commit, a label, a paged fetch) fails with the reason,
  // once, after which the session is not connected until a check connects it anew. Until
  // then EndReasonPending() is true and the session counts as connected, with no lost
  // connection, and checks pass it as it is, so that none replaces it before its user has
  // heard why; a rollback or a log-off (a log-on's too) forgets it.
  //
  // For a watch on another thread of what the session's backend holds (its private memory,
  // its temporary disk):
  //  - CancelStatement: the statement of a call under way on the session (its lock taken) is
  //    cancelled and fails with `why`, undoing only itself (the transaction stays), or with
  //    `why` too when the backend is ended meanwhile (the statement caught the cancel and went
  //    on); false, sending nothing, when no call is under way or the session is not
  //    thread-safe. A statement that ended before the cancel reached it forgets `why`.
  //  - EndIdleBackend: when no call is under way and still_past(backend), asked while no call
  //    can begin, says so, and the backend is ended for `why`. False when a call is under way,
  //    the session is not connected or not thread-safe, or still_past said no.
  // Safe from any thread but one inside a call on this session.
  bool CancelStatement(const OracleError& why);
  bool EndIdleBackend(const OracleError& why, const std::function<bool(int backend)>& still_past);
  // Never waits; a call-end set-back's answer not read yet does not count.
  bool EndReasonPending() const;
  // The reason pending, after reading the answer of a call-end set-back sent earlier (waiting
  // for the session and for that answer); it stays for the session's next use. For a check,
  // which must not be the use that hears why, and for work that must know whether its
  // transaction outlived the end of its call (a report job). Never throws.
  std::optional<OracleError> CollectEndReason();

  // A user's text runs on the session now, within the thread's call: a client's SQL or a
  // stored text (a Query given its text by SetSQL, or with substitution variables, notes it
  // itself), or a routine that runs stored texts the layer does not see (a report job's). It
  // may leave on the session what the work after it must not meet: the working memory
  // settings that every role may raise, a LISTEN, the plan of the unnamed statement. When the
  // thread's call is a user's (call::AtCallEnd: a registered client's call, a report job's)
  // its end sends, without waiting, one simple query that sets them back as log-on set them
  // and unlistens (a simple query drops the unnamed statement too); the connection's next use
  // reads its answer. A set-back sent inside a transaction goes with it when the transaction
  // rolls back: it is then owed again. One that fails (temp_buffers, once temporary tables
  // used a raised value) ends the backend (above) with ORA-00028.
  void NoteUsersText();

  // The server process id of the connection (the SID of v$session and v$mystat); 0 when not
  // logged on.
  int Sid() const;
  // The backend's slot in the cluster (PostgreSQL's backend id: the N of its temporary
  // relations' files, t<N>_...), read at log-on; 0 when not logged on.
  int BackendId() const;

  // A statement that every session of the process runs as the last step of each log-on (and
  // each reconnection), before any statement of its users, keeping the text of its one value:
  // LogOnKey(). For a capability the database hands out once per backend, which SQL sent on
  // the session later can then never take. Empty (the default): nothing runs. Set it before
  // the first log-on; not thread-safe.
  static void SetLogOnKeyStatement(std::string sql);
  // What the log-on key statement answered at this connection's log-on ("" without one).
  // A secret: never log it.
  std::string LogOnKey() const;

  // What a role stores for itself (ALTER ROLE CURRENT_USER [IN DATABASE d] SET, which
  // PostgreSQL lets every role do, so a client's SQL too) reaches no connection of the
  // process: each log-on (sessions, reconnections, the label monitor's connections) reads the
  // role's stored settings in its own round trip and, when it finds any, clears them (ALTER
  // ROLE CURRENT_USER [IN DATABASE d] RESET ALL), calls `report` with the log-on's user and
  // what was stored, and connects anew (that backend started with them). A role that stores
  // them again at once, three times running, is refused (ORA-01017). Safe from any thread;
  // `report` is called on the thread that logs on, and may be empty.
  using RoleSettingsReport = std::function<void(const std::string& role, const std::string& settings)>;
  static void SetRoleSettingsReport(RoleSettingsReport report);

  // Labels the session as dbms_application_info does ("module", "action" or "client_info" and
  // its value; an empty value is NULL), seen by other sessions at once and kept by rollbacks:
  // written through the monitor connection, with no round trip on the session. Throws as a
  // statement would when the session is not logged on, and OracleError when the write fails.
  void SetLabels(const std::vector<std::pair<std::string, std::string>>& labels);
  // The same write sent without waiting for its answer, for a label that other sessions must
  // see at once while the caller goes on with its work (the monitor connection goes back at
  // once; whoever uses it next reads the answer). The answer is collected, and a failure
  // thrown as SetLabels would throw it, by the session's next label write (SendLabels,
  // SetLabels, a statement's announcements) or CollectLabels; after a log-off nobody hears
  // it. Throws as SetLabels does when the write cannot be sent, or when the earlier write
  // collected here failed.
  void SendLabels(const std::vector<std::pair<std::string, std::string>>& labels);
  // Waits for the answer of the write SendLabels left pending (nothing when none is); throws
  // OracleError when it failed.
  void CollectLabels();

  // A mark of the session's latest use: every call that may reach the connection (statements,
  // transaction control, cursors, log-on and log-off) takes a new one, unique among all the
  // process's sessions; 0 before the first. What a caller knows of the connection's state (a
  // registration in a package, say) still holds while the mark is the one it saw.
  std::uint64_t LastUse() const;
  // Whether every use after `mark` came from the calling thread, and no log-on or log-off came
  // between (a new connection keeps nothing of the old one's state).
  bool UsedOnlyByThisThreadSince(std::uint64_t mark) const;

 private:
  friend struct internal::SessionAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talvex::db
