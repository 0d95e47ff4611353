// The documents object's document locks: pairs of (document, list) per client in the users
// registry, the list telling the client's windows apart. Failures go to the server log.
#include <stdexcept>
#include <string>

#include "server/core/users/users_registry.h"
#include "server/directory/documents.h"

namespace talvex::directory {
namespace {

core::TUsers& Registry() {
  core::TUsers* users = core::UsrMgr();
  if (users == nullptr) throw std::runtime_error("USRMGR : no users registry");
  return *users;
}

}  // namespace

int32_t TDocuments::LockDocument(int32_t doc_id, int32_t doclist_id, std::string& status) {
  return Run({"Error during LockDocument : ", OperationFailure::Line::kServerLog},
             [&](db::Session&) {
               // One step of the registry: two clients asking at once never both get it.
               return Registry().LockDocUnlessLocked(registration_.user_num(), doc_id, status,
                                                     doclist_id)
                          ? kOk
                          : kNotFound;
             });
}

int32_t TDocuments::UnlockDocument(int32_t doc_id, int32_t doclist_id) {
  return Run({"Error during UnlockDocument : ", OperationFailure::Line::kServerLog},
             [&](db::Session&) {
               Registry().UnlockDoc(registration_.user_num(), doc_id, doclist_id);
               return kOk;
             });
}

int32_t TDocuments::LockCheckDocument(int32_t doc_id, int32_t doclist_id, std::string& status) {
  return Run({"Error during LockCheckDocument : ", OperationFailure::Line::kServerLog},
             [&](db::Session&) {
               return Registry().LockCheckDoc(registration_.user_num(), doc_id, status,
                                              doclist_id)
                          ? kNotFound
                          : kOk;
             });
}

}  // namespace talvex::directory
