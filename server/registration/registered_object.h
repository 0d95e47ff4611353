#pragma once
// The life of a remote object that joins its client's registration, for the interfaces that
// share the operations RegisterUser(usernum, contact_id, IDConnection), UserNotification and
// DisconnectUser (document forms, documents, resources, user manager, vocabularies): the
// object derives from RegisteredObject<ITS_INTERFACE> and adds only its own registration steps
// (Registering) and whatever else is its own.
#include <cstdint>
#include <string>

#include "server/registration/client_registration.h"
#include "server/registration/object_steps.h"

namespace talvex::registration {

template <class Interface>
class RegisteredObject : public Interface {
 public:
  // 0, -202 when the join is refused, -201 after a failure (object_steps.h).
  int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection) override {
    const int32_t result = RegisterClient(
        registration_, usernum, contact_id, IDConnection, name_, [this] { Registering(); },
        failures_to_protocol_);
    if (result == kRegistered) this->NoteRegistered(registration_.memory_holder());
    return result;
  }
  // Ends the client's whole registration (only refreshes the tray hint before a join).
  void DisconnectUser() override { Disconnect(registration_); }
  // The entry's state, -1 before a join. Runs beside the object's other calls (RunsBeside):
  // an override may touch only what is safe from any thread meanwhile.
  int32_t UserNotification() override { return KeepAlive(registration_); }
  bool ClientGone() const override { return registration_.ClientGone(); }
  // The client's running statements, so that its DisconnectUser need not wait behind them.
  void CancelRunning() override { registration_.CancelStatements(); }

 protected:
  // `name` names the object in refusal lines; `failures_to_protocol` writes a failed
  // registration's line into the client's protocol too.
  explicit RegisteredObject(std::string name, bool failures_to_protocol = false)
      : name_(std::move(name)), failures_to_protocol_(failures_to_protocol) {}

  // The object's own steps once it joined, on registration_.session(); throwing fails the
  // registration (-201).
  virtual void Registering() {}

  ClientRegistration registration_;

 private:
  std::string name_;
  bool failures_to_protocol_;
};

}  // namespace talvex::registration
