#include "platform/inflate/charged_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "platform/db/result_bounds.h"

namespace talvex::inflate {
namespace {

constexpr std::size_t kChunk = std::size_t{64} << 10;
// zlib counts what one call may read or write in 32 bits.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

[[noreturn]] void TooLarge(std::size_t bound) {
  throw InflateError(Fault::kTooLarge,
                     "the stream inflates to more than " + std::to_string(bound) + " bytes", bound);
}

// A zlib inflation over a whole stream, fed to zlib in pieces it can count.
class ZStream {
 public:
  explicit ZStream(std::span<const std::uint8_t> stream) : left_(stream) {
    if (inflateInit(&z_) != Z_OK) throw InflateError(Fault::kNotZlib, "zlib: inflation does not start", 0);
  }
  ~ZStream() { inflateEnd(&z_); }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  // Whether more may come: zlib made progress and the stream has not ended.
  bool Going() const { return rc_ == Z_OK; }

  // Inflates into `room` bytes at `out` (at least one): the bytes written.
  std::size_t Into(std::uint8_t* out, std::size_t room) {
    if (z_.avail_in == 0 && !left_.empty()) {
      const std::size_t take = std::min(left_.size(), kMostPerCall);
      z_.next_in = const_cast<Bytef*>(left_.data());
      z_.avail_in = static_cast<uInt>(take);
      left_ = left_.subspan(take);
    }
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(std::min(room, kMostPerCall));
    const uInt offered = z_.avail_out;
    rc_ = ::inflate(&z_, Z_NO_FLUSH);
    return offered - z_.avail_out;
  }

  // Throws for a stream that did not end where the bytes end.
  void Finish() const {
    if (rc_ == Z_STREAM_END) {
      const std::size_t trailing = z_.avail_in + left_.size();
      if (trailing != 0) {
        throw InflateError(Fault::kTrailing,
                           std::to_string(trailing) + " bytes follow the end of the stream", trailing);
      }
      return;
    }
    // No progress with room to write: the bytes ended inside the stream.
    if (rc_ == Z_BUF_ERROR) throw InflateError(Fault::kEndsEarly, "the stream ends early", 0);
    throw InflateError(Fault::kNotZlib, z_.msg != nullptr ? z_.msg : zError(rc_), 0);
  }

 private:
  z_stream z_{};
  std::span<const std::uint8_t> left_;
  int rc_ = Z_OK;
};

}  // namespace

Inflated::Inflated(Inflated&& other) noexcept
    : room_(std::move(other.room_)), size_(std::exchange(other.size_, 0)), charge_(std::move(other.charge_)) {}

Inflated& Inflated::operator=(Inflated&& other) noexcept {
  if (this != &other) {
    room_ = std::move(other.room_);
    size_ = std::exchange(other.size_, 0);
    charge_ = std::move(other.charge_);
  }
  return *this;
}

// The room an Inflated is made in: allocated and grown only once charged, never past its bound.
class Output {
 public:
  explicit Output(std::size_t bound) : bound_(bound) {}

  // `room` bytes at once, charged first and left untouched.
  void Allocate(std::size_t room) {
    db::ThrowIfRefused(made_.charge_.Set(static_cast<std::int64_t>(room)));
    made_.room_.Resize(room, 0);
  }
  bool Full() const { return made_.size_ == made_.room_.size(); }
  bool AtBound() const { return made_.room_.size() == bound_; }
  // The next step: twice the room, at least a chunk, at most the bound.
  void Grow() {
    Room& room = made_.room_;
    const std::size_t next = std::min(bound_, std::max(2 * room.size(), kChunk));
    const std::size_t moving = room.Mapped() ? 0 : room.size();
    db::ThrowIfRefused(made_.charge_.Set(static_cast<std::int64_t>(moving + next)));
    room.Resize(next, made_.size_);
    made_.charge_.Set(static_cast<std::int64_t>(next));
  }
  std::uint8_t* End() { return made_.room_.data() + made_.size_; }
  std::size_t Left() const { return made_.room_.size() - made_.size_; }
  void Wrote(std::size_t bytes) { made_.size_ += bytes; }

  // The bytes, the room past them given back.
  Inflated Finish() {
    if (made_.size_ != made_.room_.size()) made_.room_.Resize(made_.size_, made_.size_);
    made_.charge_.Set(static_cast<std::int64_t>(made_.size_));
    return std::move(made_);
  }

 private:
  std::size_t bound_;
  Inflated made_;
};

namespace {

// Inflates the whole stream into `out`, which grows up to its bound when full.
Inflated Fill(std::span<const std::uint8_t> stream, Output& out, std::size_t bound) {
  ZStream z(stream);
  while (z.Going()) {
    if (out.Full()) {
      if (out.AtBound()) {
        // One byte more says whether the stream goes past the bound or only ends there.
        std::uint8_t extra;
        if (z.Into(&extra, 1) != 0) TooLarge(bound);
        continue;
      }
      out.Grow();
    }
    out.Wrote(z.Into(out.End(), out.Left()));
  }
  z.Finish();
  return out.Finish();
}

}  // namespace

Inflated ToMemory(std::span<const std::uint8_t> stream, std::size_t max_bytes) {
  Output out(max_bytes);
  return Fill(stream, out, max_bytes);
}

Inflated ToStatedSize(std::span<const std::uint8_t> stream, std::size_t stated) {
  Output out(stated);
  out.Allocate(stated);
  Inflated made = Fill(stream, out, stated);
  if (made.size() != stated) {
    throw InflateError(Fault::kShort,
                       "the stream inflates to " + std::to_string(made.size()) + " bytes, not the stated " +
                           std::to_string(stated),
                       made.size());
  }
  return made;
}

void ToSink(std::span<const std::uint8_t> stream, std::size_t max_bytes,
            const std::function<void(std::span<const std::uint8_t>)>& sink) {
  ZStream z(stream);
  std::uint8_t chunk[kChunk];
  std::size_t total = 0;
  while (z.Going()) {
    const std::size_t got = z.Into(chunk, sizeof chunk);
    if (got > max_bytes - total) TooLarge(max_bytes);
    total += got;
    if (got != 0) sink(std::span<const std::uint8_t>(chunk, got));
  }
  z.Finish();
}

std::size_t InflatedSize(std::span<const std::uint8_t> stream, std::size_t max_bytes) {
  std::size_t size = 0;
  ToSink(stream, max_bytes, [&](std::span<const std::uint8_t> chunk) { size += chunk.size(); });
  return size;
}

}  // namespace talvex::inflate
