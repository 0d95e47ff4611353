#include "server/remote/registration.h"

#include <memory>

#include "platform/orb/registry.h"
#include "server/remote/documents_interface.h"
#include "server/remote/docformz_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/report_xls_interface.h"
#include "server/remote/stubs.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::remote {

void RegisterInterfaces() {
  orb::RegisterStub(kKernelIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TKernelStub>(object);
  });
  orb::RegisterInterfaceId(kKernelIid, kKernelRepositoryId);
  orb::RegisterSkeleton(kKernelIid, orb::SkeletonOf<IKernel>(KernelInterface()));

  orb::RegisterStub(kDocumentsIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TDocumentsStub>(object);
  });
  orb::RegisterInterfaceId(kDocumentsIid, kDocumentsRepositoryId);
  orb::RegisterSkeleton(kDocumentsIid, orb::SkeletonOf<IDocuments>(DocumentsInterface()));

  orb::RegisterStub(kReportXlsIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TReportXlsStub>(object);
  });
  orb::RegisterInterfaceId(kReportXlsIid, kReportXlsRepositoryId);
  orb::RegisterSkeleton(kReportXlsIid, orb::SkeletonOf<IReportXls>(ReportXlsInterface()));

  orb::RegisterStub(kVocsManagerIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TVocsManagerStub>(object);
  });
  orb::RegisterInterfaceId(kVocsManagerIid, kVocsManagerRepositoryId);
  orb::RegisterSkeleton(kVocsManagerIid, orb::SkeletonOf<IVocsManager>(VocsManagerInterface()));
  orb::RegisterStub(kDocFormzIid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<TDocFormzStub>(object);
  });
  orb::RegisterInterfaceId(kDocFormzIid, kDocFormzRepositoryId);
  orb::RegisterSkeleton(kDocFormzIid, orb::SkeletonOf<IDocFormz>(DocFormzInterface()));
}

}  // namespace talvex::remote
