#include "platform/orb/broker.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/optionalFeatures.h>  // links the code sets (UCS-4 and the others)

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/orb/errors.h"
#include "platform/orb/factory_servant.h"
#include "platform/orb/object_servant.h"
#include "platform/orb/registry.h"
#include "platform/text/format.h"

namespace talvex::orb {
namespace {

std::atomic<bool> g_broker_exists{false};

// The servant reference that the POA does not hold: released after deactivation.
struct ServantRelease {
  void operator()(PortableServer::ServantBase* servant) const { servant->_remove_ref(); }
};

}  // namespace

struct Broker::State {
  CORBA::ORB_var orb;
  PortableServer::POA_var objects_poa;    // RootPOA: system ids for the objects
  PortableServer::POA_var factories_poa;  // omniINSPOA: fixed keys for the factories
  std::function<void(const std::string&)> error_log;
  std::atomic<bool> shut_down{false};

  mutable std::mutex mutex;  // guards the maps below
  std::map<std::string, CORBA::Object_var> factory_refs;
  std::map<std::string, std::unique_ptr<ObjectServant, ServantRelease>> objects;  // by object id

  void ActivateFactory(std::shared_ptr<const FactoryDecl> factory);
  CORBA::Object_ptr CreateObject(const FactoryDecl& factory, const std::string& instance);
};

Broker::Broker(int& argc, char** argv) : state_(std::make_unique<State>()) {
  if (g_broker_exists.exchange(true)) throw Error("A broker already exists in this process");
  static const char* defaults[][2] = {{"nativeCharCodeSet", "UTF-8"},
                                      {"nativeWCharCodeSet", "UCS-4"},
                                      {"giopMaxMsgSize", "134217728"},
                                      {nullptr, nullptr}};
  try {
    state_->orb = CORBA::ORB_init(argc, argv, "omniORB4", defaults);
    CORBA::Object_var root = state_->orb->resolve_initial_references("RootPOA");
    state_->objects_poa = PortableServer::POA::_narrow(root);
    CORBA::Object_var ins = state_->orb->resolve_initial_references("omniINSPOA");
    state_->factories_poa = PortableServer::POA::_narrow(ins);
    PortableServer::POAManager_var objects_manager = state_->objects_poa->the_POAManager();
    objects_manager->activate();
    PortableServer::POAManager_var factories_manager = state_->factories_poa->the_POAManager();
    factories_manager->activate();
  } catch (const CORBA::Exception& e) {
    g_broker_exists = false;
    throw Error(std::string("Cannot start the broker: ") + e._name());
  }
}

Broker::~Broker() {
  ListenForFactories(nullptr);
  {
    std::lock_guard lock(state_->mutex);
    state_->factory_refs.clear();
  }
  try {
    if (!state_->shut_down) state_->orb->shutdown(true);
    state_->orb->destroy();
  } catch (const CORBA::Exception&) {
    // Nothing left to do about it while going away.
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->objects.clear();
  }
  g_broker_exists = false;
}

void Broker::ActivateFactories() {
  for (auto& factory : ListenForFactories([this](std::shared_ptr<const FactoryDecl> factory) {
         state_->ActivateFactory(std::move(factory));
       })) {
    state_->ActivateFactory(std::move(factory));
  }
}

void Broker::State::ActivateFactory(std::shared_ptr<const FactoryDecl> factory) {
  std::string key = factory->interface_name;
  auto* servant = new FactoryServant(std::move(factory),
                                     [this](const FactoryDecl& decl, const std::string& instance) {
                                       return CreateObject(decl, instance);
                                     });
  PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(key.c_str());
  factories_poa->activate_object_with_id(id, servant);
  servant->_remove_ref();  // the POA holds it
  CORBA::Object_var ref = factories_poa->id_to_reference(id);
  std::lock_guard lock(mutex);
  factory_refs[key] = ref._retn();
}

CORBA::Object_ptr Broker::State::CreateObject(const FactoryDecl& factory,
                                              const std::string& instance) {
  try {
    std::unique_ptr<RemoteObject> object = factory.create();
    std::optional<SkeletonClass> skeleton = FindSkeleton(factory.iid);
    if (!skeleton) {
      throw Error(text::Format("CORBA server skeleton not registered for object %s", {instance}));
    }
    if (!skeleton->implemented_by(*object)) {
      throw Error("Object " + instance + " does not implement " + skeleton->decl->name);
    }
    std::string repository_id = RepositoryIdOf(factory.iid).value_or(skeleton->decl->repository_id);
    std::unique_ptr<ObjectServant, ServantRelease> servant(
        new ObjectServant(*skeleton->decl, std::move(object)));
    CORBA::Object_var ref = objects_poa->create_reference(repository_id.c_str());
    PortableServer::ObjectId_var id = objects_poa->reference_to_id(ref);
    objects_poa->activate_object_with_id(id, servant.get());
    std::lock_guard lock(mutex);
    objects.emplace(std::string(reinterpret_cast<const char*>(id->NP_data()), id->length()),
                    std::move(servant));
    return ref._retn();
  } catch (const CORBA::Exception&) {
    throw;
  } catch (const std::exception& e) {
    if (error_log) error_log(e.what());
    throw CORBA::UNKNOWN(0, CORBA::COMPLETED_NO);
  }
}

void Broker::Run() { state_->orb->run(); }

void Broker::Shutdown() {
  state_->shut_down = true;
  state_->orb->shutdown(false);
}

std::size_t Broker::ReleaseIdleObjects(const ReleasePolicy& policy,
                                       std::chrono::steady_clock::time_point now) {
  std::vector<std::pair<std::string, std::unique_ptr<ObjectServant, ServantRelease>>> released;
  {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->objects.begin(); it != state_->objects.end();) {
      if (it->second->MayRelease(policy, now)) {
        released.emplace_back(it->first, std::move(it->second));
        it = state_->objects.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& [id, servant] : released) {
    PortableServer::ObjectId oid(static_cast<CORBA::ULong>(id.size()),
                                 static_cast<CORBA::ULong>(id.size()),
                                 reinterpret_cast<CORBA::Octet*>(id.data()), false);
    try {
      state_->objects_poa->deactivate_object(oid);
    } catch (const CORBA::Exception&) {
      // Already gone with its adapter: only our reference is left to release.
    }
  }
  return released.size();
}

std::size_t Broker::ObjectCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->objects.size();
}

void Broker::SetErrorLog(std::function<void(const std::string&)> log) {
  state_->error_log = std::move(log);
}

std::string Broker::FactoryIor(std::string_view interface_name) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->factory_refs.find(std::string(interface_name));
  if (it == state_->factory_refs.end()) {
    throw Error("No active factory " + std::string(interface_name));
  }
  CORBA::String_var ior = state_->orb->object_to_string(it->second);
  return ior.in();
}

CORBA::ORB* Broker::orb() const { return state_->orb.in(); }

}  // namespace talvex::orb
