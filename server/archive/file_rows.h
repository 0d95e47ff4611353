#pragma once
// File documents: the rows of documents_tree that carry a content (a document's attachments,
// its body, saved queries), with the forms the full-text search reads beside them: the packed
// description, the packed text and the view text (server/fulltext). The kernel writes no packed
// forms (a NULL description pack, empty texts); the documents object writes them.
//
// Each function runs one statement on the session given (a content past 32 MiB reaches it in
// pieces first, staged in a temporary table of the session's own that the statement takes
// whole), never commits, and throws what the
// database throws. Contents are stored and handed back byte for byte; no content is the empty
// array, never NULL; an empty packed or view text is the empty text.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/call/call_memory.h"
#include "platform/db/value.h"

namespace talvex::db {
class Session;
}

namespace talvex::archive {

// What the text search keeps of a file's text: its PackedText and its view text.
struct FileTexts {
  std::string packed;
  std::string view;
};

// A new file. content_type is the text of a 'Doc_ContentType' value (the row keeps its id; an
// unknown text keeps none); content NULL for none; descr_pack NULL for none.
struct NewFileRow {
  db::Value name, descr, descr_pack, content_type, content;
  FileTexts texts;
};

// A renaming; without a kind doc_kind stays as it is.
struct FileNamesRow {
  db::Value name, descr, descr_pack;
  std::optional<db::Value> kind;
};

// A content replacing another, with its type and texts.
struct FileContentRow {
  db::Value content_type, content;
  FileTexts texts;
};

// The largest content handed out: what one reply can carry (the broker's messages hold at most
// 128 MiB, giopMaxMsgSize), less room for the reply's other parts. Contents that clients send
// are bounded by the same messages.
inline constexpr int64_t kMaxFileContentBytes = (int64_t{128} << 20) - (int64_t{64} << 10);

// The content of document `document_id`; nullopt when there is no such document. Its size
// comes first, with a first piece of 4 MiB by a plain query; a content past
// kMaxFileContentBytes fails (std::length_error) before any more of it is read. A larger one
// is read in pieces from a cursor (inside the session's transaction, opened if none is)
// straight into the answer, so that it is held once. The answer's size is charged to `held`
// before it is allocated (ORA-04030 past the user's share or the total): the caller keeps the
// charge for as long as it keeps the bytes, or hands it to its call's end with them
// (call::HoldUntilCallEnds). What a piece takes on its way is the access layer's to charge.
std::optional<db::Bytes> ReadFileContent(db::Session& session, int32_t document_id, call::Charge& held);
// Inserts a file under `parent` and answers its document_id.
int32_t InsertFileRow(db::Session& session, int32_t parent, const NewFileRow& file);
// Renames document `document_id`; no such document changes nothing.
void UpdateFileRow(db::Session& session, int32_t document_id, const FileNamesRow& names);
// Replaces the content, its type and its texts.
void UpdateFileContentRow(db::Session& session, int32_t document_id, const FileContentRow& content);
// Deletes document `document_id`; no such document changes nothing.
void DeleteFileRow(db::Session& session, int32_t document_id);

}  // namespace talvex::archive
