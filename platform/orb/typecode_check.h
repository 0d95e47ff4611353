#pragma once
// The type code of an any from a client, read by us before omniORB sees any of it: omniORB's
// own reader takes time and memory growing with the square of the nesting and can crash on a
// malformed value type code.
class cdrStream;
namespace CORBA {
class TypeCode;
}

namespace talvex::orb {

// Nesting of aliases, sequences and arrays in one accepted type code.
inline constexpr int kMaxTypeCodeDepth = 32;
// Longest repository id or name of an alias, with its NUL.
inline constexpr unsigned kMaxTypeCodeName = 4096;

// Reads one type code and answers it built from omniORB's constructors (a new reference).
// Accepted: the basic kinds, strings and wide strings, sequences, arrays and aliases of
// these, at most kMaxTypeCodeDepth deep; `any` only as the element of an outermost sequence
// (an array of variants); void and null not inside sequences and arrays (their elements would
// take no bytes). Anything else (indirections, structs, unions, enums, object references,
// values, value boxes, exceptions, fixed, TypeCode, Principal, ...) raises CORBA::MARSHAL, as do
// malformed encapsulations. Time is linear in the bytes read; nothing is allocated from an
// announced length beyond kMaxTypeCodeName.
CORBA::TypeCode* ReadTypeCode(cdrStream& in);

}  // namespace talvex::orb
