#pragma once
// File documents: the rows of documents_tree that carry a content (a document's attachments,
// the main text of a card, saved queries). The content is stored and handed back exactly as
// the client sent it (clients pack it; the server never looks inside); no content is an empty
// array, never NULL.
//
// How other code reuses the file steps:
// - Inside the kernel object, call its operations as steps; each chooses its session by number
//   (below 0 the client's session "Kernel", otherwise "DocFormz<N>", opened when absent, not
//   moving the current session), writes "Error during <operation> : <error>" into the client's
//   protocol on failure and answers 0, -202 (nothing found, not registered) or -201:
//     GetFileContent(id, -1, content)  reads a stored file (reports read templates so);
//     UpdateFile(id, info, rbn)        renames: info [0] name, [1] description, [2] kind;
//     DeleteFile(id, rbn)              deletes the row.
//   UpdateFile and DeleteFile commit the session "Kernel" whichever session ran them (a
//   numbered session keeps its change pending until the client commits it).
// - Code that holds a session but no kernel object uses the functions below: they run one
//   statement on that session, never commit, and throw what the database throws.
#include <cstdint>
#include <optional>

#include "platform/db/value.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}

namespace talvex::kernel {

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

}  // namespace talvex::kernel
