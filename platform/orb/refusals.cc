#include "platform/orb/refusals.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/refusal_log.h"

namespace talvex::orb {
namespace {

// The end of what omniORB holds of the message in its buffer (a member cdrStream keeps to its
// derived streams; a pointer to it may be formed through a class derived from it).
struct InputEnd : cdrStream {
  static constexpr void* cdrStream::* kMember = &InputEnd::pd_inb_end;
};

// What DropRest reads at a time.
constexpr std::size_t kDropChunk = std::size_t{64} << 10;

// The octets of the message still to read, as omniORB counts them from its header.
std::size_t RemainingOctets(cdrStream& in) {
  constexpr CORBA::ULong kMost = std::numeric_limits<CORBA::ULong>::max();
  if (in.checkInputOverrun(1, kMost)) return kMost;
  CORBA::ULong fits = 0, fails = kMost;
  while (fails - fits > 1) {
    const CORBA::ULong mid = fits + (fails - fits) / 2;
    (in.checkInputOverrun(1, mid) ? fits : fails) = mid;
  }
  return fits;
}

// Whether the rest of the message can be read without waiting: it is in omniORB's buffer and
// the socket's queue (a TCP stream's next octets are this message's own until it ends).
bool RestHasArrived(cdrStream& in, int socket) {
  const std::size_t buffered = static_cast<std::size_t>(static_cast<char*>(in.*InputEnd::kMember) -
                                                        static_cast<char*>(in.inPtr()));
  int queued = 0;
  if (::ioctl(socket, FIONREAD, &queued) != 0) queued = 0;
  return RemainingOctets(in) <= buffered + static_cast<std::size_t>(queued);
}

[[noreturn]] void Raise(const CORBA::SystemException& refusal) {
  refusal._raise();
  std::abort();  // not reached: _raise throws a copy of the exception
}

// Reads nothing of a refused request's arguments: looks whether their rest is here (else shuts
// the connection's reading side), then raises the refusal.
class RefusedRequest final : public omniCallDescriptor {
 public:
  RefusedRequest(const char* operation, const CORBA::SystemException& refusal, int socket)
      : omniCallDescriptor(&RefusedRequest::Upcall, operation, std::strlen(operation) + 1, false,
                           nullptr, 0, true),
        refusal_(refusal),
        socket_(socket) {}

  void unmarshalArguments(cdrStream& in) override {
    if (socket_ >= 0 && !RestHasArrived(in, socket_)) ::shutdown(socket_, SHUT_RD);
    Raise(refusal_);
  }

 private:
  // Reached only by a call whose arguments are not read (none from a connection).
  static void Upcall(omniCallDescriptor* descriptor, omniServant*) {
    Raise(static_cast<RefusedRequest*>(descriptor)->refusal_);
  }

  const CORBA::SystemException& refusal_;
  const int socket_;
};

[[noreturn]] void Refuse(omniCallHandle& handle, omniServant* servant, const char* operation,
                         const CORBA::SystemException& refusal, const std::string& log_key,
                         const std::string& line) {
  Refusals().Refused(log_key, line);
  RefusedRequest request(operation, refusal, CallerSocket(handle));
  handle.upcall(servant, request);
  Raise(refusal);  // not reached: the request's upcall raised it
}

std::string KeyOf(const char* kind, const void* what) {
  return std::string(kind) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(what));
}

}  // namespace

void DropRest(cdrStream& in) {
  std::vector<CORBA::Octet> dropped;
  for (std::size_t rest = RemainingOctets(in); rest > 0; rest = RemainingOctets(in)) {
    dropped.resize(std::min(rest, kDropChunk));
    try {
      in.get_octet_array(dropped.data(), static_cast<int>(dropped.size()));
    } catch (const CORBA::MARSHAL&) {
      return;  // a fragmented message ended before its announced most: omniORB skips the rest
    }
  }
}

std::string CallerOf(const call::Holder* contact, const std::string& host) {
  const std::string where = host.empty() ? std::string("this process") : host;
  if (contact == nullptr || contact->name().empty()) return where;
  return contact->name() + " at " + where;
}

void RefuseBusyObject(omniCallHandle& handle, omniServant* object, const char* operation,
                      const char* running, const std::string& who) {
  Refuse(handle, object, operation, CORBA::TRANSIENT(0, CORBA::COMPLETED_NO),
         KeyOf("object", object),
         std::string("Call ") + operation + " of " + who +
             " refused (TRANSIENT): its object still runs " + running);
}

void RefuseContactCall(omniCallHandle& handle, omniServant* object, const char* operation,
                       const call::Holder& contact, call::CallKind kind, const std::string& who) {
  const bool upkeep = kind == call::CallKind::kUpkeep;
  Refuse(handle, object, operation, CORBA::NO_RESOURCES(0, CORBA::COMPLETED_NO),
         KeyOf(upkeep ? "upkeep of" : "calls of", &contact),
         std::string("Call ") + operation + " of " + who + " refused (NO_RESOURCES): " +
             std::to_string(ContactCallLimit()) +
             (upkeep ? " keep-alives and disconnections" : " calls") +
             " of the contact in flight at most");
}

void RefuseHostRequest(omniCallHandle& handle, omniServant* servant, const char* operation,
                       const std::string& host) {
  Refuse(handle, servant, operation, CORBA::TRANSIENT(0, CORBA::COMPLETED_NO), "host " + host,
         std::string("Request ") + operation + " from " + CallerOf(nullptr, host) +
             " refused (TRANSIENT): " + std::to_string(HostCallLimit()) +
             " requests without a registered client in flight from that host at most");
}

}  // namespace talvex::orb
