/*
 * Keeps four process-wide registries, each built on first use by a function-local static. Stubs,
 * repository ids and skeletons live in ByIid lists keyed by IID, and factories live in
 * FactoryRegistry beside one listener. Registrations take an exclusive lock, while look-ups and
 * Factories take a shared one. RegisterFactory and ListenForFactories use the same factory lock,
 * so a factory registered while the listener changes either appears in the returned list or
 * reaches the new listener.
 */
#include "platform/orb/registry.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/orb/errors.h"
#include "platform/orb/stub.h"

namespace talvex::orb {
namespace {

// Pairs of IID and entry in registration order; the first pair of an IID wins.
template <class T>
class ByIid {
 public:
  // Never replaces an entry: a second registration of an IID is appended, and because Find scans
  // from the front, it is never returned.
  void Add(std::string_view iid, T entry) {
    std::unique_lock lock(mutex_);
    entries_.emplace_back(std::string(iid), std::move(entry));
  }
  // Linear scan in registration order; returns a copy of the entry, so the caller holds nothing
  // once the shared lock is released.
  std::optional<T> Find(std::string_view iid) const {
    std::shared_lock lock(mutex_);
    for (const auto& [key, entry] : entries_) {
      if (key == iid) return entry;
    }
    return std::nullopt;
  }

 private:
  // Mutable so that the const Find can take the lock.
  mutable std::shared_mutex mutex_;
  std::vector<std::pair<std::string, T>> entries_;
};

ByIid<StubMaker>& Stubs() {
  static ByIid<StubMaker> registry;
  return registry;
}
ByIid<std::string>& InterfaceIds() {
  static ByIid<std::string> registry;
  return registry;
}
ByIid<SkeletonClass>& Skeletons() {
  static ByIid<SkeletonClass> registry;
  return registry;
}

struct FactoryRegistry {
  std::shared_mutex mutex;
  std::vector<std::shared_ptr<const FactoryDecl>> factories;
  std::function<void(std::shared_ptr<const FactoryDecl>)> listener;
};
FactoryRegistry& FactoryList() {
  static FactoryRegistry registry;
  return registry;
}

}  // namespace

void RegisterStub(std::string_view iid, StubMaker maker) { Stubs().Add(iid, maker); }

void RegisterInterfaceId(std::string_view iid, std::string_view repository_id) {
  InterfaceIds().Add(iid, std::string(repository_id));
}

void RegisterSkeleton(std::string_view iid, SkeletonClass skeleton) {
  Skeletons().Add(iid, skeleton);
}

void RegisterFactory(FactoryDecl factory) {
  auto entry = std::make_shared<const FactoryDecl>(std::move(factory));
  std::function<void(std::shared_ptr<const FactoryDecl>)> listener;
  {
    FactoryRegistry& registry = FactoryList();
    std::unique_lock lock(registry.mutex);
    registry.factories.push_back(entry);
    // The listener is copied under the lock and called after the lock is released. This lets the
    // listener call Factories or RegisterFactory without blocking on a lock its own thread already
    // holds.
    listener = registry.listener;
  }
  if (listener) listener(entry);
}

std::unique_ptr<Stub> CreateStub(std::string_view iid, CORBA::Object* object) {
  std::optional<StubMaker> maker = Stubs().Find(iid);
  // An IID never registered yields nullopt from Find, which becomes this Error.
  if (!maker) throw Error("CORBA client stub not registered");
  return (*maker)(object);
}

std::optional<std::string> RepositoryIdOf(std::string_view iid) { return InterfaceIds().Find(iid); }

std::optional<SkeletonClass> FindSkeleton(std::string_view iid) { return Skeletons().Find(iid); }

std::vector<std::shared_ptr<const FactoryDecl>> Factories() {
  FactoryRegistry& registry = FactoryList();
  std::shared_lock lock(registry.mutex);
  return registry.factories;
}

std::vector<std::shared_ptr<const FactoryDecl>> ListenForFactories(
    std::function<void(std::shared_ptr<const FactoryDecl>)> listener) {
  FactoryRegistry& registry = FactoryList();
  std::unique_lock lock(registry.mutex);
  // An empty function here means later RegisterFactory calls only append to the list.
  registry.listener = std::move(listener);
  return registry.factories;
}

}  // namespace talvex::orb
