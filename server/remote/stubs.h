/*
 * Declares one client stub class per remote interface of the server. Each stub is built from a
 * CORBA object reference and fixed to its interface's declaration, so calls made through it travel
 * in the wire form of that interface's table. The stubs are final and add no members of their own.
 */
#pragma once
// The client stubs of the server's interfaces. The server never binds to its own objects; the
// stubs serve programs that do (the tests, the benchmarks).
#include "platform/orb/stub.h"
#include "server/remote/docformz_interface.h"
#include "server/remote/documents_interface.h"
#include "server/remote/equipment_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/report_xls_interface.h"
#include "server/remote/resources_interface.h"
#include "server/remote/user_manager_interface.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::remote {

// The interface in the template argument and the declaration passed to DualStub must belong to the
// same interface.
class TKernelStub final : public orb::DualStub<IKernel> {
 public:
  explicit TKernelStub(CORBA::Object* object) : DualStub(object, KernelInterface()) {}
};

class TUserManagerStub final : public orb::DualStub<IUserManager> {
 public:
  explicit TUserManagerStub(CORBA::Object* object) : DualStub(object, UserManagerInterface()) {}
};

class TResourcesStub final : public orb::DualStub<IResources> {
 public:
  explicit TResourcesStub(CORBA::Object* object) : DualStub(object, ResourcesInterface()) {}
};

class TEquipmentStub final : public orb::DualStub<IEquipment> {
 public:
  explicit TEquipmentStub(CORBA::Object* object) : DualStub(object, EquipmentInterface()) {}
};

class TDocumentsStub final : public orb::DualStub<IDocuments> {
 public:
  explicit TDocumentsStub(CORBA::Object* object) : DualStub(object, DocumentsInterface()) {}
};

class TDocFormzStub final : public orb::DualStub<IDocFormz> {
 public:
  explicit TDocFormzStub(CORBA::Object* object) : DualStub(object, DocFormzInterface()) {}
};

// The report object is the only one here built on PlainStub rather than DualStub.
class TReportXlsStub final : public orb::PlainStub<IReportXls> {
 public:
  explicit TReportXlsStub(CORBA::Object* object) : PlainStub(object, ReportXlsInterface()) {}
};

class TVocsManagerStub final : public orb::DualStub<IVocsManager> {
 public:
  explicit TVocsManagerStub(CORBA::Object* object) : DualStub(object, VocsManagerInterface()) {}
};

}  // namespace talvex::remote
