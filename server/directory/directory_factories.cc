/*
 * Registers the five directory object types with the remote object factory, each under its
 * instance name and interface id.
 */
#include "server/directory/directory_factories.h"

#include "server/directory/documents.h"
#include "server/directory/equipment.h"
#include "server/directory/resources.h"
#include "server/directory/user_manager.h"
#include "server/directory/vocs_manager.h"
#include "server/remote/object_factory.h"

namespace talvex::directory {

// The kernel's factories are registered before this runs, so it is called once at start-up.
void RegisterDirectoryFactories() {
  remote::RegisterObjectFactory<TUserManager>("UserManager", remote::kUserManagerIid);
  remote::RegisterObjectFactory<TResources>("Resources", remote::kResourcesIid);
  remote::RegisterObjectFactory<TEquipment>("Equipment", remote::kEquipmentIid);
  remote::RegisterObjectFactory<TDocuments>("Documents", remote::kDocumentsIid);
  remote::RegisterObjectFactory<TVocsManager>("VocsManager", remote::kVocsManagerIid);
}

}  // namespace talvex::directory
