#pragma once
// Requests and replies by an operation's declaration, shared by skeletons and stubs: what each
// holds, in which order, each value by the one reader or writer of its wire type.
#include <cstddef>

#include "platform/orb/operation.h"

class cdrStream;

namespace talvex::orb {

// A request holds the in and in,out parameters in declaration order. Reading holds each
// variant to its parameter's cap (MARSHAL past it).
void WriteArguments(cdrStream& out, const Operation& op, const Value* slots);
void ReadArguments(cdrStream& in, const Operation& op, Value* slots);

// A reply holds the result first (the [out,retval] value of a dual operation, the HRESULT of a
// plain one), then the out and in,out parameters in declaration order.
void WriteResults(cdrStream& out, const Operation& op, const Value* slots);
// `read` counts the values read so far (the result first), also when reading fails part-way.
// A client reads its server's replies without caps.
void ReadResults(cdrStream& in, const Operation& op, Value* slots, std::size_t& read);

}  // namespace talvex::orb
