#pragma once
// Private to the access layer: the reading of one pipelined round trip's results within what
// the call may hold and how long it may run. libpq is asked for a result only once the room
// for the next message is made and charged (libpq_buffers.h): a row past the result's bound or
// the calls' memory is refused before libpq holds it, and dropped as it arrives. The socket is
// waited on here, so that on a client's session a registered client's statement past its time
// bound, or one whose client has gone (its connection closed), is cancelled meanwhile. What the
// connection's buffers took is given back when the round trip ends.
//
// REQUIRES: the caller owns the connection (its session's lock) while the object lives.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/call/call_memory.h"
#include "platform/db/errors.h"
#include "platform/db/libpq_buffers.h"
#include "platform/db/result_ptr.h"

struct pg_conn;

namespace talvex::db::internal {

class RoundTrip {
 public:
  // `cancel` asks the server to stop the running statement. `client_session`: the session
  // serves a client (Session::SetClientSession), whose call's bounds then apply.
  RoundTrip(pg_conn* conn, std::function<void()> cancel, bool client_session);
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

  // Refuses the round trip (the first refusal wins): its statement is cancelled and every row
  // still to come dropped.
  void Refuse(OracleError why);
  const std::optional<OracleError>& refused() const { return refused_; }

 private:
  bool MakeRoom(const InputMessages::Pending& pending, std::int64_t row_room);
  // Charges the buffers as they are (the input one as `input` will make it) and the result
  // libpq makes of the pending message.
  call::Refusal Charge(std::size_t input, std::size_t pending_bytes);
  // Waits until the socket has something to read; false when it stopped for the deadline or the
  // client's hang-up instead (the statement is then cancelled).
  bool Wait();
  ResultPtr Taken(ResultPtr result);
  bool DropPending();

  pg_conn* conn_;
  std::function<void()> cancel_;
  InputMessages messages_;
  call::Charge charge_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int client_socket_;
  std::size_t dropping_ = 0;  // bytes of a refused message still to drop
  std::optional<OracleError> refused_;
};

}  // namespace talvex::db::internal
