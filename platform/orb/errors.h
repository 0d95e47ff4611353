#pragma once
// The one exception family of the broker layer, and the failure an implementation raises for
// an operation that is declared but not built yet.
#include <stdexcept>
#include <string>

namespace talvex::orb {

// Broker-layer failures: registration, object creation, a call that failed on the wire (as the
// plain stubs report it).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A client's call (CreateInstance or an operation) that failed on the wire; `Unreachable()`
// when no connection could be made to the object's address (nothing listens there).
class CallFailed : public Error {
 public:
  CallFailed(const std::string& what, bool unreachable) : Error(what), unreachable_(unreachable) {}
  bool Unreachable() const { return unreachable_; }

 private:
  bool unreachable_;
};

// Raised by an implementation for an operation it does not offer yet; the client's call fails
// with CORBA NO_IMPLEMENT.
class NotImplemented : public Error {
 public:
  explicit NotImplemented(const std::string& operation)
      : Error("Operation not implemented: " + operation) {}
};

}  // namespace talvex::orb
