#pragma once
// Private to the access layer: the reading of one pipelined round trip's results within what
// the call may hold and how long it may run. libpq is asked for a result only once the room
// for the next message is made and charged (libpq_buffers.h): a row past the result's bound or
// the calls' memory is refused before libpq holds it, and dropped as it arrives. The socket is
// waited on here, so that on a client's session a registered client's statement past its time
// bound, or one whose client has gone (its connection closed), is cancelled meanwhile, and so is
// a statement past the bound of the work its thread's scope serves (a report job's). What the
// connection's buffers took is given back when the round trip ends. Notifications that arrive
// (a listening backend's: a transaction that listens to itself gets its own at its commit, in
// that round trip, however many) are charged with the messages libpq parses them from and
// dropped after each parse, so libpq never holds more than a buffer's worth of them.
//
// A refused round trip's statement is cancelled at once, and again each second while the
// backend sends nothing: a cancel that reaches the backend between two commands of the
// pipeline is dropped there, and a client's SQL may catch one (PL/pgSQL's `exception when
// query_canceled`). Once the backend has sent nothing for kEndStuckAfter since the refusal's
// first cancel, its session's ender (Session::SetStuckBackendEnder), if any, ends the backend:
// a backend running a statement holds what it built (a row it sends, the plan's values) until
// the statement ends.
//
// REQUIRES: the caller owns the connection (its session's lock) while the object lives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/call/call_memory.h"
#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/db/libpq_buffers.h"
#include "platform/db/result_ptr.h"

struct pg_conn;

namespace talvex::db::internal {

// How often a refused round trip cancels its statement again, and after how long without a
// byte from the backend it has it ended.
inline constexpr std::chrono::seconds kCancelAgainEvery{1};
inline constexpr std::chrono::seconds kEndStuckAfter{10};

class RoundTrip {
 public:
  // `cancel` asks the server to stop the running statement; `end_backend` ends the backend of
  // a statement that goes on after kEndStuckAfter of cancels (may be empty: then it is only
  // cancelled again). `client_session`: the session serves clients' work
  // (Session::SetClientSession), whose bounds then apply: a registered client's call's, or the
  // statement bound of the thread's scope (call::CurrentStatementBound).
  RoundTrip(pg_conn* conn, std::function<void()> cancel, std::function<void()> end_backend, bool client_session);
  ~RoundTrip();
  RoundTrip(const RoundTrip&) = delete;
  RoundTrip& operator=(const RoundTrip&) = delete;

  // Before the commands are sent: room for `bytes` in the output buffer, charged. Throws
  // OracleError ORA-04030 when refused.
  void ReserveSend(std::size_t bytes);
  // After the commands were sent: the output buffer flushed and given back. False when the
  // connection failed.
  bool Flush();

  // The next result, as PQgetResult answers it (null between commands and at the end).
  // `row_room`: the bytes the current command's rows may still take.
  ResultPtr Next(std::int64_t row_room);

  // Refuses the round trip (the first refusal's error wins): its statement is cancelled, at
  // most once a second, and every row still to come dropped.
  void Refuse(OracleError why);
  const std::optional<OracleError>& refused() const { return refused_; }

 private:
  bool MakeRoom(const InputMessages::Pending& pending, std::int64_t row_room);
  // Charges the buffers as they are (the input one as `input` will make it), the result libpq
  // makes of the pending message and the notifications its next parse takes in.
  call::Refusal Charge(std::size_t input, std::size_t pending_bytes);
  // Waits until the socket has something to read; false when it stopped for the deadline, the
  // client's hang-up or a refused statement's next cancel instead.
  bool Wait();
  // Cancels the statement, or after kEndStuckAfter of a backend sending nothing ends it.
  void CancelAgain(std::chrono::steady_clock::time_point now);
  // Cancels the statement unless the last cancel went less than kCancelAgainEvery ago.
  void Cancel(std::chrono::steady_clock::time_point now);
  ResultPtr Taken(ResultPtr result);
  bool DropPending();

  pg_conn* conn_;
  std::function<void()> cancel_;
  std::function<void()> end_backend_;
  InputMessages messages_;
  call::Charge charge_;
  call::StatementBound bound_;  // the time bound that applies, if any
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int client_socket_;
  std::size_t dropping_ = 0;  // bytes of a refused message still to drop
  std::optional<OracleError> refused_;
  std::chrono::steady_clock::time_point cancelled_at_{};  // the last cancel request
  std::chrono::steady_clock::time_point heard_at_{};      // the backend's last bytes, or the refusal
  bool ended_ = false;                                    // end_backend_ was called
};

}  // namespace talvex::db::internal
