#include "platform/db/round_trip.h"

#include <libpq-fe.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/db/result_bounds.h"

namespace talvex::db::internal {
namespace {

// A buffer this much larger than what it must hold is shrunk.
constexpr std::size_t kShrinkAbove = std::size_t{64} << 10;
// The largest message other than a row that a session takes (a row description of the most
// columns a table may have is about 140 KB; errors and notices are short). One past it, only
// SQL bent on it sends (a raised text of hundreds of MB), and since libpq must read every such
// message to keep the protocol's order, its connection is closed instead.
constexpr std::size_t kMaxOtherMessage = std::size_t{1} << 20;
// What a row's message holds besides what its row charges in the row set (row_set.h).
constexpr std::int64_t kRowMessageHeader = 7;

OracleError ClientGone() {
  return OracleError(1013, "ORA-01013: user requested cancel of current operation: the client's connection closed");
}

OracleError MessageTooLarge(std::size_t size) {
  return OracleError(4030, "ORA-04030: the database sent a message of " + std::to_string(size) +
                               " bytes, more than the " + std::to_string(kMaxOtherMessage) +
                               " a message other than a row may hold; the session's connection is closed");
}

}  // namespace

RoundTrip::RoundTrip(pg_conn* conn, std::function<void()> cancel, std::function<void()> end_backend,
                     bool client_session)
    : conn_(conn),
      cancel_(std::move(cancel)),
      end_backend_(std::move(end_backend)),
      messages_(conn),
      client_socket_(client_session ? call::CurrentClientSocket() : -1) {
  DropNotifications(conn);  // taken in between round trips (ConnectionLost's look)
  if (!client_session) return;
  // A registered client's call has the clients' bound; other work the one its scope gives.
  bound_ = call::InClientCall() ? call::StatementBound{ClientStatementSeconds(), "a client's statement"}
                                : call::CurrentStatementBound();
  if (bound_.seconds > 0) deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(bound_.seconds);
}

RoundTrip::~RoundTrip() {
  DropNotifications(conn_);  // parsed by a read that failed
  // The round trip is over: what libpq's buffers still hold is small.
  if (InputCapacity(conn_) > kShrinkAbove) messages_.Resize(kBufferStart);
  ShrinkOutput(conn_);
}

void RoundTrip::ReserveSend(std::size_t bytes) {
  const std::size_t wanted = bytes + kReadRoom;
  if (wanted <= OutputCapacity(conn_)) return;
  ThrowIfRefused(charge_.Set(static_cast<std::int64_t>(InputCapacity(conn_) + wanted - 2 * kBufferStart)));
  if (!ReserveOutput(conn_, wanted)) throw MemoryRefused(call::Refusal::kTotal);
}

bool RoundTrip::Flush() {
  const bool ok = PQflush(conn_) == 0;
  messages_.Restart();
  ShrinkOutput(conn_);
  Charge(InputCapacity(conn_), 0);
  return ok;
}

call::Refusal RoundTrip::Charge(std::size_t input, std::size_t pending_bytes) {
  return charge_.Set(static_cast<std::int64_t>(input + OutputCapacity(conn_) - 2 * kBufferStart + pending_bytes +
                                               messages_.NotificationBytes()));
}

void RoundTrip::Refuse(OracleError why) {
  const auto now = std::chrono::steady_clock::now();
  if (refused_) {
    Cancel(now);
    return;
  }
  refused_ = std::move(why);
  heard_at_ = cancelled_at_ = now;
  cancel_();
}

void RoundTrip::CancelAgain(std::chrono::steady_clock::time_point now) {
  if (end_backend_ && !ended_ && now - heard_at_ >= kEndStuckAfter) {
    ended_ = true;
    refused_ = OracleError(refused_->ErrorCode(), std::string(refused_->what()) +
                                                      "; the statement went on after it was cancelled, and its session"
                                                      " was ended");
    end_backend_();
    return;
  }
  Cancel(now);
}

void RoundTrip::Cancel(std::chrono::steady_clock::time_point now) {
  if (now - cancelled_at_ < kCancelAgainEvery) return;  // the last one is on its way
  cancelled_at_ = now;
  cancel_();
}

bool RoundTrip::MakeRoom(const InputMessages::Pending& pending, std::int64_t row_room) {
  const std::size_t capacity = InputCapacity(conn_);
  if (!pending.known) {  // no header yet: the buffer's start holds it and a read's room
    Charge(capacity, 0);
    return true;
  }
  const std::size_t wanted = std::max(pending.size + kReadRoom, kBufferStart);
  if (wanted <= capacity) {
    if (capacity > kShrinkAbove && capacity > 2 * wanted) messages_.Resize(wanted);
    Charge(InputCapacity(conn_), pending.size);
    return true;
  }
  if (pending.type != 'D' && pending.size > kMaxOtherMessage) {
    Refuse(MessageTooLarge(pending.size));
    shutdown(PQsocket(conn_), SHUT_RDWR);
    return false;
  }
  // A row whose values alone pass the result's bound, or that the calls' memory refuses, is
  // dropped as it comes; a refused round trip drops every row that needs more room.
  if (pending.type == 'D' &&
      (refused_ || static_cast<std::int64_t>(pending.size) > row_room + kRowMessageHeader)) {
    Refuse(ResultTooLarge(MaxResultBytes()));
    return false;
  }
  const call::Refusal refusal = Charge(wanted, pending.size);
  if (refusal == call::Refusal::kNone && messages_.Resize(wanted)) return true;
  Refuse(MemoryRefused(refusal == call::Refusal::kNone ? call::Refusal::kTotal : refusal));
  if (pending.type == 'D') return false;
  // Any other message (an error, a notice, a row description) must reach libpq, which keeps the
  // protocol's order: it is read though refused (the statement is cancelled already).
  messages_.Resize(wanted);
  return true;
}

ResultPtr RoundTrip::Next(std::int64_t row_room) {
  for (;;) {
    if (dropping_ > 0) {
      if (!DropPending()) return ResultPtr(PQgetResult(conn_));
      continue;
    }
    const InputMessages::Pending pending = messages_.FirstIncomplete();
    if (!MakeRoom(pending, row_room)) {
      // The messages before the refused one go to libpq as usual; then it is dropped.
      if (!messages_.ParsedUpToPending()) {
        InputMessages::HidePending hide(messages_);
        if (!messages_.Busy()) return ResultPtr(messages_.TakeResult());
      }
      dropping_ = pending.size;
      continue;
    }
    if (!messages_.Busy()) return Taken(ResultPtr(messages_.TakeResult()));
    if (!Wait()) continue;
    if (!messages_.Read()) return ResultPtr(PQgetResult(conn_));
  }
}

ResultPtr RoundTrip::Taken(ResultPtr result) {
  // libpq made the result of the message the buffer grew for: the buffer goes back before the
  // caller keeps the result (a row set charges it then), so that the call holds one copy.
  const std::size_t capacity = InputCapacity(conn_);
  const std::size_t waiting = messages_.Unparsed() + kReadRoom;
  if (capacity > kShrinkAbove && capacity > 2 * waiting) messages_.Resize(std::max(waiting, kBufferStart));
  Charge(InputCapacity(conn_), 0);
  return result;
}

bool RoundTrip::DropPending() {
  dropping_ -= messages_.DropPending(dropping_);
  if (dropping_ == 0) return true;
  while (!Wait()) {
  }
  if (messages_.Read()) return true;
  dropping_ = 0;  // the connection failed: libpq says so
  return false;
}

bool RoundTrip::Wait() {
  if (PQsslInUse(conn_) && SSL_pending(static_cast<SSL*>(PQgetssl(conn_))) > 0) return true;
  pollfd fds[2] = {{PQsocket(conn_), POLLIN, 0}, {client_socket_, POLLRDHUP, 0}};
  const nfds_t count = client_socket_ >= 0 ? 2 : 1;
  const auto until = [now = std::chrono::steady_clock::now()](std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now);
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
  };
  int timeout = deadline_ ? until(*deadline_) : -1;
  if (refused_) {  // till its next cancel
    const int again = until(cancelled_at_ + kCancelAgainEvery);
    timeout = timeout < 0 ? again : std::min(timeout, again);
  }
  const int ready = poll(fds, count, timeout);
  if (ready < 0) return errno != EINTR;
  // A socket the broker closed meanwhile (POLLNVAL) is a client gone too.
  if (count == 2 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    client_socket_ = -1;  // it stays so: watch only the database from now on
    Refuse(ClientGone());
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (ready == 0 && deadline_ && now >= *deadline_) {
    deadline_.reset();
    Refuse(OracleError(1013, "ORA-01013: user requested cancel of current operation: the statement ran longer than the " +
                                 std::to_string(bound_.seconds) + " s " + std::string(bound_.whose) + " may run"));
    return false;
  }
  if (ready > 0) {
    heard_at_ = now;
    return true;
  }
  if (refused_) CancelAgain(now);
  return false;
}

}  // namespace talvex::db::internal
