#pragma once
// The servant of a factory: answers "CreateInstance" (exactly that name, case-sensitive) with
// a reference to a new object; every other name is unknown.
#include <omniORB4/CORBA.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/orb/registry.h"

namespace talvex::orb {

class FactoryServant final : public PortableServer::ServantBase {
 public:
  // Makes the object for an instance name and answers its reference (a new one, owned by the
  // caller).
  using Creator =
      std::function<CORBA::Object_ptr(const FactoryDecl& factory, const std::string& instance)>;

  FactoryServant(std::shared_ptr<const FactoryDecl> factory, Creator create);

  CORBA::Boolean _dispatch(omniCallHandle& handle) override;
  void* _ptrToInterface(const char* repository_id) override;
  const char* _mostDerivedRepoId() override;

 private:
  std::shared_ptr<const FactoryDecl> factory_;
  Creator create_;
};

}  // namespace talvex::orb
