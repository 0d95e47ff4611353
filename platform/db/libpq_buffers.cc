#include "platform/db/libpq_buffers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Last, since they define macros of their own (printf and others); libpq's sources include them
// in this order, and the private header needs the first.
extern "C" {
#include "postgres_fe.h"
#include "libpq-fe.h"
#include "libpq-int.h"
}

namespace talvex::db::internal {
namespace {

// A message's header: its type byte and its length word (which counts itself, not the type).
constexpr std::size_t kHeader = 5;

std::size_t UnparsedOf(const PGconn* conn) { return static_cast<std::size_t>(conn->inEnd - conn->inStart); }

// Moves what waits unparsed to the buffer's start, as libpq does before it reads; answers by
// how much it moved.
std::size_t LeftJustify(PGconn* conn) {
  const std::size_t shift = static_cast<std::size_t>(conn->inStart);
  if (shift == 0) return 0;
  std::memmove(conn->inBuffer, conn->inBuffer + shift, UnparsedOf(conn));
  conn->inEnd -= conn->inStart;
  conn->inCursor = 0;
  conn->inStart = 0;
  return shift;
}

}  // namespace

bool LayoutMatches(const PGconn* conn) {
  PGconn* c = const_cast<PGconn*>(conn);
  return conn->sock == PQsocket(c) && conn->be_pid == PQbackendPID(c) && conn->status == PQstatus(c) &&
         conn->pipelineStatus == PQpipelineStatus(c) && conn->inBuffer != nullptr && conn->inStart >= 0 &&
         conn->inStart <= conn->inCursor && conn->inCursor <= conn->inEnd && conn->inEnd <= conn->inBufSize &&
         conn->inBufSize >= static_cast<int>(kBufferStart) && conn->outBuffer != nullptr &&
         conn->outCount <= conn->outBufSize && conn->outBufSize >= static_cast<int>(kBufferStart) &&
         conn->notifyHead == nullptr;
}

std::size_t InputCapacity(const PGconn* conn) { return static_cast<std::size_t>(conn->inBufSize); }
std::size_t OutputCapacity(const PGconn* conn) { return static_cast<std::size_t>(conn->outBufSize); }

bool ReserveOutput(PGconn* conn, std::size_t more) {
  const std::size_t wanted = static_cast<std::size_t>(conn->outCount) + more;
  if (wanted <= static_cast<std::size_t>(conn->outBufSize)) return true;
  if (wanted > static_cast<std::size_t>(INT32_MAX)) return false;
  char* grown = static_cast<char*>(std::realloc(conn->outBuffer, wanted));
  if (grown == nullptr) return false;
  conn->outBuffer = grown;
  conn->outBufSize = static_cast<int>(wanted);
  return true;
}

void ShrinkOutput(PGconn* conn) {
  if (conn->outCount != 0 || conn->outBufSize <= static_cast<int>(kBufferStart)) return;
  if (char* shrunk = static_cast<char*>(std::realloc(conn->outBuffer, kBufferStart))) {
    conn->outBuffer = shrunk;
    conn->outBufSize = static_cast<int>(kBufferStart);
  }
}

void ShrinkBuffers(PGconn* conn) {
  DropNotifications(conn);
  ShrinkOutput(conn);
  if (conn->inBufSize > static_cast<int>(kBufferStart) && UnparsedOf(conn) == 0) {
    if (char* shrunk = static_cast<char*>(std::realloc(conn->inBuffer, kBufferStart))) {
      conn->inBuffer = shrunk;
      conn->inBufSize = static_cast<int>(kBufferStart);
      conn->inStart = conn->inCursor = conn->inEnd = 0;
    }
  }
}

std::size_t DropNotifications(PGconn* conn) {
  std::size_t bytes = 0;
  while (PGnotify* notification = conn->notifyHead) {
    conn->notifyHead = notification->next;
    // The message: type, length word, sender's process id, channel and payload with their NULs.
    bytes += 11 + std::strlen(notification->relname) + std::strlen(notification->extra) + kNotificationCopy;
    PQfreemem(notification);
  }
  conn->notifyTail = nullptr;
  return bytes;
}

InputMessages::InputMessages(PGconn* conn) : conn_(conn), next_(static_cast<std::size_t>(conn->inStart)) {}

void InputMessages::Restart() { next_ = static_cast<std::size_t>(conn_->inStart); }

InputMessages::Pending InputMessages::FirstIncomplete() {
  next_ = std::max(next_, static_cast<std::size_t>(conn_->inStart));
  const std::size_t end = static_cast<std::size_t>(conn_->inEnd);
  for (;;) {
    Pending pending;
    pending.arrived = end - next_;
    if (pending.arrived < kHeader) return pending;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(conn_->inBuffer) + next_;
    const std::uint32_t length = (std::uint32_t{at[1]} << 24) | (std::uint32_t{at[2]} << 16) |
                                 (std::uint32_t{at[3]} << 8) | std::uint32_t{at[4]};
    pending.known = true;
    pending.type = static_cast<char>(at[0]);
    pending.size = 1 + static_cast<std::size_t>(std::max<std::uint32_t>(length, 4));
    if (pending.arrived < pending.size) return pending;
    if (pending.type == 'A') notifications_ += pending.size + kNotificationCopy;
    next_ += pending.size;
  }
}

bool InputMessages::Resize(std::size_t capacity) {
  next_ -= LeftJustify(conn_);
  capacity = std::max({capacity, UnparsedOf(conn_), kBufferStart});
  if (capacity > static_cast<std::size_t>(INT32_MAX)) return false;
  if (capacity == static_cast<std::size_t>(conn_->inBufSize)) return true;
  char* resized = static_cast<char*>(std::realloc(conn_->inBuffer, capacity));
  if (resized == nullptr) return false;
  conn_->inBuffer = resized;
  conn_->inBufSize = static_cast<int>(capacity);
  return true;
}

bool InputMessages::Read() {
  // libpq moves what waits unparsed to the buffer's start before it reads (or, with nothing
  // waiting, starts again at 0).
  const std::size_t start = static_cast<std::size_t>(conn_->inStart);
  const bool ok = PQconsumeInput(conn_) == 1;
  next_ -= std::min(next_, start);
  return ok;
}

bool InputMessages::Busy() {
  const int end = conn_->inEnd;
  const bool busy = PQisBusy(conn_) == 1;
  Follow(end);
  DropParsedNotifications();
  return busy;
}

pg_result* InputMessages::TakeResult() {
  const int end = conn_->inEnd;
  pg_result* result = PQgetResult(conn_);
  Follow(end);
  DropParsedNotifications();
  return result;
}

void InputMessages::DropParsedNotifications() {
  if (conn_->notifyHead == nullptr) return;
  notifications_ -= std::min(notifications_, DropNotifications(conn_));
}

void InputMessages::Follow(int end_before) {
  // Parsing only consumes; the end comes nearer only when libpq moved what waits to the
  // buffer's start (it does so before it makes room for a message that does not fit where it
  // starts).
  if (conn_->inEnd < end_before) next_ -= std::min(next_, static_cast<std::size_t>(end_before - conn_->inEnd));
}

std::size_t InputMessages::Unparsed() const { return UnparsedOf(conn_); }

bool InputMessages::ParsedUpToPending() const {
  return static_cast<std::size_t>(conn_->inStart) == std::max(next_, static_cast<std::size_t>(conn_->inStart));
}

std::size_t InputMessages::DropPending(std::size_t bytes) {
  const std::size_t dropped = std::min(bytes, UnparsedOf(conn_));
  conn_->inStart += static_cast<int>(dropped);
  conn_->inCursor = conn_->inStart;
  next_ = static_cast<std::size_t>(conn_->inStart);
  return dropped;
}

InputMessages::HidePending::HidePending(InputMessages& messages)
    : conn_(messages.conn_), end_(messages.conn_->inEnd) {
  conn_->inEnd = static_cast<int>(std::max(messages.next_, static_cast<std::size_t>(conn_->inStart)));
}

InputMessages::HidePending::~HidePending() { conn_->inEnd = end_; }

}  // namespace talvex::db::internal
