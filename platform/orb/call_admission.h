#pragma once
// Who may start a call now: the calls in flight of one contact (its memory holder,
// platform/call), and the requests in flight from one peer host to a factory or to an object
// that no client registered through (greetings, logins: no contact's bound covers them). A
// contact's place is taken before anything of the call's arguments is read and held until its
// reply is written, since a request whose arguments come slowly holds one of the broker's
// threads all that time (the rest of a message past its first 8 KiB: up to omniORB's
// serverCallTimeOutPeriod). A host's place is taken once the request's message came whole:
// until then its thread is bounded as a half-sent message's (unregistered_connections.h), so
// that half-sent greetings from one address never keep that address's whole logins out.
//
// The limits are the process's (the broker's setters); safe to set and read from any thread.
// A place belongs to one thread.
#include <memory>
#include <string>

#include "platform/call/call_memory.h"

namespace talvex::orb {

// The most calls of each kind (call::CallKind) one contact may have in flight, over all its
// logins and objects; 0: no bound.
void SetContactCallLimit(int most);
int ContactCallLimit();

// The most requests one peer host (CallerHost, the port left out) may have in flight to
// factories and to objects that no client registered through; 0: no bound.
void SetHostCallLimit(int most);
int HostCallLimit();

// A place among a contact's calls in flight, held until destroyed.
class ContactPlace {
 public:
  ContactPlace() = default;
  ~ContactPlace();
  ContactPlace(const ContactPlace&) = delete;
  ContactPlace& operator=(const ContactPlace&) = delete;

  // Takes one for a call of `kind` unless ContactCallLimit() of that kind are in flight: false
  // then, and nothing is held. REQUIRES: none taken yet.
  bool Take(std::shared_ptr<call::Holder> holder, call::CallKind kind);

 private:
  std::shared_ptr<call::Holder> holder_;
  call::CallKind kind_ = call::CallKind::kOrdinary;
};

// A place among a peer host's requests in flight before any registration, held until
// destroyed.
class HostPlace {
 public:
  HostPlace() = default;
  ~HostPlace();
  HostPlace(const HostPlace&) = delete;
  HostPlace& operator=(const HostPlace&) = delete;

  // Takes one for `host` unless HostCallLimit() are in flight from there: false then, and
  // nothing is held. REQUIRES: none taken yet.
  bool Take(const std::string& host);

  // How many such requests `host` has in flight now.
  static int InFlight(const std::string& host);

 private:
  std::string host_;
  bool taken_ = false;
};

}  // namespace talvex::orb
