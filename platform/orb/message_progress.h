#pragma once
// The reading of a request's arguments, and what omniORB shows of the message being read: the
// octets still to come, those it holds, the deadline by which the rest must be here (its
// internal classes, for this one file).
//
// On a connection that no registered client's request came on (unregistered_connections.h),
// the rest of a request whose header came must arrive by the message's deadline (omniORB closes
// the connection otherwise: its own serverCallTimeOutPeriod, 60 s, is shortened), and the
// message read whole settles the octets the connection has received so far.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class cdrStream;
class omniCallHandle;

namespace talvex::orb {

class UnregisteredConnections;

// The connection a request came on, as the reading of its arguments needs it.
struct RequestConnection {
  UnregisteredConnections* followed = nullptr;  // null: left alone (a registered client's)
  int fd = -1;
  const char* operation = "";
  std::string host;
};

// The connection of the request behind `handle`, followed by the broker's gate unless a
// registered client's request came on it. `registered_client`: this request is one, and the
// connection a registered client's from now on (NoteRegistered).
RequestConnection ConnectionOf(omniCallHandle& handle, const char* operation, bool registered_client);

// Before the arguments of the request behind `handle` are read: on a followed connection,
// omniORB must have the rest of the message by its deadline (MessageDeadline).
void LimitRestOfRequest(omniCallHandle& handle, const RequestConnection& connection);

// Reads the arguments with `read`, from `in`. A value past its cap or budget (a system exception)
// has the rest of the message read and dropped first (DropRest), so that omniORB's own skip of
// it, after the failure, has nothing left to wait for. On a followed connection the message read
// whole is noted (NoteMessageRead), and omniORB's giving up at the deadline goes to the refusal
// log. Throws what reading throws.
void ReadRequest(cdrStream& in, const RequestConnection& connection,
                 const std::function<void()>& read);

// Reads and drops the rest of the message of `in` (which stopped somewhere in it).
void DropRest(cdrStream& in);

// The octets of the message of `in` still to read, as omniORB counts them from its header; and
// those of them it holds in its buffer.
std::size_t RemainingOctets(cdrStream& in);
std::size_t BufferedOctets(cdrStream& in);

// The octets `fd`'s connection received up to the end of the message of `in`, read whole: those
// received so far, less those still queued in the socket and those omniORB read past the
// message and keeps for the next ones. REQUIRES: on the thread reading `in`.
std::uint64_t SettledOctets(cdrStream& in, int fd);

}  // namespace talvex::orb
