#pragma once
// TDocuments: the documents object (folders, files, document events, full-text search), one
// per client; RegisterUser binds it to the client's "Kernel" session.
#include <cstdint>
#include <memory>

#include "server/registration/registered_object.h"
#include "server/remote/documents_interface.h"

namespace talvex::core {
class TDocumentsPackage;
}

namespace talvex::directory {

class TDocuments final : public registration::RegisteredObject<remote::IDocuments> {
 public:
  TDocuments();
  // With Light -1 it lets its session go; the client's "Kernel" session stays with the
  // session manager either way. Never throws.
  ~TDocuments() override;

  // Light decides only what destruction does; a read answers 0.
  int32_t Get_Light() override { return 0; }
  void Set_Light(int32_t value) override { light_ = value; }

 private:
  // DOCUMENTS on the session, the user registered in it (regime 1).
  void Registering() override;

  int32_t light_ = 0;
  std::unique_ptr<core::TDocumentsPackage> package_;
};

}  // namespace talvex::directory
