#pragma once
// TPkgXmlRepl: the wrapper of PKG_XML_REPL, which writes documents and document kinds as XML
// into the text collections of the caller's parameter object. Locking.
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgXmlRepl : public PackageWrapper {
 public:
  // params: the caller's T_DOC_FETCH; the procedure fills its CC.
  void DocFetch(db::ObjectValue& params);
  // params: the caller's T_DOC_FETCH_PROPERTIES; the procedure fills its CC_P and CC_V.
  void DocFetchProperties(db::ObjectValue& params);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
