#pragma once
// The broker layer's registries, filled at start-up and read for every object made and every
// stub bound: stub classes, repository ids and skeleton classes by interface IID, and the
// factories in registration order. Each is guarded by a readers/writer lock: look-ups read,
// registrations write. Safe to call from any thread. The first registration of an IID wins.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orb/operation.h"
#include "platform/orb/remote_object.h"

namespace CORBA {
class Object;
}

namespace talvex::orb {

class Stub;

// Makes the stub of a remote object's reference (the reference is duplicated).
using StubMaker = std::unique_ptr<Stub> (*)(CORBA::Object* object);

// What serves an interface: its declaration, and the test that an implementing object really
// implements it (it is then reached through the declaration's methods).
struct SkeletonClass {
  const InterfaceDecl* decl;
  bool (*implemented_by)(const RemoteObject& object);
};

template <class I>
SkeletonClass SkeletonOf(const InterfaceDecl& decl) {
  return {&decl,
          [](const RemoteObject& object) { return dynamic_cast<const I*>(&object) != nullptr; }};
}

// A factory answers "CreateInstance" with a new object of its own each time.
struct FactoryDecl {
  std::string interface_name;  // "KernelFactory": also the factory's fixed object key
  std::string instance_name;   // "Kernel"
  std::string repository_id;   // "IDL:TalvexServer/KernelFactory:1.0"
  std::string iid;             // the interface that the objects implement
  std::function<std::unique_ptr<RemoteObject>()> create;
};

void RegisterStub(std::string_view iid, StubMaker maker);
void RegisterInterfaceId(std::string_view iid, std::string_view repository_id);
void RegisterSkeleton(std::string_view iid, SkeletonClass skeleton);
// Adds the factory; when a broker has already activated the registered factories, the
// listener (the broker) activates this one at once.
void RegisterFactory(FactoryDecl factory);

// Throws Error "CORBA client stub not registered" for an IID without a stub class.
std::unique_ptr<Stub> CreateStub(std::string_view iid, CORBA::Object* object);
std::optional<std::string> RepositoryIdOf(std::string_view iid);
std::optional<SkeletonClass> FindSkeleton(std::string_view iid);
std::vector<std::shared_ptr<const FactoryDecl>> Factories();

// The broker listens for factories registered after it activated the others; an empty
// function stops listening. Returns the factories registered so far, atomically with the
// change.
std::vector<std::shared_ptr<const FactoryDecl>> ListenForFactories(
    std::function<void(std::shared_ptr<const FactoryDecl>)> listener);

}  // namespace talvex::orb
