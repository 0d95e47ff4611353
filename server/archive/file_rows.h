#pragma once
// File documents: the rows of documents_tree that carry a content (a document's attachments,
// the main text of a card, saved queries, a report template's media filter). The content is
// stored and handed back exactly as the client sent it (clients pack it; the server never looks
// inside); no content is an empty array, never NULL.
//
// The row functions below serve every object that holds a session (the kernel's file
// operations, the report run): each runs one statement on the session it is given, never
// commits, and throws what the database throws.
#include <cstdint>
#include <optional>

#include "platform/db/value.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}

namespace talvex::archive {

// The names and kind a renaming writes: info [0] DOC_NAME, [1] DOC_DESCR, [2] DOC_KIND.
// Throws std::invalid_argument when info is no array of at least three elements.
struct FileNames {
  db::Value name, descr, kind;
  static FileNames FromInfo(const Variant& info);
};

// A new file's name, description, content type text and content: info [0] DOC_NAME,
// [1] DOC_DESCR, [2] content type, [3] content (byte array; Empty or Null for none).
// Throws std::invalid_argument for anything else.
struct NewFile {
  db::Value name, descr, content_type;
  db::Value content;  // the bytes, or NULL for none
  static NewFile FromInfo(const Variant& info);
};

// A content replacing another: info [0] content type text, [1] content (byte array; Empty or
// Null for none). Throws std::invalid_argument for anything else.
struct FileContent {
  db::Value content_type;
  db::Value content;  // the bytes, or NULL for none
  static FileContent FromInfo(const Variant& info);
};

// The content of document `document_id`; nullopt when there is no such document.
std::optional<db::Bytes> ReadFileContent(db::Session& session, int32_t document_id);
// Inserts a file under `parent` and answers its document_id.
int32_t InsertFileRow(db::Session& session, int32_t parent, const NewFile& file);
// Renames document `document_id` (doc_descr_pack emptied); no such document changes nothing.
void UpdateFileRow(db::Session& session, int32_t document_id, const FileNames& names);
// Replaces the content and its type (the packed and shown forms emptied).
void UpdateFileContentRow(db::Session& session, int32_t document_id, const FileContent& content);
// Deletes document `document_id`; no such document changes nothing.
void DeleteFileRow(db::Session& session, int32_t document_id);

}  // namespace talvex::archive
