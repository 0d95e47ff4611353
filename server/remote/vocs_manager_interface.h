#pragma once
// IVocsManager: the interface of the vocabularies manager (the catalogue of vocabularies, their
// synchronisation and compaction, registration and keep-alive). Dual, on IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// vocs_manager_interface.cc). Every method fails with NotImplemented (the client gets
// NO_IMPLEMENT) until the vocabularies manager overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kVocsManagerIid[] = "6FB99941-4A54-11D8-ADAF-00C0265C6E31";
inline constexpr char kVocsManagerRepositoryId[] = "IDL:TalvexServer/IVocsManager:1.0";

class IVocsManager : public orb::IAppServer {
 public:
  // The list of vocabularies. Returns err.
  virtual int32_t GetVocList(Variant& list);
  // Adds a vocabulary (its id in vocab_id). Returns err.
  virtual int32_t InsertVoc(const std::string& name, const std::string& descr, int32_t access,
                            int32_t& vocab_id);
  // Updates a vocabulary's name, description and access. Returns err.
  virtual int32_t UpdateVoc(int32_t vocab_id, const std::string& name, const std::string& descr,
                            int32_t access);
  // Deletes a vocabulary. Returns err.
  virtual int32_t DeleteVoc(int32_t vocab_id);
  // Synchronises a vocabulary's descriptions with the formalized documents. Returns RCode.
  virtual int32_t VocSyncDescr(const std::string& voc_name);
  // Compacts a vocabulary. Returns RCode.
  virtual int32_t VocClear(const std::string& voc_name);
  // Binds the object to the client's user number, contact id and connection and to its "Kernel"
  // session. Returns result.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection);
  // The document kinds and properties that use a vocabulary. Returns RCode.
  virtual int32_t GetFmdVocabs(const std::string& voc_name, Variant& list);
  // Ends the client's registration.
  virtual void DisconnectUser();
  // Keep-alive: the state of the client's entry in the users registry. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
};

// The declaration of IVocsManager's 10 operations, on IAppServer's.
const orb::InterfaceDecl& VocsManagerInterface();

}  // namespace talvex::remote
