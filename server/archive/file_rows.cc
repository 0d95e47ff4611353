#include "server/archive/file_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/db/statement_set.h"

namespace talvex::archive {
namespace {

using db::otBLOB;
using db::otCLOB;
using db::otInteger;
using db::otString;

// The content type travels as the text of a 'Doc_ContentType' entry; the row keeps its id.
constexpr char kContentTypeId[] =
    "get_vocab_valueid_by_value(get_vocab_id('Doc_ContentType'), :DOC_CONTENT_TYPE, 0, 1)";

// A stored content is read this many bytes at a time (each piece travels as hex text, twice
// its size, and libpq holds it twice on its way in); a staged one is written so.
constexpr int64_t kPieceBytes = int64_t{4} << 20;
// Contents larger than this reach the database in pieces, staged in a temporary table of the
// session's own that the statement then reads (schema/functions/content_pieces.sql): libpq
// keeps its output buffer as large as the largest message the connection ever sent, so one
// statement carrying 100 MB would leave the session holding them.
constexpr size_t kStagedContentBytes = size_t{32} << 20;

// An empty value binds as NULL (the access layer's rule for empty values); the columns keep the
// empty content and the empty texts instead.
const db::StatementSet kFileRows("archive files", {
    // The content's size, and the content when one piece holds it (the whole of most contents);
    // a larger one is read in pieces once its size is charged.
    {"ContentHead",
     "SELECT octet_length(doc_content), CASE WHEN octet_length(doc_content) <= " +
         std::to_string(kPieceBytes) + " THEN doc_content END FROM documents_tree WHERE document_id = :DOCUMENT_ID",
     {{"DOCUMENT_ID", otInteger}}},
    // The content's size, then its pieces with their 1-based offsets, one row each (an empty
    // content gives one empty piece); read from one cursor, so all from one snapshot.
    {"ReadContent",
     "SELECT octet_length(d.doc_content), p.at, substring(d.doc_content from p.at for " +
         std::to_string(kPieceBytes) +
         ") FROM documents_tree d CROSS JOIN generate_series(1,"
         " greatest(octet_length(d.doc_content), 1), " + std::to_string(kPieceBytes) + ") p(at)"
         " WHERE d.document_id = :DOCUMENT_ID",
     {{"DOCUMENT_ID", otInteger}}},
    {"InsertFile",
     std::string("INSERT INTO documents_tree (parent, doc_name, doc_descr, doc_descr_pack,"
                 " doc_content, doc_content_pack, doc_content_view, doc_content_type)"
                 " VALUES (:PARENT, :DOC_NAME, :DOC_DESCR, :DOC_DESCR_PACK,"
                 " coalesce(:DOC_CONTENT, case when :STAGED = 1 then content_pieces_take() end,"
                 " empty_blob()),"
                 " coalesce(:DOC_CONTENT_PACK, empty_clob()),"
                 " coalesce(:DOC_CONTENT_VIEW, empty_clob()), ") +
         kContentTypeId + ") RETURNING document_id INTO :DOCUMENT_ID",
     {{"PARENT", otInteger}, {"DOC_NAME", otString}, {"DOC_DESCR", otString},
      {"DOC_DESCR_PACK", otString}, {"DOC_CONTENT", otBLOB}, {"STAGED", otInteger},
      {"DOC_CONTENT_PACK", otCLOB}, {"DOC_CONTENT_VIEW", otCLOB}, {"DOC_CONTENT_TYPE", otString},
      {"DOCUMENT_ID", otInteger}}},
    {"UpdateNames",
     "UPDATE documents_tree SET doc_name = :DOC_NAME, doc_descr = :DOC_DESCR,"
     " doc_descr_pack = :DOC_DESCR_PACK WHERE document_id = :DOCUMENT_ID",
     {{"DOC_NAME", otString}, {"DOC_DESCR", otString}, {"DOC_DESCR_PACK", otString},
      {"DOCUMENT_ID", otInteger}}},
    {"UpdateNamesAndKind",
     "UPDATE documents_tree SET doc_name = :DOC_NAME, doc_descr = :DOC_DESCR,"
     " doc_descr_pack = :DOC_DESCR_PACK, doc_kind = :DOC_KIND WHERE document_id = :DOCUMENT_ID",
     {{"DOC_NAME", otString}, {"DOC_DESCR", otString}, {"DOC_DESCR_PACK", otString},
      {"DOC_KIND", otInteger}, {"DOCUMENT_ID", otInteger}}},
    {"UpdateContent",
     std::string("UPDATE documents_tree SET doc_content_type = ") + kContentTypeId +
         ", doc_content = coalesce(:DOC_CONTENT,"
         " case when :STAGED = 1 then content_pieces_take() end, empty_blob()),"
         " doc_content_pack = coalesce(:DOC_CONTENT_PACK, empty_clob()),"
         " doc_content_view = coalesce(:DOC_CONTENT_VIEW, empty_clob())"
         " WHERE document_id = :DOCUMENT_ID",
     {{"DOC_CONTENT_TYPE", otString}, {"DOC_CONTENT", otBLOB}, {"STAGED", otInteger},
      {"DOC_CONTENT_PACK", otCLOB}, {"DOC_CONTENT_VIEW", otCLOB}, {"DOCUMENT_ID", otInteger}}},
    {"DeleteFile", "DELETE documents_tree WHERE document_id = :DOCUMENT_ID",
     {{"DOCUMENT_ID", otInteger}}},
    // A large content's stage: each piece kept at its offset in the session's own table, in the
    // transaction of the row's statement, which takes them whole.
    {"StagePiece", "call content_piece_add(:AT, :PIECE)", {{"AT", otInteger}, {"PIECE", otBLOB}}},
});

void SetTexts(db::Query& q, const FileTexts& texts) {
  q.SetVariable("DOC_CONTENT_PACK", texts.packed);
  q.SetVariable("DOC_CONTENT_VIEW", texts.view);
}

// A content bound to a statement: itself, or, past kStagedContentBytes, NULL and its pieces
// staged in the session's own table, which the statement takes (and empties) as it runs; the
// transaction's end empties it too.
class ContentBinding {
 public:
  ContentBinding(db::Session& session, const db::Value& content) {
    if (content.kind() != db::Value::Kind::kBytes ||
        content.ByteString().size() <= kStagedContentBytes) {
      content_ = content;
      return;
    }
    const db::Bytes& bytes = content.ByteString();
    for (size_t at = 0; at < bytes.size(); at += kPieceBytes) {
      const size_t end = std::min(bytes.size(), at + static_cast<size_t>(kPieceBytes));
      call::Charge piece;  // the piece's copy, bound
      db::Take(piece, static_cast<int64_t>(end - at));
      db::Query q(&session);
      kFileRows.Define(q, "StagePiece");
      q.SetVariable("AT", static_cast<long long>(at));
      q.SetVariable("PIECE", db::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(end)));
      q.Execute();
    }
    staged_ = true;
  }

