/*
 * Makes client-side CORBA calls through omniORB call descriptors. Stub::Invoke wraps an Operation
 * and its value slots in a ClientCall, whose marshal hooks hand off to WriteArguments and
 * ReadResults. CreateInstance sends a factory the instance name and takes back the object
 * reference in the reply. Both invoke through the reference's omniObjRef and turn a CORBA
 * exception into CallFailed, carrying an unreachable flag and a description; other exceptions pass
 * through unchanged. CreateRemoteObject chains CreateInstance with the registry's CreateStub.
 */
#include "platform/orb/stub.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/minorCode.h>

#include <cstring>
#include <string>

#include "platform/orb/errors.h"
#include "platform/orb/marshal.h"
#include "platform/orb/registry.h"

namespace talvex::orb {
namespace {

// Whether a call failed because no connection to the object's address could be made.
bool Unreachable(const CORBA::Exception& e) {
  // Only TRANSIENT with minor TRANSIENT_ConnectFailed counts as unreachable; a TRANSIENT with any
  // other minor does not.
  const CORBA::TRANSIENT* transient = CORBA::TRANSIENT::_downcast(&e);
  return transient != nullptr && transient->minor() == omni::TRANSIENT_ConnectFailed;
}

// What the caller is told of the exception that failed a call.
RaisedException Described(const CORBA::Exception& e) {
  RaisedException described;
  described.name = e._name();
  // A user exception keeps only its name; minor, minor_name and completed stay at their defaults.
  if (const CORBA::SystemException* system = CORBA::SystemException::_downcast(&e)) {
    described.minor = system->minor();
    const char* minor_name = system->NP_minorString();
    // NP_minorString may return null for a minor it does not name, which is recorded as empty.
    described.minor_name = minor_name != nullptr ? minor_name : "";
    switch (system->completed()) {
      case CORBA::COMPLETED_YES: described.completed = "yes"; break;
      case CORBA::COMPLETED_NO: described.completed = "no"; break;
      // COMPLETED_MAYBE, and any other value, is reported as "maybe".
      default: described.completed = "maybe"; break;
    }
  }
  return described;
}

// The client side of one call. It has no local-call function, so omniORB marshals it even
// when the object lives in this process.
class ClientCall final : public omniCallDescriptor {
 public:
  // The operation length counts the terminating NUL, for example 5 for "Ping";
  // sizeof("CreateInstance") below likewise gives 15.
  ClientCall(const Operation& op, Value* slots, std::size_t& read)
      : omniCallDescriptor(nullptr, op.name, std::strlen(op.name) + 1, false, nullptr, 0, false),
        op_(op),
        slots_(slots),
        read_(read) {}

  void marshalArguments(cdrStream& out) override { WriteArguments(out, op_, slots_); }
  void unmarshalReturnedValues(cdrStream& in) override { ReadResults(in, op_, slots_, read_); }

 private:
  // These refer to Invoke's arguments; the descriptor lives only on Invoke's stack, so they stay
  // valid for the whole call.
  const Operation& op_;
  Value* slots_;
  std::size_t& read_;
};

// Request: the instance name as a CORBA string. Reply: an object reference.
class CreateInstanceCall final : public omniCallDescriptor {
 public:
  explicit CreateInstanceCall(const std::string& instance_name)
      : omniCallDescriptor(nullptr, "CreateInstance", sizeof("CreateInstance"), false, nullptr, 0,
                           false),
        instance_name_(instance_name) {}

  void marshalArguments(cdrStream& out) override { out.marshalString(instance_name_.c_str()); }
  void unmarshalReturnedValues(cdrStream& in) override {
    result_ = CORBA::Object_Helper::unmarshalObjRef(in);
  }
  // _retn hands the reference to the caller, who must release it; CreateRemoteObject keeps it in
  // an Object_var.
  CORBA::Object_ptr TakeResult() { return result_._retn(); }

 private:
  // Refers to CreateInstance's argument, which outlives the local descriptor.
  const std::string& instance_name_;
  CORBA::Object_var result_;
};

}  // namespace

CORBA::Object* CreateInstance(CORBA::Object* factory, const std::string& instance_name) {
  if (CORBA::is_nil(factory)) throw Error("CreateInstance on a nil reference");
  CreateInstanceCall call(instance_name);
  try {
    // _invoke marshals the request, sends it and waits for the reply, calling
    // unmarshalReturnedValues on success.
    factory->_PR_getobj()->_invoke(call);
  } catch (const CORBA::Exception& e) {
    throw CallFailed(std::string("CreateInstance failed: ") + e._name(), Unreachable(e), Described(e));
  }
  // Reached only after a reply was read, so result_ holds the reference.
  return call.TakeResult();
}

std::unique_ptr<Stub> CreateRemoteObject(CORBA::Object* factory, const std::string& instance_name,
                                         std::string_view iid) {
  // The Object_var releases this reference on return; the StubMaker duplicates it, so the stub
  // holds its own.
  CORBA::Object_var object = CreateInstance(factory, instance_name);
  return CreateStub(iid, object.in());
}

// The duplicate makes the stub own a reference of its own, which the destructor releases.
Stub::Stub(CORBA::Object* object, const InterfaceDecl& decl)
    : object_(CORBA::Object::_duplicate(object)), decl_(decl) {}

Stub::~Stub() { CORBA::release(object_); }

void Stub::Invoke(const Operation& op, Value* slots, std::size_t& read) const {
  // Checked before _PR_getobj, since a nil reference has no object to invoke through.
  if (CORBA::is_nil(object_)) throw Error("CORBA call on a nil reference");
  ClientCall call(op, slots, read);
  try {
    object_->_PR_getobj()->_invoke(call);
  } catch (const CORBA::Exception& e) {
    throw CallFailed(std::string("CORBA call ") + op.name + " failed: " + e._name(), Unreachable(e),
                     Described(e));
  }
}

void Stub::ThrowUndeclared() { throw Error("Operation not declared by the interface"); }

}  // namespace talvex::orb
