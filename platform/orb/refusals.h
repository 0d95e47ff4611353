#pragma once
// The refusals of a request past a bound of calls in flight (call_admission.h): a line in the
// refusal log (refusal_log.h, at most one per object, contact or host per interval) and a CORBA
// system exception, COMPLETED_NO, as the answer.
//
// A registered client's request is refused before anything of its arguments is read, and
// omniORB skips the rest of a refused request's message before it answers, reading it from the
// connection: a request whose rest has not arrived (a client that sends slowly, or never) would
// hold the thread until serverCallTimeOutPeriod closes its connection. A refused request holds
// no place to wait within, so the rest is looked at first: when it is all here (in omniORB's
// buffer and the socket's queue) the refusal is answered; when it is not, the reading side of
// the connection is shut, omniORB's skip meets the end at once, and the connection closes
// without an answer (the client sees its connection lost). Either way the thread is free at
// once. A request before any registration is refused once its message was read whole, and
// answered.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/call/call_memory.h"

class omniCallHandle;
class omniServant;

namespace talvex::orb {

// One refusal: its answer, and its line with the key its lines are throttled by.
struct Refusal {
  bool no_resources = false;  // NO_RESOURCES, else TRANSIENT
  std::string key;
  std::string line;
};

// TRANSIENT: another call (`running`) of `object` is under way. `who`: CallerOf.
Refusal BusyObject(const void* object, const char* operation, const char* running,
                   const std::string& who);
// NO_RESOURCES: the contact has ContactCallLimit() calls of `kind` in flight.
Refusal ContactCall(const call::Holder& contact, call::CallKind kind, const char* operation,
                    const std::string& who);
// TRANSIENT: `host` has HostCallLimit() requests in flight before any registration.
Refusal HostRequest(const char* operation, const std::string& host);
// TRANSIENT: CreateInstance of `instance`: `host` holds `most` objects that no client
// registered through.
Refusal UnregisteredObjects(const std::string& instance, const std::string& host, std::size_t most);

// Whose request it is, for the lines: the contact's name (when a client registered through the
// object) and the peer host ("сам сервер" for none).
std::string CallerOf(const call::Holder* contact, const std::string& host);

// Refuses the request behind `handle` before anything of its arguments is read (see above).
// Never returns: the exception goes to omniORB through the request's upcall.
[[noreturn]] void RefuseUnread(omniCallHandle& handle, omniServant* servant, const char* operation,
                               const Refusal& refusal);
// Refuses a request whose message was read whole: the line, then the exception.
[[noreturn]] void RefuseRead(const Refusal& refusal);

}  // namespace talvex::orb
