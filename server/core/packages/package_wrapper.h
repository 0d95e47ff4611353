#pragma once
// PackageWrapper: the base of the PL/SQL package wrappers. It owns one package call (a query
// with its bind variables) and a recursive lock, and runs every call the same way, driven by
// the routine's declaration (package_routine.h):
//   1. the lock, when the routine is declared locking;
//   2. the instances the call hands back: a query for a cursor result or OUT cursor, a new
//      object of the declared type for an object result or a new object parameter, made on
//      the wrapper's session;
//   3. the call is reset and declared: `function_result` for a function, then one variable
//      per parameter in PL/SQL order, named as the parameter; IN and IN OUT values are set
//      (BOOLEANs as 1, 0 or NULL), objects and cursors bound, OUT ones left NULL;
//   4. the block runs (db::PackageCall: "begin" ... "end;", BOOLEANs through
//      sys.diutil.int_to_bool);
//   5. the result and the OUT and IN OUT values are read back.
// A call that fails frees the instances it made and leaves the lock; the error of the
// database or of the access layer propagates unchanged. Nothing is retried: restoring
// discarded package state is the calling service's business.
//
// The session serialises the calls made on it; a locking routine also serialises the calls
// made on one wrapper object. Other routines must be called by one thread at a time.
#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/package_call.h"
#include "platform/db/query.h"
#include "platform/db/value.h"
#include "server/core/packages/package_routine.h"

namespace talvex::core {

// The value of an IN or IN OUT parameter, or the caller's instance of an object parameter.
class CallArg {
 public:
  template <class T>
    requires std::constructible_from<db::Value, T>
  CallArg(T&& value) : value_(std::forward<T>(value)) {}
  CallArg(db::ObjectValue& object) : object_(&object) {}

  const db::Value& value() const { return value_; }
  db::ObjectValue* object() const { return object_; }

 private:
  db::Value value_;
  db::ObjectValue* object_ = nullptr;
};

// What a call hands back; the instances belong to the caller.
struct CallResult {
  db::Value result;                                 // a plain function result
  std::vector<db::Value> outs;                      // OUT and IN OUT plain values and CLOBs,
                                                    // in PL/SQL order
  std::vector<std::unique_ptr<db::Query>> cursors;  // a cursor result first, then OUT cursors
  std::vector<db::ObjectValue> objects;             // an object result first, then new objects
};

class PackageWrapper {
 public:
  PackageWrapper() = default;
  PackageWrapper(const PackageWrapper&) = delete;
  PackageWrapper& operator=(const PackageWrapper&) = delete;

  // The session the calls run on; set before the first call.
  void SetSession(db::Session* session);
  db::Session* GetSession() const;

 protected:
  // Runs the routine. `args`: one per parameter that is neither OUT nor made by the call (a
  // new object or CLOB), in PL/SQL order: a value, or the caller's instance for an object.
  CallResult Call(const PackageRoutine& routine, const std::vector<CallArg>& args);

 private:
  CallResult CallUnlocked(const PackageRoutine& routine, const std::vector<CallArg>& args);

  db::PackageCall call_;
  std::recursive_mutex lock_;
};

// A new wrapper of class W pointed at `session`.
template <std::derived_from<PackageWrapper> W>
std::unique_ptr<W> WrapperOn(db::Session* session) {
  auto wrapper = std::make_unique<W>();
  wrapper->SetSession(session);
  return wrapper;
}

}  // namespace talvex::core
