#pragma once
// One zlib stream (header, deflate data, Adler-32 trailer) inflated under the memory of the
// clients' calls (platform/call). A stream carries no size of its own, and a few kilobytes of it
// may make gigabytes, so what the output will hold is charged to the calling thread's call
// before it is allocated, step by step as it grows: a stream that passes the user's share or the
// total is refused with ORA-04030 (db::MemoryRefused) with no more than a step of it made, one
// that passes its reader's own bound with InflateError. Work outside a call is the server's own:
// counted apart, never refused (call_memory.h).
//
// Each function takes one whole stream with nothing after it. Every failure throws, and frees
// what it made; the caller turns an InflateError into its own message. Safe from any thread; an
// Inflated belongs to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/call/call_memory.h"
#include "platform/inflate/room.h"

namespace talvex::inflate {

enum class Fault {
  kNotZlib,    // zlib refused the bytes: the message is zlib's
  kEndsEarly,  // the bytes end inside the stream
  kTrailing,   // bytes follow the stream's end: count() of them
  kTooLarge,   // it inflates to more than count() bytes, the reader's bound or the stated size
  kShort,      // it inflates to count() bytes, fewer than stated
};

class InflateError : public std::runtime_error {
 public:
  InflateError(Fault fault, const std::string& message, std::size_t count)
      : std::runtime_error(message), fault_(fault), count_(count) {}
  Fault fault() const { return fault_; }
  std::size_t count() const { return count_; }

 private:
  Fault fault_;
  std::size_t count_;
};

// Inflated bytes, charged to the call that made them for as long as they live.
class Inflated {
 public:
  Inflated() = default;
  Inflated(Inflated&& other) noexcept;
  Inflated& operator=(Inflated&& other) noexcept;

  std::span<const std::uint8_t> bytes() const { return {room_.data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // What is charged for them now (their size, once made).
  std::int64_t charged() const { return charge_.bytes(); }

 private:
  friend class Output;
  Room room_;
  std::size_t size_ = 0;
  call::Charge charge_;
};

// The stream's bytes in memory, at most `max_bytes`. The output grows in steps, doubling from
// 64 KiB up to the bound; each step is charged before it is allocated, with the room it leaves
// while it moves where that copies (in the heap, room.h: the old room and the new at once), and
// the room past the end is given back once the stream ends. InflateError kTooLarge as soon as
// the stream passes `max_bytes`.
Inflated ToMemory(std::span<const std::uint8_t> stream, std::size_t max_bytes);

// A stream whose inflated size is stated ahead: `stated` is charged before anything is
// inflated (the room is allocated untouched, so a false size costs no memory), and the stream
// must inflate to exactly that: kTooLarge as soon as it passes it, kShort when it ends before.
Inflated ToStatedSize(std::span<const std::uint8_t> stream, std::size_t stated);

// Chunk by chunk into `sink`, each chunk at most 64 KiB (the only memory this takes), at most
// `max_bytes` in all: kTooLarge before a chunk past them reaches the sink. What the sink keeps
// is the sink's to count; it may throw to stop.
void ToSink(std::span<const std::uint8_t> stream, std::size_t max_bytes,
            const std::function<void(std::span<const std::uint8_t>)>& sink);

// The bytes the stream inflates to, when they are `max_bytes` at most (ToSink with a sink that
// only counts).
std::size_t InflatedSize(std::span<const std::uint8_t> stream, std::size_t max_bytes);

}  // namespace talvex::inflate
