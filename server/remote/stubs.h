#pragma once
// The client stubs of the server's interfaces. The server never binds to its own objects; the
// stubs serve programs that do (the tests, the benchmarks).
#include "platform/orb/stub.h"
#include "server/remote/docformz_interface.h"
#include "server/remote/kernel_interface.h"

namespace talvex::remote {

class TKernelStub final : public orb::DualStub<IKernel> {
 public:
  explicit TKernelStub(CORBA::Object* object) : DualStub(object, KernelInterface()) {}
};

class TDocFormzStub final : public orb::DualStub<IDocFormz> {
 public:
  explicit TDocFormzStub(CORBA::Object* object) : DualStub(object, DocFormzInterface()) {}
};

}  // namespace talvex::remote
