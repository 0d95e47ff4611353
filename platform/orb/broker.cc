#include "platform/orb/broker.h"

#include <fstream>
#include <unordered_map>
#include <omniORB4/CORBA.h>
#include <omniORB4/optionalFeatures.h>  // links the code sets (UCS-4 and the others)
#include <orbParameters.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/orb/bounded_reader.h"
#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/connection_gate.h"
#include "platform/orb/errors.h"
#include "platform/orb/factory_servant.h"
#include "platform/orb/host_connections.h"
#include "platform/orb/object_servant.h"
#include "platform/orb/peer_hosts.h"
#include "platform/orb/refusal_log.h"
#include "platform/orb/refusals.h"
#include "platform/orb/registry.h"
#include "platform/orb/unregistered_connections.h"
#include "platform/text/format.h"

namespace talvex::orb {
namespace {

std::atomic<bool> g_broker_exists{false};

// CreateInstance refused because the caller's host holds its limit of unregistered objects.
struct HostLimitReached {
  Refusal refusal;
};

// The servant reference that the POA does not hold: released after deactivation.
struct ServantRelease {
  void operator()(PortableServer::ServantBase* servant) const { servant->_remove_ref(); }
};

// An object's id, and with it the last part of its object key: random and long, so that
// knowing one's own key tells nothing about another client's.
constexpr std::size_t kObjectIdBytes = 20;

std::string RandomObjectId() {
  std::string id(kObjectIdBytes, '\0');
  std::size_t filled = 0;
  while (filled < id.size()) {
    const ssize_t got = getrandom(id.data() + filled, id.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  return id;
}

// A POA object id over the bytes of `id`, which must outlive it.
PortableServer::ObjectId ObjectIdOver(std::string& id) {
  return PortableServer::ObjectId(static_cast<CORBA::ULong>(id.size()),
                                  static_cast<CORBA::ULong>(id.size()),
                                  reinterpret_cast<CORBA::Octet*>(id.data()), false);
}

struct LiveObject {
  std::unique_ptr<ObjectServant, ServantRelease> servant;
  std::string creator_host;  // CallerHost() of its CreateInstance
};

}  // namespace

struct Broker::State {
  CORBA::ORB_var orb;
  PortableServer::POA_var objects_poa;    // child of the RootPOA: random user-assigned ids
  PortableServer::POA_var factories_poa;  // omniINSPOA: fixed keys for the factories
  std::function<void(const std::string&)> error_log;
  std::atomic<bool> shut_down{false};
  std::atomic<std::size_t> unregistered_limit{std::numeric_limits<std::size_t>::max()};

  mutable std::mutex mutex;  // guards the maps below
  std::map<std::string, CORBA::Object_var> factory_refs;
  std::map<std::string, LiveObject> objects;  // by object id
  // Per creator host, the ids of its objects that were not registered when last looked at (a
  // released or registered one leaves at the next look): the limit's count walks these, not
  // every live object under the lock.
  std::unordered_map<std::string, std::vector<std::string>> unregistered_by_host;
  // The ports the broker listens on, as they were once it started: the connections to these
  // are clients' (the process may listen elsewhere too, for the admin page).
  std::set<int> ports;
  // The connections of each peer host, admitted at omniORB's look at each.
  std::unique_ptr<HostConnections> connections;
  // The connections no registered client's request came on, and their half-sent messages.
  std::unique_ptr<UnregisteredConnections> unregistered;

  void ActivateFactory(std::shared_ptr<const FactoryDecl> factory);
  CORBA::Object_ptr CreateObject(const FactoryDecl& factory, const std::string& instance);
  // Live objects made for callers from `host` that no client registered through. A walk over
  // that host's unregistered ones, which the limit itself keeps few. REQUIRES: mutex held.
  std::size_t UnregisteredObjectsOf(const std::string& host);
};

int SystemListenLimit() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int limit = -1;
  return in >> limit ? limit : -1;
}

Broker::Broker(int& argc, char** argv) : state_(std::make_unique<State>()) {
  if (g_broker_exists.exchange(true)) throw Error("A broker already exists in this process");
  // Wide characters as UTF-16: omniORB 4.2.5 holding them as UCS-4 writes past its buffer
  // when a client's wide code set is UTF-16, as desktop clients' is.
  // Threads: omniORB gives each connection a thread of its own; past a few hundred mostly idle
  // connections the machine does little but switch between them. The first 64 connections
  // keep their own threads (the quickest road for few clients); beyond that, requests are
  // served by a pool of at most 256 threads, whatever the number of connections (a thread
  // per connection again once they drop below 48). The pool stays larger than the connections
  // that keep their own threads: a pool thread handed such a connection waits until its own
  // thread lets go, and a pool of 16 beside 54 of them stalled every other client (a pool of
  // 32 gave 91,000 keep-alives a second back to back at 1,000 clients against 69,000 with 128,
  // a p99 of 39 ms against 54). A thread reads a message's header and first 8 KiB before any
  // request is known, without a deadline: a connection that sends no more is closed by the
  // idle scan (inConScanPeriod) after 180 s, and until then holds that thread, its own or
  // the pool's. So what one host's half-sent messages hold is bounded by its connections
  // (host_connections.h), and the pool is four times what talvex-server lets one host hold (64
  // connections): a quarter of it at most, whatever order its connections come in (measured
  // with load_bench under a machine loaded to 27: a pool of 512 was no slower than one of 128
  // at 1,000 clients); and what every host's together hold, before a registered client's
  // request came on their connections, by a part of the pool and a time for each message
  // (unregistered_connections.h). The rest of a larger message must come within a minute
  // (serverCallTimeOutPeriod), or its connection closes. A connection is watched again as soon
  // as its call ends, and the pool's threads do not stay on a connection after a call: desktop
  // clients call now and then, and a thread waiting on one of them is a thread the others
  // lack. What one client may hold of these threads once its request is known is the
  // servants' rule (call_admission.h): one call at a time per object, a contact's calls and a
  // host's requests before registration bounded in flight, refusals that wait for nothing.
  static const char* defaults[][2] = {{"nativeCharCodeSet", "UTF-8"},
                                      {"nativeWCharCodeSet", "UTF-16"},
                                      {"giopMaxMsgSize", "134217728"},
                                      {"threadPerConnectionUpperLimit", "64"},
                                      {"threadPerConnectionLowerLimit", "48"},
                                      {"maxServerThreadPoolSize", "256"},
                                      {"serverCallTimeOutPeriod", "60000"},
                                      {"inConScanPeriod", "180"},
                                      {"listenBacklog", kListenBacklogText},
                                      {"connectionWatchImmediate", "1"},
                                      {"threadPoolWatchConnection", "0"},
                                      {nullptr, nullptr}};
  try {
    state_->orb = CORBA::ORB_init(argc, argv, "omniORB4", defaults);
    CORBA::Object_var root_object = state_->orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var root = PortableServer::POA::_narrow(root_object);
    PortableServer::POAManager_var objects_manager = root->the_POAManager();
    CORBA::PolicyList policies(1);
    policies.length(1);
    policies[0] = root->create_id_assignment_policy(PortableServer::USER_ID);
    state_->objects_poa = root->create_POA("objects", objects_manager, policies);
    policies[0]->destroy();
    CORBA::Object_var ins = state_->orb->resolve_initial_references("omniINSPOA");
    state_->factories_poa = PortableServer::POA::_narrow(ins);
    objects_manager->activate();
    PortableServer::POAManager_var factories_manager = state_->factories_poa->the_POAManager();
    factories_manager->activate();
    state_->ports = ListeningPorts();
    state_->connections = std::make_unique<HostConnections>(state_->ports);
    state_->unregistered = std::make_unique<UnregisteredConnections>(state_->ports);
    GateConnections(state_->connections.get(), state_->unregistered.get());
  } catch (const CORBA::Exception& e) {
    g_broker_exists = false;
    throw Error(std::string("Cannot start the broker: ") + e._name());
  }
}

Broker::~Broker() {
  GateConnections(nullptr, nullptr);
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
    std::string host = CallerHost();
    // The limit is checked and the object entered in one step, so that parallel requests
    // from one host cannot pass it together.
    std::lock_guard lock(mutex);
    const std::size_t limit = unregistered_limit.load();
    if (UnregisteredObjectsOf(host) >= limit) {
      throw HostLimitReached{UnregisteredObjects(instance, host, limit)};
    }
    std::string id;
    do {
      id = RandomObjectId();
    } while (objects.contains(id));
    PortableServer::ObjectId oid = ObjectIdOver(id);
    // create_reference_with_id keeps the type id in the reference; activation alone would not.
    CORBA::Object_var ref = objects_poa->create_reference_with_id(oid, repository_id.c_str());
    objects_poa->activate_object_with_id(oid, servant.get());
    unregistered_by_host[host].push_back(id);
    objects.emplace(std::move(id), LiveObject{std::move(servant), std::move(host)});
    return ref._retn();
  } catch (const CORBA::Exception&) {
    throw;
  } catch (const HostLimitReached& reached) {
    // A refusal for now, not a failure: the caller may try again once its host's objects
    // registered or went, and a client's broker tells TRANSIENT so.
    RefuseRead(reached.refusal);
  } catch (const std::exception& e) {
    if (error_log) error_log(e.what());
    throw CORBA::UNKNOWN(0, CORBA::COMPLETED_NO);
  }
}

std::size_t Broker::State::UnregisteredObjectsOf(const std::string& host) {
  const auto it = unregistered_by_host.find(host);
  if (it == unregistered_by_host.end()) return 0;
  std::erase_if(it->second, [&](const std::string& id) {
    const auto object = objects.find(id);
    return object == objects.end() || object->second.servant->EverRegistered();
  });
  const std::size_t count = it->second.size();
  if (count == 0) unregistered_by_host.erase(it);
  return count;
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
    // Looked up once, at the first object that asks.
    std::optional<std::set<std::string>> connected;
    for (auto it = state_->objects.begin(); it != state_->objects.end();) {
      const std::string& host = it->second.creator_host;
      const auto creator_connected = [&] {
        // Without the broker's ports known, no connection can be told apart: time decides.
        if (host.empty() || state_->ports.empty()) return true;
        if (!connected) connected = HostsConnectedTo(state_->ports);
        return connected->contains(host);
      };
      if (it->second.servant->MayRelease(policy, now, creator_connected)) {
        released.emplace_back(it->first, std::move(it->second.servant));
        it = state_->objects.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& [id, servant] : released) {
    PortableServer::ObjectId oid = ObjectIdOver(id);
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

void Broker::SetUnregisteredObjectLimit(std::size_t most) { state_->unregistered_limit = most; }

void Broker::SetUnregisteredRequestLimit(std::size_t octets) {
  orb::SetUnregisteredRequestLimit(octets);
}

void Broker::SetContactCallLimit(int most) { orb::SetContactCallLimit(most); }

void Broker::SetUnregisteredCallLimit(int most) { SetHostCallLimit(most); }

void Broker::SetHostConnectionLimit(int most) { state_->connections->SetLimit(most); }

void Broker::SetHalfSentSeconds(int seconds) {
  state_->unregistered->SetMessageTime(std::chrono::seconds(std::max(seconds, 0)));
}

void Broker::SetHalfSentPoolPercent(int percent) {
  const long pool = static_cast<long>(omni::orbParameters::maxServerThreadPoolSize);
  const long part = percent > 0 ? std::max(1L, pool * std::min(percent, 100) / 100) : 0;
  state_->unregistered->SetHalfSentLimit(static_cast<int>(part));
}

int Broker::HalfSentLimit() const { return state_->unregistered->HalfSentLimit(); }

std::size_t Broker::ShutExcessConnections() {
  // One walk for both: the half-sent messages first, so that a host's excess counts none of
  // those connections twice.
  std::vector<PeerConnection> connections = ConnectionsTo(state_->ports);
  const std::size_t late = state_->unregistered->Sweep(connections);
  return late + state_->connections->ShutExcess(connections);
}

void Broker::SetRefusalLog(std::function<void(const std::string&)> log) {
  Refusals().SetWriter(std::move(log));
}

void Broker::FlushRefusalLog() { Refusals().Flush(); }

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
