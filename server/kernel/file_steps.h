#pragma once
// File documents: the rows of documents_tree that carry a content (a document's attachments,
// the main text of a card, saved queries). The content is stored and handed back exactly as
// the client sent it (clients pack it; the server never looks inside); no content is an empty
// array, never NULL. The kernel writes no packed forms for the text search: a NULL description
// pack and empty packed and view texts.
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
// - Code that holds a session but no kernel object uses the row functions of server/archive
//   (file_rows.h): they run one statement on that session, never commit, and throw what the
//   database throws.
#include "platform/variant/variant.h"
#include "server/archive/file_rows.h"

namespace talvex::kernel {

// The kernel's info layouts. Each throws std::invalid_argument for an info that is no array
// of at least as many elements as it reads, or a content that is no byte array.

// A renaming: info [0] DOC_NAME, [1] DOC_DESCR, [2] DOC_KIND.
archive::FileNamesRow FileNamesFromInfo(const Variant& info);
// A new file: info [0] DOC_NAME, [1] DOC_DESCR, [2] content type, [3] content (byte array;
// Empty or Null for none).
archive::NewFileRow NewFileFromInfo(const Variant& info);
// A content replacing another: info [0] content type text, [1] content (byte array; Empty or
// Null for none).
archive::FileContentRow FileContentFromInfo(const Variant& info);

}  // namespace talvex::kernel
