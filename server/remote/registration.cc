#include "server/remote/registration.h"

#include <memory>

#include "platform/orb/registry.h"
#include "server/remote/stubs.h"

namespace talvex::remote {
namespace {

// The three registrations of one interface: its stub, its repository id, its skeleton.
template <class Interface, class StubClass>
void RegisterInterface(const char* iid, const char* repository_id,
                       const orb::InterfaceDecl& decl) {
  orb::RegisterStub(iid, [](CORBA::Object* object) -> std::unique_ptr<orb::Stub> {
    return std::make_unique<StubClass>(object);
  });
  orb::RegisterInterfaceId(iid, repository_id);
  orb::RegisterSkeleton(iid, orb::SkeletonOf<Interface>(decl));
}

}  // namespace

void RegisterInterfaces() {
  RegisterInterface<IKernel, TKernelStub>(kKernelIid, kKernelRepositoryId, KernelInterface());
  RegisterInterface<IUserManager, TUserManagerStub>(kUserManagerIid, kUserManagerRepositoryId,
                                                    UserManagerInterface());
  RegisterInterface<IResources, TResourcesStub>(kResourcesIid, kResourcesRepositoryId,
                                                ResourcesInterface());
  RegisterInterface<IEquipment, TEquipmentStub>(kEquipmentIid, kEquipmentRepositoryId,
                                                EquipmentInterface());
  RegisterInterface<IDocuments, TDocumentsStub>(kDocumentsIid, kDocumentsRepositoryId,
                                                DocumentsInterface());
  RegisterInterface<IDocFormz, TDocFormzStub>(kDocFormzIid, kDocFormzRepositoryId,
                                              DocFormzInterface());
  RegisterInterface<IReportXls, TReportXlsStub>(kReportXlsIid, kReportXlsRepositoryId,
                                                ReportXlsInterface());
  RegisterInterface<IVocsManager, TVocsManagerStub>(kVocsManagerIid, kVocsManagerRepositoryId,
                                                    VocsManagerInterface());
}

}  // namespace talvex::remote
