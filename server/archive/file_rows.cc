#include "server/archive/file_rows.h"

#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::archive {
namespace {

using db::otBLOB;
using db::otInteger;
using db::otString;

// The content type travels as the text of a 'Doc_ContentType' entry; the row keeps its id.
constexpr char kContentTypeId[] =
    "get_vocab_valueid_by_value(get_vocab_id('Doc_ContentType'), :DOC_CONTENT_TYPE, 0, 1)";

// An empty content binds as NULL (the access layer's rule for empty values); the column keeps
// the empty array instead.
const db::StatementSet kFileRows("file rows", {
    {"ReadContent", "SELECT doc_content FROM documents_tree WHERE document_id = :DOCUMENT_ID",
     {{"DOCUMENT_ID", otInteger}}},
    {"InsertFile",
     std::string("INSERT INTO documents_tree (parent, doc_name, doc_descr, doc_descr_pack,"
                 " doc_content, doc_content_pack, doc_content_view, doc_content_type)"
                 " VALUES (:PARENT, :DOC_NAME, :DOC_DESCR, NULL,"
                 " coalesce(:DOC_CONTENT, empty_blob()), empty_clob(), empty_clob(), ") +
         kContentTypeId + ") RETURNING document_id INTO :DOCUMENT_ID",
     {{"PARENT", otInteger}, {"DOC_NAME", otString}, {"DOC_DESCR", otString},
      {"DOC_CONTENT", otBLOB}, {"DOC_CONTENT_TYPE", otString}, {"DOCUMENT_ID", otInteger}}},
    {"UpdateNames",
     "UPDATE documents_tree SET doc_name = :DOC_NAME, doc_descr = :DOC_DESCR,"
     " doc_descr_pack = NULL, doc_kind = :DOC_KIND WHERE document_id = :DOCUMENT_ID",
     {{"DOC_NAME", otString}, {"DOC_DESCR", otString}, {"DOC_KIND", otInteger},
      {"DOCUMENT_ID", otInteger}}},
    {"UpdateContent",
     std::string("UPDATE documents_tree SET doc_content_type = ") + kContentTypeId +
         ", doc_content = coalesce(:DOC_CONTENT, empty_blob()), doc_content_pack = empty_clob(),"
         " doc_content_view = empty_clob() WHERE document_id = :DOCUMENT_ID",
     {{"DOC_CONTENT_TYPE", otString}, {"DOC_CONTENT", otBLOB}, {"DOCUMENT_ID", otInteger}}},
    {"DeleteFile", "DELETE documents_tree WHERE document_id = :DOCUMENT_ID",
     {{"DOCUMENT_ID", otInteger}}},
});

const Variant& Element(const Variant& info, int index, int count) {
  if (!info.IsVariantArray() || static_cast<int>(info.Elements().size()) < count) {
    throw std::invalid_argument("Описание файла должно быть массивом из " + std::to_string(count) +
                                " элементов");
  }
  return info.Elements()[index];
}

db::Value Text(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  return db::Value(VarToStr(v));
}

db::Value Integer(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  return db::Value(v.ToInt32());
}

// The bytes are copied once, straight into the value that is bound: a content may be large.
db::Value Content(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  if (!v.IsByteArray()) throw std::invalid_argument("Содержимое файла должно быть массивом байт");
  return db::Value(v.Bytes());
}

}  // namespace

FileNames FileNames::FromInfo(const Variant& info) {
  return {Text(Element(info, 0, 3)), Text(Element(info, 1, 3)), Integer(Element(info, 2, 3))};
}

NewFile NewFile::FromInfo(const Variant& info) {
  return {Text(Element(info, 0, 4)), Text(Element(info, 1, 4)), Text(Element(info, 2, 4)),
          Content(Element(info, 3, 4))};
}

FileContent FileContent::FromInfo(const Variant& info) {
  return {Text(Element(info, 0, 2)), Content(Element(info, 1, 2))};
}

std::optional<db::Bytes> ReadFileContent(db::Session& session, int32_t document_id) {
  db::Query q(&session);
  kFileRows.Define(q, "ReadContent");
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
  if (q.Eof()) return std::nullopt;
  return q.Field(0).AsBytes();
}

int32_t InsertFileRow(db::Session& session, int32_t parent, const NewFile& file) {
  db::Query q(&session);
  kFileRows.Define(q, "InsertFile");
  q.SetVariable("PARENT", parent);
  q.SetVariable("DOC_NAME", file.name);
  q.SetVariable("DOC_DESCR", file.descr);
  q.SetVariable("DOC_CONTENT", file.content);
  q.SetVariable("DOC_CONTENT_TYPE", file.content_type);
  q.Execute();
  return static_cast<int32_t>(q.GetVariable("DOCUMENT_ID").AsInteger());
}

void UpdateFileRow(db::Session& session, int32_t document_id, const FileNames& names) {
  db::Query q(&session);
  kFileRows.Define(q, "UpdateNames");
  q.SetVariable("DOC_NAME", names.name);
  q.SetVariable("DOC_DESCR", names.descr);
  q.SetVariable("DOC_KIND", names.kind);
  q.SetVariable("DOCUMENT_ID", document_id);
  q.Execute();
}

void UpdateFileContentRow(db::Session& session, int32_t document_id, const FileContent& content) {
  db::Query q(&session);
  kFileRows.Define(q, "UpdateContent");
  q.SetVariable("DOC_CONTENT_TYPE", content.content_type);
  q.SetVariable("DOC_CONTENT", content.content);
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
