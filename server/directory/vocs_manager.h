#pragma once
// TVocsManager: the vocabularies list object, one per client; RegisterUser binds it to the
// client's "Kernel" session (it registers nothing in DOCUMENTS).
//
// Every operation answers -202 before registration. A failure answers -201 and writes its
// numbered text and the message into the client's protocol (line number -1); only UpdateVoc
// rolls the session back first. Lists answer -202 when they find no row (`list` untouched).
//
// Threads: one call at a time per object (the broker's rule), so the object needs no lock.
#include <cstdint>
#include <string>

#include "server/registration/registered_object.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::directory {

class TVocsManager final : public registration::RegisteredObject<remote::IVocsManager> {
 public:
  TVocsManager() : RegisteredObject("VocsManager") {}

  // The vocabularies of ids above 0, by name: id, name, description, access type, use type.
  int32_t GetVocList(Variant& list) override;
  // Adds a vocabulary and commits; `access` 1 gives it access type 1, any other none.
  // `vocab_id` is set only on success.
  int32_t InsertVoc(const std::string& name, const std::string& descr, int32_t access,
                    int32_t& vocab_id) override;
  // Renames and describes a vocabulary and commits; `access` 1 sets access type 1, any other
  // leaves the stored type.
  int32_t UpdateVoc(int32_t vocab_id, const std::string& name, const std::string& descr,
                    int32_t access) override;
  int32_t DeleteVoc(int32_t vocab_id) override;
  // The schema's vocabs_sync_descr and vocabs_clear: their work stays pending for the
  // client's next commit.
  int32_t VocSyncDescr(const std::string& voc_name) override;
  int32_t VocClear(const std::string& voc_name) override;
  // The document kinds' properties that name the vocabulary: kind id, property name, the
  // kind's value and name.
  int32_t GetFmdVocabs(const std::string& voc_name, Variant& list) override;

 private:
  // -202 before registration; otherwise the body's status on the client's session, or -201
  // with `failure` + the message in the client's protocol, after a rollback when asked.
  template <class Body>
  int32_t Run(const char* failure, bool rollback, Body&& body);
};

}  // namespace talvex::directory
