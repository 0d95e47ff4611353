#pragma once
// TDocFormz: the document forms object, one per client (a new one for each "CreateInstance"
// of DocFormzFactory). The client binds it to its registration with RegisterUser; from then on
// it works on the client's "Kernel" session (its main session) and on numbered sessions
// "DocFormz<N>" it shares by name with the client's kernel object.
//
// Threads: the broker runs one call at a time per object, so the fields need no lock.
// Operations not offered yet fail the client's call with NO_IMPLEMENT.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/core/sessions/numbered_session.h"
#include "server/registration/registered_object.h"
#include "server/search/statement_pool.h"
#include "server/remote/docformz_interface.h"

namespace talvex::db {
class Query;
class Session;
}

namespace talvex::core {
class TDocumentsPackage;
class TPkgProperties;
class TPkgValues;
class TPkgXml;
class TPkgXmlRepl;
class TResourcesPkg;
}

namespace talvex::docformz {

class TDocFormz final : public registration::RegisteredObject<remote::IDocFormz> {
 public:
  TDocFormz();
  // Frees the wrappers and the numbered sessions it listed and, unless Light is above 0, the
  // client's "Kernel" session. Never throws.
  ~TDocFormz() override;

  // The keep-alive, and a check of the current session with reconnection.
  int32_t UserNotification() override;
  // Light decides only what destruction does; a read answers 0.
  int32_t Get_Light() override { return 0; }
  void Set_Light(int32_t value) override { FLight = value; }

 private:
  // ModuleQuery, the pools, SessionList, the wrappers, and the user registered in DOCUMENTS.
  void Registering() override;
  // Writes a line into the client's protocol file.
  void WriteUserProtocol(const std::string& text);

  int32_t FLight = 0;
  // dbms_application_info.set_module: made anew by each registration.
  std::unique_ptr<db::Query> ModuleQuery;
  int32_t SessionCount = 0;  // last numbered session handed out
  std::vector<core::NumberedSession> SessionList;
  std::unique_ptr<core::TDocumentsPackage> DocumentsPkg;
  std::unique_ptr<core::TPkgValues> PkgValues;
  std::unique_ptr<core::TPkgXml> PkgXml;
  std::unique_ptr<core::TPkgProperties> PkgProperties;
  std::unique_ptr<core::TPkgXmlRepl> PkgXmlRepl;
  std::unique_ptr<core::TResourcesPkg> ResourcesPkg;
  search::StatementPool XmlFetchPool;       // 11 statements of tag 1000
  search::StatementPool XmlValueFetchPool;  // 11 statements of tag 1100
};

}  // namespace talvex::docformz
