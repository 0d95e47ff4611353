/*
 * Runs one PL/SQL routine call for every package wrapper. Call takes the recursive lock only for
 * routines declared locking, then hands off to CallUnlocked. CallUnlocked makes the instances the
 * call returns, declares the call from the routine, and binds or sets each parameter against the
 * caller's arguments in declaration order. It then executes and reads the plain result and the OUT
 * values back. The session is held by the shared package call, and the cursors and objects made
 * here end up owned by the returned CallResult.
 */
#include "server/core/packages/package_wrapper.h"

#include <stdexcept>

#include "platform/db/errors.h"

namespace talvex::core {

namespace {

// Cursors and objects come back as instances in CallResult rather than as values, so they are
// skipped when the plain result and OUT values are read.
bool IsInstance(db::DataType type) { return type == db::otObject || type == db::otCursor; }

}  // namespace

void PackageWrapper::SetSession(db::Session* session) { call_.SetSession(session); }

db::Session* PackageWrapper::GetSession() const { return call_.GetSession(); }

CallResult PackageWrapper::Call(const PackageRoutine& routine, const std::vector<CallArg>& args) {
  if (!routine.locking) return CallUnlocked(routine, args);
  // lock_ is a recursive mutex, so the same thread may take it again without blocking.
  std::lock_guard guard(lock_);
  return CallUnlocked(routine, args);
}

CallResult PackageWrapper::CallUnlocked(const PackageRoutine& routine,
                                        const std::vector<CallArg>& args) {
  db::Session* session = GetSession();
  // Checked before anything is made, so a missing session fails with no instances created.
  if (session == nullptr) throw db::DbError("The package wrapper has no session");

  // The instances first, in the order CallResult lists them; the objects are bound once the
  // vector no longer grows.
  CallResult out;
  // Example: an object result plus one NewObject parameter gives objects[0] for the result and
  // objects[1] for the parameter; the binding loop below must visit them in that same order
  // through next_object.
  auto make = [&](db::DataType type, const std::string& object_type) {
    if (type == db::otCursor) out.cursors.push_back(std::make_unique<db::Query>(session));
    if (type == db::otObject) out.objects.emplace_back(*session, "\"" + object_type + "\"");
  };
  if (routine.result) make(*routine.result, routine.result_object_type);
  // An IN cursor that is not a new instance gets no instance here and takes a caller argument
  // instead.
  for (const PackageParam& p : routine.params)
    if (p.new_instance || (p.type == db::otCursor && p.mode != ParamMode::kIn))
      make(p.type, p.object_type);

  DeclareCall(call_, routine);
  size_t next_cursor = 0, next_object = 0, next_arg = 0;
  // Comparing the optional result type with a type is false for a procedure, so procedures bind no
  // result.
  if (routine.result == db::otCursor)
    call_.BindCursor(db::PackageCall::kResult, out.cursors[next_cursor++].get());
  if (routine.result == db::otObject)
    call_.BindObject(db::PackageCall::kResult, &out.objects[next_object++]);
  for (const PackageParam& p : routine.params) {
    // These conditions repeat the creation loop's tests, so each index taken from next_cursor or
    // next_object lines up with the instance made for this parameter.
    if (p.type == db::otCursor && p.mode != ParamMode::kIn) {
      call_.BindCursor(p.name, out.cursors[next_cursor++].get());
    } else if (p.new_instance && p.type == db::otObject) {
      call_.BindObject(p.name, &out.objects[next_object++]);
    } else if (p.new_instance || p.mode == ParamMode::kOut) {
      // A new CLOB starts empty; OUT values get none.
    } else {
      // A wrong count or kind is a mistake in a wrapper method, not in its caller's data.
      if (next_arg == args.size())
        throw std::logic_error("too few arguments for " + routine.package + "." + routine.name);
      const CallArg& arg = args[next_arg++];
      if (p.type == db::otObject) {
        // The caller's instance arrives by pointer, so an argument built from a plain value has a
        // null object and is rejected here.
        if (arg.object() == nullptr)
          throw std::logic_error(p.name + " of " + routine.name + " takes an object");
        call_.BindObject(p.name, arg.object());
      } else {
        call_.SetValue(p.name, arg.value());
      }
    }
  }
  // Leftover arguments are also a wrapper mistake; checking before Execute means nothing runs.
  if (next_arg != args.size())
    throw std::logic_error("too many arguments for " + routine.package + "." + routine.name);

  call_.Execute();

  // Cursor and object results were bound to instances in out, so only a plain result is copied.
  if (routine.result && !IsInstance(*routine.result)) out.result = call_.Result();
  // outs gets every OUT and IN OUT parameter that is not a cursor or object, so wrappers index it
  // by position among those alone.
  for (const PackageParam& p : routine.params)
    if (p.mode != ParamMode::kIn && !IsInstance(p.type)) out.outs.push_back(call_.Output(p.name));
  return out;
}

}  // namespace talvex::core
