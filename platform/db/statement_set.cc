/*
 * Builds statement sets and keeps a process-wide list of the live ones. Each constructor rejects
 * duplicate entry names, then adds the set under the registry's mutex, and the destructor removes
 * it. RegisteredStatementSets therefore returns the sets alive at that moment, in construction
 * order. Lookup by entry name is a linear scan.
 */
#include "platform/db/statement_set.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/db/query.h"

namespace talvex::db {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<const StatementSet*> sets;
};

// Made on first use: sets are constants of other modules, made before main in any order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

StatementVariable Substitution(std::string name, std::vector<std::string> neutral) {
  return {std::move(name), otSubst, std::move(neutral)};
}

StatementVariable Unused(std::string name, DataType type) { return {std::move(name), type, {}, true}; }

StatementVariable Object(std::string name, std::string type) {
  return {std::move(name), otObject, {}, false, std::move(type)};
}

void StatementDef::DefineOn(Query& query) const { query.Define(*this); }

StatementSet::StatementSet(std::string name, std::vector<StatementDef> entries)
    : name_(std::move(name)), entries_(std::move(entries)) {
  // Each entry is compared only with those before it, so the second of two equal names is the one
  // reported. The check runs before registration, so a throwing constructor leaves nothing
  // registered.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (std::any_of(entries_.begin(), it, [&](const StatementDef& e) { return e.name == it->name; })) {
      throw std::logic_error("Statement set " + name_ + " has two entries named " + it->name);
    }
  }
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.sets.push_back(this);
}

StatementSet::~StatementSet() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // std::erase removes every occurrence of this pointer from the registry.
  std::erase(registry.sets, this);
}

const StatementDef& StatementSet::operator[](std::string_view name) const {
  for (const StatementDef& e : entries_) {
    if (e.name == name) return e;
  }
  throw std::logic_error("Statement set " + name_ + " has no entry named " + std::string(name));
}

void StatementSet::PrepareOn(Session& session) const {
  for (const StatementDef& entry : entries_) {
    Query query(&session);
    entry.DefineOn(query);
    // Each entry gets its own Query, which is destroyed right after Prepare.
    query.Prepare();
  }
}

std::vector<const StatementSet*> RegisteredStatementSets() {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Returns a copy, so the caller walks it after the lock is released while sets may still come
  // and go.
  return registry.sets;
}

}  // namespace talvex::db
