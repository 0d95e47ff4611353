#pragma once
// The steps of RegisterUser, UserNotification and DisconnectUser as the remote objects other
// than the kernel answer them, with their statuses and server log lines; each object passes
// only what is its own.
#include <cstdint>
#include <functional>
#include <string>

#include "server/registration/client_registration.h"

namespace talvex::registration {

inline constexpr int32_t kRegistered = 0;
inline constexpr int32_t kRegistrationFailed = -201;  // caught and logged
inline constexpr int32_t kRefused = -202;

// Joins the registration, then runs the object's own steps. 0 when both went through; -202
// when the join was refused; -201 after a failure: "Error during RegisterUser : " + message
// in the server log ('?'), and in the client's protocol too when `to_protocol`.
int32_t RegisterClient(ClientRegistration& registration, int32_t usernum, int32_t contact_id,
                       int32_t connection_id, const std::string& object_name,
                       const std::function<void()>& own_steps, bool to_protocol = false);

// The keep-alive: the entry's state, -1 before a join, -201 after a failure (server log '?':
// "Ошибка при получении оповещения от пользователя  : " + message). Safe beside a call of the
// object under way: it reads the registration's user number alone.
int32_t KeepAlive(const ClientRegistration& registration);

// The disconnection that ends the client's whole registration; a failure is logged ('?':
// "Ошибка при отключении пользователя  : " + message).
void Disconnect(ClientRegistration& registration);

// Refreshes the tray hint alone, as the equipment object's disconnection does; a failure is
// logged as Disconnect's.
void RefreshTrayHint();

}  // namespace talvex::registration
