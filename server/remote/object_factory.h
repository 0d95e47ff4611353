#pragma once
// The server's factories: "<Instance>Factory" (also its fixed object key) with the repository
// id "IDL:TalvexServer/<Instance>Factory:1.0", making a new Object for every "CreateInstance".
#include <memory>
#include <string>

#include "platform/orb/registry.h"

namespace talvex::remote {

template <class Object>
void RegisterObjectFactory(const std::string& instance, const char* iid) {
  orb::RegisterFactory({instance + "Factory", instance,
                        "IDL:TalvexServer/" + instance + "Factory:1.0", iid,
                        [] { return std::make_unique<Object>(); }});
}

}  // namespace talvex::remote
