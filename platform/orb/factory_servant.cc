#include "platform/orb/factory_servant.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/orb/bounded_reader.h"
#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/refusals.h"

namespace talvex::orb {
namespace {

constexpr char kCreateInstance[] = "CreateInstance";

// Request: the instance name (a CORBA string). Reply: the new object's reference.
class CreateInstanceCall final : public omniCallDescriptor {
 public:
  CreateInstanceCall(const FactoryDecl& factory, const FactoryServant::Creator& create)
      : omniCallDescriptor(&CreateInstanceCall::Upcall, kCreateInstance, sizeof(kCreateInstance),
                           false, nullptr, 0, true),
        factory_(factory),
        create_(create) {}

  void unmarshalArguments(cdrStream& in) override {
    RequestBudget budget(UnregisteredRequestLimit());  // a name: no client is registered yet
    try {
      CORBA::String_var name = ReadString(in);
      instance_ = name.in();
    } catch (const CORBA::SystemException&) {
      DropRest(in);  // a name past the budget: the rest is waited for within the host's places
      throw;
    }
  }
  void marshalReturnedValues(cdrStream& out) override {
    CORBA::Object_Helper::marshalObjRef(result_.in(), out);
  }

 private:
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    auto* call = static_cast<CreateInstanceCall*>(descriptor);
    call->result_ = call->create_(call->factory_, call->instance_);
  }

  const FactoryDecl& factory_;
  const FactoryServant::Creator& create_;
  std::string instance_;
  CORBA::Object_var result_;
};

}  // namespace

FactoryServant::FactoryServant(std::shared_ptr<const FactoryDecl> factory, Creator create)
    : factory_(std::move(factory)), create_(std::move(create)) {}

CORBA::Boolean FactoryServant::_dispatch(omniCallHandle& handle) {
  if (std::strcmp(handle.operation_name(), kCreateInstance) != 0) return false;
  const char* peer = handle.peeraddress();
  // No client is registered yet: the request counts against its host's bound, before its name
  // is read.
  const std::string host = HostOfAddress(peer != nullptr ? peer : "");
  HostPlace place;
  if (!place.Take(host)) RefuseHostRequest(handle, this, kCreateInstance, host);
  CreateInstanceCall call(*factory_, create_);
  CallerScope caller(peer);
  handle.upcall(this, call);
  return true;
}

void* FactoryServant::_ptrToInterface(const char* repository_id) {
  if (factory_->repository_id == repository_id) return this;
  return omniServant::_ptrToInterface(repository_id);
}

const char* FactoryServant::_mostDerivedRepoId() { return factory_->repository_id.c_str(); }

}  // namespace talvex::orb
