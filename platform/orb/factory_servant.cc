#include "platform/orb/factory_servant.h"

#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/orb/bounded_reader.h"
#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/message_progress.h"
#include "platform/orb/refusals.h"

namespace talvex::orb {
namespace {

constexpr char kCreateInstance[] = "CreateInstance";

// Request: the instance name (a CORBA string). Reply: the new object's reference. No client is
// registered yet: admitted among its host's requests once its message came whole, and until
// then its thread is one of the half-sent messages', within their bounds.
class CreateInstanceCall final : public omniCallDescriptor {
 public:
  CreateInstanceCall(const FactoryDecl& factory, const FactoryServant::Creator& create,
                     RequestConnection connection)
      : omniCallDescriptor(&CreateInstanceCall::Upcall, kCreateInstance, sizeof(kCreateInstance),
                           false, nullptr, 0, true),
        factory_(factory),
        create_(create),
        connection_(std::move(connection)) {}

  void unmarshalArguments(cdrStream& in) override {
    RequestBudget budget(UnregisteredRequestLimit());  // a name: no client is registered yet
    ReadRequest(in, connection_, [&] {
      CORBA::String_var name = ReadString(in);
      instance_ = name.in();
    });
  }
  void marshalReturnedValues(cdrStream& out) override {
    CORBA::Object_Helper::marshalObjRef(result_.in(), out);
  }

 private:
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    auto* call = static_cast<CreateInstanceCall*>(descriptor);
    if (!call->place_.Take(call->connection_.host)) {
      RefuseRead(HostRequest(kCreateInstance, call->connection_.host));
    }
    call->result_ = call->create_(call->factory_, call->instance_);
  }

  const FactoryDecl& factory_;
  const FactoryServant::Creator& create_;
  const RequestConnection connection_;
  HostPlace place_;  // held until the reply is written
  std::string instance_;
  CORBA::Object_var result_;
};

}  // namespace

FactoryServant::FactoryServant(std::shared_ptr<const FactoryDecl> factory, Creator create)
    : factory_(std::move(factory)), create_(std::move(create)) {}

CORBA::Boolean FactoryServant::_dispatch(omniCallHandle& handle) {
  if (std::strcmp(handle.operation_name(), kCreateInstance) != 0) return false;
  RequestConnection connection = ConnectionOf(handle, kCreateInstance, false);
  LimitRestOfRequest(handle, connection);
  CreateInstanceCall call(*factory_, create_, std::move(connection));
  CallerScope caller(handle.peeraddress());
  handle.upcall(this, call);
  return true;
}

void* FactoryServant::_ptrToInterface(const char* repository_id) {
  if (factory_->repository_id == repository_id) return this;
  return omniServant::_ptrToInterface(repository_id);
}

const char* FactoryServant::_mostDerivedRepoId() { return factory_->repository_id.c_str(); }

}  // namespace talvex::orb
