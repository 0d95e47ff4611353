#pragma once
// The refusals of a request before anything of its arguments is read: a line in the refusal
// log (refusal_log.h, at most one per object, contact or host per interval) and a CORBA system
// exception, COMPLETED_NO, as the answer; and what a request that fails while its arguments
// are read does with the rest of its message.
//
// omniORB skips the rest of a refused or failed request's message before it answers, reading
// it from the connection: a request whose rest has not arrived (a client that sends slowly, or
// never) would hold the thread until serverCallTimeOutPeriod closes its connection. A refused
// request holds no place (call_admission.h) to wait within, so the rest is looked at first:
// when it is all here (in omniORB's buffer and the socket's queue) the refusal is answered;
// when it is not, the reading side of the connection is shut, omniORB's skip meets the end at
// once, and the connection closes without an answer (the client sees its connection lost).
// Either way the thread is free at once.
#include <memory>
#include <string>

#include "platform/call/call_memory.h"

class cdrStream;
class omniCallHandle;
class omniServant;

namespace talvex::orb {

// Each of the three never returns: the exception goes to omniORB through the request's upcall.

// TRANSIENT: another call (`running`) of the object is under way. `who` says whose call it is.
[[noreturn]] void RefuseBusyObject(omniCallHandle& handle, omniServant* object,
                                   const char* operation, const char* running,
                                   const std::string& who);

// NO_RESOURCES: the contact has ContactCallLimit() calls of `kind` in flight.
[[noreturn]] void RefuseContactCall(omniCallHandle& handle, omniServant* object,
                                    const char* operation, const call::Holder& contact,
                                    call::CallKind kind, const std::string& who);

// TRANSIENT: `host` has HostCallLimit() requests in flight before any registration.
[[noreturn]] void RefuseHostRequest(omniCallHandle& handle, omniServant* servant,
                                    const char* operation, const std::string& host);

// Whose request it is, for the lines: the contact's name (when a client registered through the
// object) and the peer host ("this process" for none).
std::string CallerOf(const call::Holder* contact, const std::string& host);

// For a request that fails while its arguments are read (a value past its cap or budget):
// reads and drops the rest of its message, while the failing call still holds its places
// (call_admission.h), so that omniORB's own skip of that rest, after the failure, has nothing
// left to wait for. A request whose rest comes slowly, or never, so holds its thread within
// its contact's or host's bound, and its client still gets its answer once the rest came.
// `in` is the request's stream where the reading stopped. Throws what reading throws.
void DropRest(cdrStream& in);

}  // namespace talvex::orb
