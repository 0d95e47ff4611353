#pragma once
// Test support: sends a hand-made (DII) request and tells how it ended.
#include <string>

namespace CORBA {
class Request;
}

namespace talvex::orb::testing {

// Invokes the request; answers the name of the CORBA exception that failed it, or "".
std::string SendRequest(CORBA::Request* request);

}  // namespace talvex::orb::testing
