#pragma once
// Reads of values whose length a client announces. omniORB checks such a length against the
// size the message header announces, not the bytes received, and then allocates it: a small
// request announcing a large message would make the server allocate that much at once. These
// readers take the bytes as they arrive (at most kReadChunk ahead), so that memory follows
// what the client really sent. Failures raise CORBA::MARSHAL (or omniORB's own exceptions).
#include <cstddef>
#include <cstdint>
#include <vector>

class cdrStream;

namespace talvex::orb {

// Most octets read ahead of their arrival.
inline constexpr std::size_t kReadChunk = std::size_t{1} << 20;

// Reads a sequence length and checks it against `bound` (0: unbounded) and against what the
// message can still hold at `item_size` octets per element.
uint32_t ReadLength(cdrStream& in, std::size_t item_size, uint32_t bound = 0);

// Reads `count` octets.
std::vector<uint8_t> ReadOctets(cdrStream& in, uint32_t count);

// A string or wide string in the request's transmission code set, converted by omniORB to the
// native one once its body has arrived; `bound` 0 is unbounded. The caller owns the result
// (CORBA::String_var, CORBA::WString_var).
char* ReadString(cdrStream& in, uint32_t bound = 0);
wchar_t* ReadWString(cdrStream& in, uint32_t bound = 0);

}  // namespace talvex::orb
