#pragma once
// Variant <-> CORBA any: the encoding that clients rely on (README.md, "Variants on the wire").
// An any without a Variant form is kept whole as a kRaw variant, and written back unchanged.
#include <cstdint>

#include "platform/variant/variant.h"

class cdrStream;
namespace CORBA {
class Any;
}

namespace talvex::orb {

// Writes the value as an any: its type code, then its data. Throws CORBA::BAD_PARAM for a kRaw
// variant that does not hold an any of this layer.
void WriteVariant(cdrStream& out, const Variant& value);

// Reads an any. Failures of the stream (truncated or malformed data) raise CORBA::MARSHAL, as
// does a value whose arrays of variants hold more than `max_elements` elements in all, nested
// ones included (a byte array is one element): each array's length is counted as soon as it is
// read, before any of its elements is made.
Variant ReadVariant(cdrStream& in, uint32_t max_elements);

// The same conversions through a CORBA::Any, for code that builds requests by hand (DII); the
// any is read without a cap.
void VariantToAny(const Variant& value, CORBA::Any& any);
Variant AnyToVariant(const CORBA::Any& any);

// The any held by a kRaw variant that this layer made; null for every other variant.
const CORBA::Any* RawAnyOf(const Variant& value);

}  // namespace talvex::orb
