#include "server/docformz/docformz_factory.h"

#include "server/docformz/docformz.h"
#include "server/remote/object_factory.h"

namespace talvex::docformz {

void RegisterDocFormzFactory() {
  remote::RegisterObjectFactory<TDocFormz>("DocFormz", remote::kDocFormzIid);
}

}  // namespace talvex::docformz
