#include "platform/orb/bounded_reader.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/codeSets.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

#include "platform/call/call_memory.h"
#include "platform/text/utf.h"

namespace talvex::orb {
namespace {

static_assert(std::is_same_v<CORBA::WChar, wchar_t>);
static_assert(std::is_same_v<CORBA::ULong, uint32_t>);

// Texts up to this size (length and body) are copied on the stack.
constexpr std::size_t kSmallText = 256;

[[noreturn]] void Malformed() { throw CORBA::MARSHAL(0, CORBA::COMPLETED_NO); }

constexpr std::size_t kNoBudget = std::numeric_limits<std::size_t>::max();
thread_local std::size_t budget_left = kNoBudget;
thread_local call::Charge* memory_charge = nullptr;
std::atomic<std::size_t> unregistered_request_limit{0};

// Takes `octets` from the request's budget and `held` bytes from its memory.
void Charge(uint64_t octets, uint64_t held) {
  if (budget_left != kNoBudget) {
    if (octets > budget_left) throw CORBA::IMP_LIMIT(0, CORBA::COMPLETED_NO);
    budget_left -= static_cast<std::size_t>(octets);
  }
  if (memory_charge != nullptr && memory_charge->TryAdd(static_cast<std::int64_t>(held)) != call::Refusal::kNone) {
    throw CORBA::IMP_LIMIT(0, CORBA::COMPLETED_NO);
  }
}

// Checks that the message can still hold `size` octets (its announced size: a cheap first
// refusal; the bytes themselves are counted as they arrive).
void CheckAnnounced(cdrStream& in, uint64_t size) {
  if (size > std::numeric_limits<CORBA::ULong>::max() ||
      !in.checkInputOverrun(1, static_cast<CORBA::ULong>(size))) {
    Malformed();
  }
}

// Reads `size` octets into `buffer` from `at`, growing it as the octets arrive.
template <class Buffer>
void ReadInto(cdrStream& in, Buffer& buffer, std::size_t at, std::size_t size) {
  const std::size_t end = at + size;
  while (at < end) {
    const std::size_t chunk = std::min(end - at, kReadChunk);
    buffer.resize(at + chunk);
    in.get_octet_array(reinterpret_cast<CORBA::Octet*>(buffer.data() + at),
                       static_cast<int>(chunk));
    at += chunk;
  }
}

// A string's length and body, read from the request, shown to omniORB's code-set conversion as
// a memory stream with the request's transmission code sets and byte order (so the GIOP
// version's rules too: they come with the transmission code set).
class ArrivedText {
 public:
  // `length` counts the body's octets (for wide strings too: omniORB has wide code sets for
  // GIOP 1.2 only, GIOP 1.1 would count characters).
  ArrivedText(cdrStream& in, CORBA::ULong length) {
    CheckAnnounced(in, length);
    Charge(length, uint64_t{2} * length);  // the octets, then the text omniORB makes of them
    const std::size_t size = sizeof length + length;
    char* data = small_;
    if (size > kSmallText) {
      large_.resize(sizeof length);
      ReadInto(in, large_, sizeof length, length);
      data = large_.data();
    } else if (length != 0) {
      in.get_octet_array(reinterpret_cast<CORBA::Octet*>(small_ + sizeof length),
                         static_cast<int>(length));
    }
    // The length as the request wrote it: the memory stream swaps it back as the request does.
    const CORBA::ULong written = in.unmarshal_byte_swap() ? cdrStream::byteSwap(length) : length;
    std::memcpy(data, &written, sizeof written);
    data_ = data;
    size_ = size;
    stream_.emplace(data, size);
    const bool host_little_endian = omni::myByteOrder != 0;
    stream_->setByteSwapFlag(in.unmarshal_byte_swap() ? !host_little_endian
                                                      : host_little_endian);
    stream_->TCS_C(in.TCS_C());
    stream_->TCS_W(in.TCS_W());
  }

  cdrMemoryStream& stream() { return *stream_; }
  // Whether the body is a UTF-16 byte-order mark alone, in either order.
  bool ByteOrderMarkOnly() const {
    const auto* body = reinterpret_cast<const unsigned char*>(data_ + 4);
    return size_ == 6 && ((body[0] == 0xFE && body[1] == 0xFF) ||
                          (body[0] == 0xFF && body[1] == 0xFE));
  }

