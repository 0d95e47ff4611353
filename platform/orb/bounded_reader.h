#pragma once
// Reads of values whose length a client announces. omniORB checks such a length against the
// size the message header announces, not the bytes received, and then allocates it: a small
// request announcing a large message would make the server allocate that much at once. These
// readers take the bytes as they arrive (at most kReadChunk ahead), so that memory follows
// what the client really sent. Failures raise CORBA::MARSHAL (or omniORB's own exceptions),
// and CORBA::IMP_LIMIT past a request's budget (RequestBudget).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class cdrStream;

namespace talvex::call {
class Charge;
}

namespace talvex::orb {

// Most octets read ahead of their arrival.
inline constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// The octets that the values of one request may announce in all, while the scope lives on
// this thread (0: no budget): each length read (a text's, a sequence's at its elements' wire
// size, an array of variants' at 4 octets an element) is charged as soon as it is read, and
// past the budget the read fails with IMP_LIMIT before anything is allocated for the value.
// With a memory charge, what each value will hold once read is also charged there (a text at
// twice its octets, a sequence of octets at its length, an array of variants at
// kHeldPerVariant an element), and a refusal fails the read in the same way.
class RequestBudget {
 public:
  explicit RequestBudget(std::size_t octets, call::Charge* memory = nullptr);
  ~RequestBudget();
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;
};

// The budget of a request to a factory or to an object that no client registered through
// (Broker::SetUnregisteredRequestLimit); 0: none. Safe to call from any thread.
std::size_t UnregisteredRequestLimit();
void SetUnregisteredRequestLimit(std::size_t octets);

// What an element of an array of variants holds once read (a Variant and its slot), charged
// to the request's memory as its length is read.
inline constexpr std::size_t kHeldPerVariant = 96;

// Reads a sequence length and checks it against `bound` (0: unbounded), against what the
// message can still hold at `item_size` octets per element, and against the request's budget;
// each element will hold `held_per_item` bytes once read (0: its octets).
uint32_t ReadLength(cdrStream& in, std::size_t item_size, uint32_t bound = 0, std::size_t held_per_item = 0);

// Reads `count` octets.
std::vector<uint8_t> ReadOctets(cdrStream& in, uint32_t count);

// A string or wide string in the request's transmission code set, converted by omniORB to the
// native one once its body has arrived; `bound` 0 is unbounded. The caller owns the result
// (CORBA::String_var, CORBA::WString_var).
char* ReadString(cdrStream& in, uint32_t bound = 0);
wchar_t* ReadWString(cdrStream& in, uint32_t bound = 0);
// A wide string as UTF-8 text, as ReadWString and text::WideToUtf8 would give it (up to its
// first NUL; a lone surrogate as U+FFFD). In UTF-16, the wide code set of clients, the units
// are read a chunk at a time as omniORB's UTF-16 reader takes them and written out as they
// come, so that the text costs its UTF-8 alone: neither the body nor a wide copy (four bytes a
// unit) is held.
std::string ReadWideText(cdrStream& in, uint32_t bound = 0);

}  // namespace talvex::orb
