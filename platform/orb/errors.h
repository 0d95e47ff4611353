#pragma once
// The one exception family of the broker layer, and the failure an implementation raises for
// an operation that is declared but not built yet.
#include <stdexcept>
#include <string>
#include <utility>

namespace talvex::orb {

// Broker-layer failures: registration, object creation, a call that failed on the wire (as the
// plain stubs report it).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CORBA exception that failed a client's call: its name ("NO_RESOURCES"), and for a
// system exception its minor code, that code's name when omniORB has one
// ("TRANSIENT_ConnectFailed", else empty) and whether the call completed ("no", "yes",
// "maybe"; empty for a user exception).
struct RaisedException {
  std::string name;
  unsigned long minor = 0;
  std::string minor_name;
  std::string completed;
};

// A client's call (CreateInstance or an operation) that failed on the wire; `Unreachable()`
// when no connection could be made to the object's address (nothing listens there).
class CallFailed : public Error {
 public:
  CallFailed(const std::string& what, bool unreachable, RaisedException raised = {})
      : Error(what), unreachable_(unreachable), raised_(std::move(raised)) {}
  bool Unreachable() const { return unreachable_; }
  const RaisedException& Raised() const { return raised_; }

 private:
  bool unreachable_;
  RaisedException raised_;
};

// Raised by an implementation for an operation it does not offer yet; the client's call fails
// with CORBA NO_IMPLEMENT.
class NotImplemented : public Error {
 public:
  explicit NotImplemented(const std::string& operation)
      : Error("Operation not implemented: " + operation) {}
};

}  // namespace talvex::orb