  void Bind(db::Query& q) const {
    q.SetVariable("DOC_CONTENT", content_);
    q.SetVariable("STAGED", staged_ ? 1 : 0);
  }

 private:
  db::Value content_;
  bool staged_ = false;
};

// Refuses a content that no reply could carry.
void CheckContentSize(int32_t document_id, int64_t size) {
  if (size > kMaxFileContentBytes) {
    throw std::length_error("Содержимое документа " + std::to_string(document_id) + " (" +
                            std::to_string(size) + " байт) больше наибольшего передаваемого (" +
                            std::to_string(kMaxFileContentBytes) + " байт)");
  }
}

// A content of more than one piece, read from a cursor (inside the session's transaction,
// opened if none is, as for any cursor) a piece at a time into the answer; `charged` bytes of
// it are charged to `held` already (the size read first, which a change since may have grown).
std::optional<db::Bytes> ReadInPieces(db::Session& session, int32_t document_id, call::Charge& held,
                                      int64_t charged) {
  db::Query q(&session);
  kFileRows.Define(q, "ReadContent");
  q.SetPageSize(1);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
  if (q.Eof()) return std::nullopt;
  const int64_t size = q.Field(0).AsInteger();
  CheckContentSize(document_id, size);
  db::Take(held, size - charged);
  db::Bytes content(static_cast<size_t>(size));
  for (; !q.Eof(); q.Next()) {
    const db::Value piece = q.Field(2);
    if (piece.IsNull()) continue;  // the empty content's piece
    const db::Bytes& bytes = piece.ByteString();
    const auto at = static_cast<size_t>(q.Field(1).AsInteger() - 1);
    if (at > content.size() || bytes.size() > content.size() - at) {
      throw std::logic_error("A piece of a content lies outside its size");
    }
    std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return content;
}

}  // namespace

std::optional<db::Bytes> ReadFileContent(db::Session& session, int32_t document_id, call::Charge& held) {
  // A plain query opens no transaction: the size, and the content when one piece holds it.
  db::Query head(&session);
  kFileRows.Define(head, "ContentHead");
  head.SetVariable("DOCUMENT_ID", document_id);
  head.Execute();
  if (head.Eof()) return std::nullopt;
  const int64_t size = head.Field(0).AsInteger();
  CheckContentSize(document_id, size);
  db::Take(held, size);  // before the copy, or any piece, is made
  if (size <= kPieceBytes) return head.Field(1).AsBytes();
  head.Close();
  return ReadInPieces(session, document_id, held, size);
}

int32_t InsertFileRow(db::Session& session, int32_t parent, const NewFileRow& file) {
  db::Query q(&session);
  kFileRows.Define(q, "InsertFile");
  q.SetVariable("PARENT", parent);
  q.SetVariable("DOC_NAME", file.name);
  q.SetVariable("DOC_DESCR", file.descr);
  q.SetVariable("DOC_DESCR_PACK", file.descr_pack);
  const ContentBinding content(session, file.content);
  content.Bind(q);
  SetTexts(q, file.texts);
  q.SetVariable("DOC_CONTENT_TYPE", file.content_type);
  q.Execute();
  return static_cast<int32_t>(q.GetVariable("DOCUMENT_ID").AsInteger());
}

void UpdateFileRow(db::Session& session, int32_t document_id, const FileNamesRow& names) {
  db::Query q(&session);
  kFileRows.Define(q, names.kind ? "UpdateNamesAndKind" : "UpdateNames");
  q.SetVariable("DOC_NAME", names.name);
  q.SetVariable("DOC_DESCR", names.descr);
  q.SetVariable("DOC_DESCR_PACK", names.descr_pack);
  if (names.kind) q.SetVariable("DOC_KIND", *names.kind);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

void UpdateFileContentRow(db::Session& session, int32_t document_id,
                          const FileContentRow& content) {
  db::Query q(&session);
  kFileRows.Define(q, "UpdateContent");
  q.SetVariable("DOC_CONTENT_TYPE", content.content_type);
  const ContentBinding bytes(session, content.content);
  bytes.Bind(q);
  SetTexts(q, content.texts);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

void DeleteFileRow(db::Session& session, int32_t document_id) {
  db::Query q(&session);
  kFileRows.Define(q, "DeleteFile");
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

}  // namespace talvex::archive