 private:
  alignas(8) char small_[kSmallText];
  std::vector<char> large_;  // operator new aligns it as the stream needs
  const char* data_;
  std::size_t size_;
  std::optional<cdrMemoryStream> stream_;
};

// A UTF-16 body of `length` octets as UTF-8, read as omniORB's UTF-16 reader takes it (CORBA
// 2.4): a first unit 0xFEFF in the stream's byte order is a byte-order mark in that order,
// 0xFFFE one in the other order; without one the units are big-endian. `bound` counts the units
// after a mark. Each chunk's units are written out before the next is read; a high surrogate
// at a chunk's end waits for the next one's first unit.
std::string Utf16AsUtf8(cdrStream& in, CORBA::ULong length, uint32_t bound) {
  if (length % 2 != 0) Malformed();
  const bool stream_little_endian = (omni::myByteOrder != 0) != in.unmarshal_byte_swap();
  std::string text;
  std::vector<uint8_t> chunk;
  std::u16string units;
  bool little_endian = false, first = true, ended = false;
  for (std::size_t left = length; left > 0;) {
    const std::size_t size = std::min(left, kReadChunk);
    left -= size;
    chunk.resize(size);
    in.get_octet_array(chunk.data(), static_cast<int>(size));
    if (ended) continue;  // after a NUL: read and dropped, as a C string ends there
    std::size_t at = 0;
    auto unit = [&](bool little) {
      const char16_t u = little ? static_cast<char16_t>(chunk[at] | (chunk[at + 1] << 8))
                                : static_cast<char16_t>((chunk[at] << 8) | chunk[at + 1]);
      at += 2;
      return u;
    };
    if (first) {
      first = false;
      const char16_t mark = unit(stream_little_endian);
      if (mark == 0xFEFF || mark == 0xFFFE) {
        little_endian = (mark == 0xFEFF) == stream_little_endian;
      } else {
        at = 0;
      }
      if (bound != 0 && (length - at) / 2 > bound) Malformed();
    }
    while (at < size) {
      const char16_t u = unit(little_endian);
      if (u == 0) {
        ended = true;
        break;
      }
      units += u;
    }
    // A pair's first half at the chunk's end: its second half may open the next chunk.
    const bool split_pair = !ended && left > 0 && !units.empty() && units.back() >= 0xD800 &&
                            units.back() <= 0xDBFF;
    const char16_t held = split_pair ? units.back() : u'\0';
    if (split_pair) units.pop_back();
    text += text::Utf16ToUtf8(units);
    units.clear();
    if (split_pair) units += held;
  }
  if (!units.empty()) text += text::Utf16ToUtf8(units);
  return text;
}

}  // namespace

RequestBudget::RequestBudget(std::size_t octets, call::Charge* memory) {
  budget_left = octets == 0 ? kNoBudget : octets;
  memory_charge = memory;
}
RequestBudget::~RequestBudget() {
  budget_left = kNoBudget;
  memory_charge = nullptr;
}

std::size_t UnregisteredRequestLimit() { return unregistered_request_limit.load(); }
void SetUnregisteredRequestLimit(std::size_t octets) { unregistered_request_limit.store(octets); }

uint32_t ReadLength(cdrStream& in, std::size_t item_size, uint32_t bound, std::size_t held_per_item) {
  CORBA::ULong length;
  length <<= in;
  if (bound != 0 && length > bound) Malformed();
  CheckAnnounced(in, uint64_t{length} * item_size);
  Charge(uint64_t{length} * item_size, uint64_t{length} * (held_per_item != 0 ? held_per_item : item_size));
  return length;
}

std::vector<uint8_t> ReadOctets(cdrStream& in, uint32_t count) {
  CheckAnnounced(in, count);
  std::vector<uint8_t> bytes;
  ReadInto(in, bytes, 0, count);
  return bytes;
}

char* ReadString(cdrStream& in, uint32_t bound) {
  CORBA::ULong length;
  length <<= in;
  ArrivedText text(in, length);
  return text.stream().unmarshalString(static_cast<int>(bound));
}

wchar_t* ReadWString(cdrStream& in, uint32_t bound) {
  CORBA::ULong length;
  length <<= in;
  ArrivedText text(in, length);
  // An empty text needs no conversion; omniORB's UTF-16 reader under a UCS-4 native code set
  // writes past its buffer for one (a byte-order mark alone, as omniORB itself sends it).
  const omni::omniCodeSet::TCS_W* code_set = in.TCS_W();
  if (code_set != nullptr &&
      (length == 0 ||
       (code_set->id() == omni::omniCodeSet::ID_UTF_16 && text.ByteOrderMarkOnly()))) {
    return CORBA::wstring_dup(L"");
  }
  return text.stream().unmarshalWString(static_cast<int>(bound));
}

std::string ReadWideText(cdrStream& in, uint32_t bound) {
  CORBA::ULong length;
  length <<= in;
  const omni::omniCodeSet::TCS_W* code_set = in.TCS_W();
  if (code_set != nullptr && code_set->id() == omni::omniCodeSet::ID_UTF_16) {
    CheckAnnounced(in, length);
    Charge(length, uint64_t{length} + length / 2);  // UTF-8 takes at most 3 bytes a unit of 2
    return Utf16AsUtf8(in, length, bound);
  }
  // Another code set (UCS-4 clients): omniORB converts the arrived body.
  ArrivedText text(in, length);
  if (code_set != nullptr && length == 0) return {};
  CORBA::WString_var wide = text.stream().unmarshalWString(static_cast<int>(bound));
  return text::WideToUtf8(wide.in());
}

}  // namespace talvex::orb
