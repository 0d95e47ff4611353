#pragma once
// Single-row changes of the archive that several objects make: a document's kind and its link
// to a formalized document. Each function runs one
// statement on the session given, never commits, and throws what the database throws; a row
// that does not exist changes nothing.
#include <cstdint>

#include "platform/db/value.h"

namespace talvex::db {
class Session;
}

namespace talvex::archive {

// documents_tree.dockind_id := dockind_id (the value itself, no vocabulary mapping).
void UpdateDocKind(db::Session& session, int32_t document_id, int32_t dockind_id);
// documents_tree.docformz_id of `document_id` := docformz_id (NULL unlinks).
void UpdateDocFormzLink(db::Session& session, int32_t document_id, const db::Value& docformz_id);

}  // namespace talvex::archive
