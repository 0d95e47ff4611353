#pragma once
// Private to the access layer: writes the session labels of dbms_application_info.
//
// Oracle's labels (module, action, client info) are visible to other sessions at once and
// survive a rollback. PostgreSQL has no such per-session slot, so schema/compat's
// dbms_application_info procedures only announce a change (an INFO message with SQLSTATE
// TL001, which reaches the client whatever client_min_messages says); the session collects
// the announcements of a statement and hands them here, and an autocommit monitor connection
// of the database and account (up to a few, when sessions are labelled at once) writes them
// into compat.session_labels, which v$session reads, in one statement per write. A write may
// also be sent without waiting for its answer (PendingLabelWrite).
// Safe from any thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connect.h"

namespace talvex::db::internal {

struct LabelChange {
  std::string field;  // "module", "action" or "client_info"
  std::string value;  // empty means NULL
};

inline constexpr char kLabelSqlState[] = "TL001";
inline constexpr char kLabelMessagePrefix[] = "session label ";

// Writes the changes for the server process `sid` whose session started at `started` (a
// timestamp's text from that session: with the process id, the key of its labels). Throws
// OracleError when the monitor connection cannot be made or the write fails.
void WriteLabels(const LogonParams& logon, int sid, const std::string& started,
                 const std::vector<LabelChange>& changes);

// A write sent whose answer may not have been read yet. The connection it went on owes the
// answer: whoever takes that connection next reads it first, so a write holds no connection
// while its sender works on; Collect reads it (or finds it read) and throws its failure.
class PendingLabelWrite {
 public:
  struct State;
  PendingLabelWrite();
  explicit PendingLabelWrite(std::shared_ptr<State> state);

  bool Pending() const { return state_ != nullptr; }
  // Waits for the answer when nobody has read it yet (a write on a connection the server
  // dropped meanwhile is sent again on a fresh one); nothing pending afterwards. Throws
  // OracleError when the write failed.
  void Collect();

 private:
  std::shared_ptr<State> state_;
};

// Sends the write as WriteLabels does without waiting for its answer. Throws OracleError when
// the monitor connection cannot be made or the write cannot be sent.
PendingLabelWrite SendLabels(const LogonParams& logon, int sid, const std::string& started,
                             const std::vector<LabelChange>& changes);

}  // namespace talvex::db::internal
