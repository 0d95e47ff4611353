#include "platform/orb/testing/send_request.h"

#include <omniORB4/CORBA.h>

namespace talvex::orb::testing {

std::string SendRequest(CORBA::Request* request) {
  try {
    request->invoke();
  } catch (const CORBA::Exception& e) {
    return e._name();
  }
  CORBA::Exception* failure = request->env()->exception();
  return failure ? failure->_name() : "";
}

}  // namespace talvex::orb::testing
