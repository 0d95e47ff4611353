#include "platform/orb/message_progress.h"

#include <omniORB4/CORBA.h>
#include <omniORB4/callHandle.h>
#include <omniORB4/minorCode.h>

// In omniORB's own order: a request's stream is declared before the request.
#include <giopStrand.h>
#include <giopStream.h>
#include <GIOP_S.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/orb/caller.h"
#include "platform/orb/connection_gate.h"
#include "platform/orb/socket_octets.h"
#include "platform/orb/unregistered_connections.h"

namespace talvex::orb {
namespace {

// The end of what omniORB holds of the message in its buffer (a member cdrStream keeps to its
// derived streams; a pointer to it may be formed through a class derived from it).
struct InputEnd : cdrStream {
  static constexpr void* cdrStream::* kMember = &InputEnd::pd_inb_end;
};

// What DropRest reads at a time.
constexpr std::size_t kDropChunk = std::size_t{64} << 10;

// In a catch block: whether what was caught is omniORB giving up on the rest of a message at
// its deadline.
bool CaughtTimeout() {
  try {
    throw;
  } catch (const omni::giopStream::CommFailure& failure) {
    return failure.minor() == omni::TRANSIENT_CallTimedout;
  } catch (...) {
    return false;
  }
}

void NoteRead(cdrStream& in, const RequestConnection& connection) {
  if (connection.followed != nullptr) {
    connection.followed->NoteMessageRead(connection.fd, SettledOctets(in, connection.fd));
  }
}

}  // namespace

RequestConnection ConnectionOf(omniCallHandle& handle, const char* operation, bool registered_client) {
  const char* peer = handle.peeraddress();
  RequestConnection connection{FollowedConnections(), CallerSocket(handle), operation,
                               HostOfAddress(peer != nullptr ? peer : "")};
  if (connection.followed == nullptr) return connection;
  if (registered_client) {
    connection.followed->NoteRegistered(connection.fd);
    connection.followed = nullptr;
  } else if (connection.followed->Registered(connection.fd)) {
    connection.followed = nullptr;
  }
  return connection;
}

void LimitRestOfRequest(omniCallHandle& handle, const RequestConnection& connection) {
  if (connection.followed == nullptr) return;
  const std::optional<std::chrono::steady_clock::time_point> deadline =
      connection.followed->MessageDeadline(connection.fd);
  auto* request = dynamic_cast<omni::GIOP_S*>(handle.iop_s());
  if (!deadline || request == nullptr) return;
  const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                             *deadline - std::chrono::steady_clock::now());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  omni_time_t at;
  omni_thread::get_time(at, omni_time_t(static_cast<unsigned long>(seconds.count()),
                                        static_cast<unsigned long>(nanoseconds.count())));
  const omni_time_t& set = request->getDeadline();
  if (!set || at < set) request->setDeadline(at);
}

void ReadRequest(cdrStream& in, const RequestConnection& connection,
                 const std::function<void()>& read) {
  try {
    try {
      read();
    } catch (const CORBA::SystemException&) {
      DropRest(in);  // a value past its cap or budget: the rest is waited for here
      NoteRead(in, connection);
      throw;
    }
    NoteRead(in, connection);
  } catch (...) {
    if (connection.followed != nullptr && CaughtTimeout()) {
      LogLateRequest(connection.operation, connection.host, connection.followed->MessageTime());
    }
    throw;
  }
}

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

std::size_t BufferedOctets(cdrStream& in) {
  return static_cast<std::size_t>(static_cast<char*>(in.*InputEnd::kMember) -
                                  static_cast<char*>(in.inPtr()));
}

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

std::uint64_t SettledOctets(cdrStream& in, int fd) {
  const std::optional<std::uint64_t> received = ReceivedOctets(fd);
  if (!received) return 0;
  // Read after the count: octets that arrive in between seem ahead, which can only make the
  // connection look as if it sent more since.
  std::uint64_t ahead = QueuedOctets(fd);
  if (omni::giopStream* stream = omni::giopStream::downcast(&in)) {
    for (const omni::giopStream_Buffer* next = stream->strand().head; next != nullptr; next = next->next) {
      ahead += next->last - next->start;
    }
  }
  // Octets of the message left unread (past its arguments) count as the next message's: a
  // connection that sends such messages and waits is shut as if half-sent, never the reverse.
  return *received > ahead ? *received - ahead : 0;
}

}  // namespace talvex::orb
