#pragma once
// Private to the access layer: what libpq 15 keeps in a connection's input and output buffers,
// read and resized through its private header (the layout of libpq5 15.x, checked at each
// log-on: LayoutMatches). libpq reads a message whole into its input buffer before it hands any
// of it over, grows a buffer to the next power of two that holds a message and never shrinks
// one (only PQfinish frees them): left to itself, a connection that once read a row of 400 MB
// would keep 512 MB for its life. So the session sizes the room itself, before libpq parses or
// reads, charges it, and gives it back once the message is taken (session.cc).
//
// REQUIRES: the caller owns the connection (its session's lock) for every call.
#include <cstddef>

struct pg_conn;
struct pg_result;

namespace talvex::db::internal {

// What libpq starts each buffer with, and what a buffer shrinks back to.
inline constexpr std::size_t kBufferStart = std::size_t{16} << 10;
// What libpq wants free before it reads from the socket: room below it makes libpq grow the
// buffer itself.
inline constexpr std::size_t kReadRoom = std::size_t{8} << 10;

// Whether this build reads the connection's private fields as the library lays them out: each
// private field that a public call also answers agrees with it, around the buffers' fields.
bool LayoutMatches(const pg_conn* conn);

// The bytes each buffer takes now.
std::size_t InputCapacity(const pg_conn* conn);
std::size_t OutputCapacity(const pg_conn* conn);

// Makes the output buffer hold `more` bytes past what waits in it, so that libpq does not
// double it while the caller sends them. False when the memory is not there.
bool ReserveOutput(pg_conn* conn, std::size_t more);
// The output buffer back to kBufferStart once it is empty.
void ShrinkOutput(pg_conn* conn);

// Both buffers back to kBufferStart when they hold little, after a call of libpq's own that sent
// or read a large text (a statement described, prepared or run verbatim), and the notifications
// it took in dropped.
void ShrinkBuffers(pg_conn* conn);

// Notifications (LISTEN's messages) come whenever the connection's backend listens: libpq parses
// each one whatever the caller asked for and keeps it until PQnotifies hands it over, which the
// server never asks for, so they would pile up for the connection's life. Drops those libpq
// holds (without parsing more, which PQnotifies would do); answers their bytes as charged
// (kNotificationCopy each beyond the message).
std::size_t DropNotifications(pg_conn* conn);
// What libpq's copy of a notification takes beyond its message's bytes (its record, the
// allocator's share).
inline constexpr std::size_t kNotificationCopy = 64;

// The messages of a round trip that libpq has not parsed yet, walked once each.
class InputMessages {
 public:
  // The first message not yet whole in the input buffer.
  struct Pending {
    bool known = false;    // its header (type and length) has arrived
    char type = 0;
    std::size_t size = 0;  // type byte, length word and body
    std::size_t arrived = 0;  // of it, in the buffer now
  };

  explicit InputMessages(pg_conn* conn);

  // Starts the walk where libpq will parse next: after the round trip's commands were sent
  // (libpq reads while it sends, and moves what it holds then).
  void Restart();
  // Walks the whole messages that came since the last look.
  Pending FirstIncomplete();
  // Moves what waits unparsed to the buffer's start and makes the buffer hold `capacity` bytes
  // (at least what it holds unparsed): libpq then neither moves nor grows it to parse a message
  // of that size, nor grows it to read one. False when the memory is not there.
  bool Resize(std::size_t capacity);
  // Reads what the socket holds (PQconsumeInput). False when the connection failed.
  bool Read();
  // libpq's parse (PQisBusy), and the result it has ready (PQgetResult: call it only when not
  // Busy, so that it does not read), followed by the walk; the notifications the parse took in
  // are dropped.
  bool Busy();
  pg_result* TakeResult();
  // What libpq's parse will make of the notifications among the whole messages walked and not
  // parsed yet (each message's bytes and kNotificationCopy): they are parsed all at once, with
  // whatever else the parse reaches.
  std::size_t NotificationBytes() const { return notifications_; }
  // The bytes libpq holds and has not parsed yet.
  std::size_t Unparsed() const;
  // Whether libpq has parsed every whole message before the pending one.
  bool ParsedUpToPending() const;
  // Drops up to `bytes` of the pending message that have arrived, which libpq then never sees;
  // answers how many. REQUIRES: ParsedUpToPending().
  std::size_t DropPending(std::size_t bytes);

  // While it lives, libpq sees the input buffer end where the pending message starts, so that
  // it parses the whole messages before it and neither looks at nor makes room for it.
  class HidePending {
   public:
    explicit HidePending(InputMessages& messages);
    ~HidePending();
    HidePending(const HidePending&) = delete;
    HidePending& operator=(const HidePending&) = delete;

   private:
    pg_conn* conn_;
    int end_;
  };

 private:
  void Follow(int end_before);
  void DropParsedNotifications();

  pg_conn* conn_;
  std::size_t next_;  // where the first message not walked yet starts in the buffer
  std::size_t notifications_ = 0;  // NotificationBytes()
};

}  // namespace talvex::db::internal
