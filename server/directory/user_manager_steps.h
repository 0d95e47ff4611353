#pragma once
// The two shapes of the user manager's operations. Both answer -202 before registration and
// run on the client's "Kernel" session, shared with its other objects. A failure answers -201
// and goes to the server log alone ('?': the operation's text, then the message), never to the
// client's protocol.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/db/session.h"
#include "server/directory/directory_steps.h"
#include "server/registration/client_registration.h"

namespace talvex::directory::contacts {

// Writes the failure's server log line; answers -201.
int32_t Failed(const char* failure, const std::exception& e);

// A reader: the body's status.
template <class Body>
int32_t Read(registration::ClientRegistration& client, const char* failure, Body&& body) {
  if (!client.Registered()) return kNotFound;
  const std::shared_ptr<db::Session> session = client.session();
  try {
    return body(*session);
  } catch (const std::exception& e) {
    return Failed(failure, e);
  }
}

// A writer: the body runs, then the session commits: 0. A failure rolls the session back
// first, which discards the pending work of all the client's objects on it; `error` (when
// given) receives its message.
template <class Body>
int32_t Write(registration::ClientRegistration& client, const char* failure, Body&& body,
              std::string* error = nullptr) {
  if (!client.Registered()) return kNotFound;
  const std::shared_ptr<db::Session> session = client.session();
  try {
    body(*session);
    session->Commit();
    return kOk;
  } catch (const std::exception& e) {
    RollBack(*session);
    if (error != nullptr) *error = e.what();
    return Failed(failure, e);
  }
}

}  // namespace talvex::directory::contacts
