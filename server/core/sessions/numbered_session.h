#pragma once
// One entry of a remote object's list of the numbered sessions it took ("DocFormz<N>" of the
// session manager): the session under its number's text. A freed entry keeps its place with an
// empty text and is never matched again.
#include <memory>
#include <string>

#include "platform/db/session.h"

namespace talvex::core {

struct NumberedSession {
  std::string name;
  std::shared_ptr<db::Session> session;
};

}  // namespace talvex::core
