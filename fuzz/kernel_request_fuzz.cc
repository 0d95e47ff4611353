// Request bodies from outside: the in-arguments of one kernel operation (chosen by the second
// byte), read as the skeleton reads them, must fail with a CORBA system exception or give
// values that write back as a request again.
//
// The first byte chooses the request's byte order (bit 0), its wide code set (bit 1: UCS-4,
// else UTF-16) and its GIOP version (bit 2: 1.1, else 1.2). Extra broker options (say
// -ORBnativeWCharCodeSet UTF-16) come from the environment variable TALVEX_FUZZ_ORB_ARGS.
#include <omniORB4/CORBA.h>
#include <omniORB4/codeSets.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/orb/broker.h"
#include "platform/orb/marshal.h"
#include "platform/orb/operation.h"
#include "server/remote/kernel_interface.h"

namespace {

using talvex::orb::Operation;
using omni::omniCodeSet;

std::vector<const Operation*>& Operations() {
  static std::vector<const Operation*> operations;
  return operations;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<std::string> words = {"kernel_request_fuzz", "-ORBendPoint",
                                           "giop:tcp:127.0.0.1:"};
  if (const char* extra = std::getenv("TALVEX_FUZZ_ORB_ARGS")) {
    std::istringstream split(extra);
    for (std::string word; split >> word;) words.push_back(word);
  }
  static std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  static int argc = static_cast<int>(words.size());
  static talvex::orb::Broker broker(argc, argv.data());
  for (const auto* decl = &talvex::remote::KernelInterface(); decl; decl = decl->base) {
    for (const Operation& op : decl->operations) Operations().push_back(&op);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const GIOP::Version version = {1, static_cast<CORBA::Octet>(data[0] & 4 ? 1 : 2)};
  omniCodeSet::TCS_C* chars = omniCodeSet::getTCS_C(omniCodeSet::ID_UTF_8, version);
  omniCodeSet::TCS_W* wide = omniCodeSet::getTCS_W(
      data[0] & 2 ? omniCodeSet::ID_UCS_4 : omniCodeSet::ID_UTF_16, version);
  const Operation& op = *Operations()[data[1] % Operations().size()];

  std::vector<uint8_t> body(data + 2, data + size);  // the stream needs an aligned buffer
  cdrMemoryStream in(body.data(), body.size());
  in.setByteSwapFlag(data[0] & 1);
  in.TCS_C(chars);
  in.TCS_W(wide);
  std::vector<talvex::orb::Value> slots(op.SlotCount());
  talvex::orb::InitSlots(op, slots.data());
  try {
    talvex::orb::ReadArguments(in, op, slots.data());
  } catch (const CORBA::SystemException&) {
    return 0;
  }
  // Written back in UCS-4, which carries every wide character (under a UCS-4 native code set
  // omniORB leaks a buffer for each wide string it writes in UTF-16). A raw any may still hold
  // a character that the stream's code set cannot write (DATA_CONVERSION): the reply fails,
  // as a server's would.
  cdrMemoryStream out;
  out.TCS_C(chars);
  out.TCS_W(omniCodeSet::getTCS_W(omniCodeSet::ID_UCS_4, version));
  try {
    talvex::orb::WriteArguments(out, op, slots.data());
  } catch (const CORBA::DATA_CONVERSION&) {
  }
  return 0;
}
