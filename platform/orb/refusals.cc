#include "platform/orb/refusals.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callDescriptor.h>
#include <omniORB4/callHandle.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

#include "platform/orb/call_admission.h"
#include "platform/orb/caller.h"
#include "platform/orb/message_progress.h"
#include "platform/orb/refusal_log.h"
#include "platform/orb/socket_octets.h"

namespace talvex::orb {
namespace {

// Whether the rest of the message can be read without waiting: it is in omniORB's buffer and
// the socket's queue (a TCP stream's next octets are this message's own until it ends).
bool RestHasArrived(cdrStream& in, int socket) {
  return RemainingOctets(in) <= BufferedOctets(in) + QueuedOctets(socket);
}

[[noreturn]] void Raise(const Refusal& refusal) {
  if (refusal.no_resources) throw CORBA::NO_RESOURCES(0, CORBA::COMPLETED_NO);
  throw CORBA::TRANSIENT(0, CORBA::COMPLETED_NO);
}

// Reads nothing of a refused request's arguments: looks whether their rest is here (else shuts
// the connection's reading side), then raises the refusal.
class RefusedRequest final : public omniCallDescriptor {
 public:
  RefusedRequest(const char* operation, const Refusal& refusal, int socket)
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

  const Refusal& refusal_;
  const int socket_;
};

std::string KeyOf(const char* kind, const void* what) {
  return std::string(kind) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(what));
}

}  // namespace

std::string CallerOf(const call::Holder* contact, const std::string& host) {
  const std::string where = host.empty() ? std::string("сам сервер") : "адрес " + host;
  if (contact == nullptr || contact->name().empty()) return where;
  return contact->name() + ", " + where;
}

Refusal BusyObject(const void* object, const char* operation, const char* running,
                   const std::string& who) {
  return {false, KeyOf("object", object),
          std::string("Вызов ") + operation + " (" + who +
              ") отклонён (TRANSIENT): объект ещё выполняет " + running};
}

Refusal ContactCall(const call::Holder& contact, call::CallKind kind, const char* operation,
                    const std::string& who) {
  const bool upkeep = kind == call::CallKind::kUpkeep;
  return {true, KeyOf(upkeep ? "upkeep of" : "calls of", &contact),
          std::string("Вызов ") + operation + " (" + who + ") отклонён (NO_RESOURCES): предел " +
              (upkeep ? "проверок связи и отключений" : "вызовов") +
              " контакта, выполняемых одновременно, — " + std::to_string(ContactCallLimit())};
}

Refusal HostRequest(const char* operation, const std::string& host) {
  return {false, "host " + host,
          std::string("Запрос ") + operation + " (" + CallerOf(nullptr, host) +
              ") отклонён (TRANSIENT): предел запросов с одного адреса без зарегистрированного"
              " клиента, выполняемых одновременно, — " +
              std::to_string(HostCallLimit())};
}

Refusal UnregisteredObjects(const std::string& instance, const std::string& host, std::size_t most) {
  return {false, "objects of " + host,
          "Объект " + instance + " (" + CallerOf(nullptr, host) +
              ") не создан (TRANSIENT): предел объектов без зарегистрированного клиента с одного"
              " адреса — " + std::to_string(most)};
}

void RefuseUnread(omniCallHandle& handle, omniServant* servant, const char* operation,
                  const Refusal& refusal) {
  Refusals().Refused(refusal.key, refusal.line);
  RefusedRequest request(operation, refusal, CallerSocket(handle));
  handle.upcall(servant, request);
  Raise(refusal);  // not reached: the request's upcall raised it
}

void RefuseRead(const Refusal& refusal) {
  Refusals().Refused(refusal.key, refusal.line);
  Raise(refusal);
}

}  // namespace talvex::orb
