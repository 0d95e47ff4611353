// Type codes of anys from outside: the check must refuse with MARSHAL or answer a type code
// that omniORB writes back into bytes the check reads again to an equal type code.
#include <omniORB4/CORBA.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/orb/typecode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the byte order outside encapsulations; the stream needs an aligned
  // buffer.
  std::vector<uint8_t> bytes(data + 1, data + size);
  cdrMemoryStream in(bytes.data(), bytes.size());
  in.setByteSwapFlag(data[0] & 1);
  CORBA::TypeCode_var type;
  try {
    type = talvex::orb::ReadTypeCode(in);
  } catch (const CORBA::MARSHAL&) {
    return 0;
  }
  cdrMemoryStream again;
  CORBA::TypeCode::marshalTypeCode(type, again);
  CORBA::TypeCode_var reread = talvex::orb::ReadTypeCode(again);
  if (!reread->equal(type)) std::abort();
  return 0;
}
