#pragma once
// PackageWrapper: the base of the PL/SQL package wrappers. It owns one query and a recursive
// lock and runs every call the same way, driven by the routine's declaration
// (package_routine.h):
//   1. the lock, when the routine is declared locking;
//   2. the query is reset (variables and text);
//   3. `function_result` for a function, then one variable per parameter in PL/SQL order,
//      named as the parameter; IN and IN OUT values are set, OUT ones are left NULL;
//   4. the block of BlockLines() becomes the query's text, line by line, and runs;
//   5. the result and the OUT / IN OUT values are read back.
// Errors of the database and of the access layer propagate unchanged; nothing is retried
// (restoring discarded package state is the calling service's business).
//
// A wrapper's calls run on its session, which serialises them; a locking routine also
// serialises the calls made on one wrapper object. Other routines must be called by one thread
// at a time.
#include <mutex>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/value.h"
#include "server/core/packages/package_routine.h"

namespace talvex::db {
class Session;
}

namespace talvex::core {

struct CallResult {
  db::Value result;             // the function's result (NULL for a procedure)
  std::vector<db::Value> outs;  // each OUT and IN OUT parameter's value, in PL/SQL order
};

class PackageWrapper {
 public:
  PackageWrapper() = default;
  PackageWrapper(const PackageWrapper&) = delete;
  PackageWrapper& operator=(const PackageWrapper&) = delete;

  // The session the calls run on; set before the first call.
  void SetSession(db::Session* session);
  db::Session* GetSession() const;

  // The SQL text of the last call (for diagnostics and tests).
  const std::string& LastBlock() const { return query_.SQL(); }

 protected:
  // Runs the routine with the values of its IN and IN OUT parameters, in PL/SQL order. A
  // BOOLEAN value goes as 1 or 0, a NULL one as NULL.
  CallResult Call(const PackageRoutine& routine, const std::vector<db::Value>& in_values);

 private:
  CallResult CallUnlocked(const PackageRoutine& routine, const std::vector<db::Value>& in_values);

  db::Query query_;
  std::recursive_mutex lock_;
};

}  // namespace talvex::core
