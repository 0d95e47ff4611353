// The documents object's files: a document's children in documents_tree with their contents,
// the PackedText of their descriptions and texts and the view texts (server/fulltext), written
// through the archive's rows (server/archive).
#include <optional>
#include <string>
#include <utility>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/archive/file_info.h"
#include "server/archive/file_rows.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/directory/documents.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory {
namespace {

using archive::InfoContent;
using archive::InfoElement;
using archive::InfoText;
using db::otInteger;

// Both statements take the parent document's id. FilesList turns the stored content type into its
// vocabulary value and measures the content with dbms_lob.getlength, so the size comes without
// reading the content. Its rows come in document_id order. BodyId is ordered too, so when a parent
// has several '::' children, a caller that reads one row gets the lowest id.
const db::StatementSet kFiles("documents files", {
    // A document's files: its children but the service rows (the body '::', the read
    // confirmation '*', formalized documents '/\' and stored queries '?').
    {"FilesList",
     "select d.document_id, d.doc_name, d.doc_descr,"
     "       get_vocab_value_by_valueid(get_vocab_id('Doc_ContentType'), d.doc_content_type)"
     "         doc_content_type,"
     "       dbms_lob.getlength(d.doc_content) doc_size"
     "  from documents_tree d"
     " where d.parent = :PARENT and d.doc_name not in ('*', '::', '/\\', '?')"
     " order by d.document_id",
     {{"PARENT", otInteger}}},
    {"BodyId",
     "select document_id from documents_tree where parent = :PARENT and doc_name = '::'"
     " order by document_id",
     {{"PARENT", otInteger}}},
});

// An info's text (the empty text for Empty and Null).
std::string TextAt(const Variant& info, int index, int count) {
  // InfoElement picks element `index` of an info that the caller says holds `count` elements;
  // NewFile, RenameFile and ReplaceFileContent each pass the count of their own layout.
  return InfoText(InfoElement(info, index, count)).AsString();
}

}  // namespace

int32_t TDocuments::GetFilesList(int32_t parent, Variant& list) {
  return Run({"Error during GetFilesList : "}, [&](db::Session& session) {
    db::Query q(&session);
    kFiles.Define(q, "FilesList");
    q.SetVariable("PARENT", parent);
    // The five kinds follow the select's columns in order (id, name, description, content type
    // value, size), so they must change whenever that column list changes.
    return ListOrNotFound(
        q, {core::akInteger, core::akString, core::akString, core::akString, core::akInteger},
        list);
  });
}

int32_t TDocuments::GetBodyID(int32_t parent, int32_t& ID) {
  return Run({"Error during GetFileID : "}, [&](db::Session& session) {
    db::Query q(&session);
    kFiles.Define(q, "BodyId");
    q.SetVariable("PARENT", parent);
    q.Execute();
    // When the parent has no '::' child, the call answers kNotFound and ID keeps whatever the
    // caller passed in.
    if (q.Eof()) return kNotFound;
    ID = static_cast<int32_t>(q.Field(0).AsInteger());
    return kOk;
  });
}

int32_t TDocuments::GetFileContent(int32_t ID, Variant& content) {
  return Run({"Error during GetFileContent : "}, [&](db::Session& session) {
    call::Charge held;
    // ReadFileContent leaves the charge for the bytes in `held`. A missing file returns before
    // that charge is handed on, and `content` is left unchanged.
    std::optional<db::Bytes> bytes = archive::ReadFileContent(session, ID, held);
    if (!bytes) return kNotFound;
    content = Variant::ByteArray(std::move(*bytes));
    call::HoldUntilCallEnds(held);  // the reply carries them
    return kOk;
  });
}

// Builds the row and inserts it in the given session without committing; InsertFile decides the
// commit. The description goes in twice, as text and in PackText's form, and the text to index is
// packed once into the packed and view pair. InsertFile hands back InsertFileRow's result as the
// new ID.
int32_t TDocuments::NewFile(db::Session& session, int32_t parent, const Variant& info) {
  // info [0] name, [1] description, [2] content type, [3] content, [4] text to index.
  constexpr int kCount = 5;
  const fulltext::PackedText text = packer_->GetPackedText(TextAt(info, 4, kCount));
  archive::NewFileRow row{InfoText(InfoElement(info, 0, kCount)),
                          InfoText(InfoElement(info, 1, kCount)),
                          packer_->PackText(TextAt(info, 1, kCount)),
                          InfoText(InfoElement(info, 2, kCount)),
                          InfoContent(InfoElement(info, 3, kCount)),
                          {text.packed, text.view}};
  return archive::InsertFileRow(session, parent, row);
}

// The description's packed form is recomputed from the same element, so search sees the new
// description. Nothing is committed here.
void TDocuments::RenameFile(db::Session& session, int32_t ID, const Variant& info) {
  // info [0] name, [1] description; the kind stays.
  constexpr int kCount = 2;
  archive::UpdateFileRow(session, ID,
                         {InfoText(InfoElement(info, 0, kCount)),
                          InfoText(InfoElement(info, 1, kCount)),
                          packer_->PackText(TextAt(info, 1, kCount)), std::nullopt});
}

// The index text in element 2 is repacked alongside the new type and content, so the packed and
// view texts follow the content. UpdateFileContent does the commit.
void TDocuments::ReplaceFileContent(db::Session& session, int32_t ID, const Variant& info) {
  // info [0] content type, [1] content, [2] text to index.
  constexpr int kCount = 3;
  const fulltext::PackedText text = packer_->GetPackedText(TextAt(info, 2, kCount));
  archive::UpdateFileContentRow(session, ID,
                                {InfoText(InfoElement(info, 0, kCount)),
                                 InfoContent(InfoElement(info, 1, kCount)),
                                 {text.packed, text.view}});
}

// The step's own result is not looked at: the status is kOk unless Run reports the step's failure
// under `failure`.
int32_t TDocuments::FileStep(const char* failure,
                             const std::function<void(db::Session&)>& step) {
  return Run({failure}, [&](db::Session& session) {
    step(session);
    return kOk;
  });
}

int32_t TDocuments::InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn) {
  return Run({"Error during InsertFile : "}, [&](db::Session& main) {
    // NewFile runs in the session that SessionOfNumber gives for rbn, which need not be the
    // session Run opened.
    ID = NewFile(*SessionOfNumber(rbn), parent, info);
    if (rbn == -1) main.Commit();  // other numbers leave the row to the client's commit
    return kOk;
  });
}

int32_t TDocuments::UpdateFile(int32_t ID, const Variant& info) {
  return Run({"Error during UpdateFile : "}, [&](db::Session& session) {
    RenameFile(session, ID, info);
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::UpdateFileContent(int32_t ID, const Variant& info) {
  return Run({"Error during UpdateFileContent : "}, [&](db::Session& session) {
    ReplaceFileContent(session, ID, info);
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::CopyFile(int32_t src_id, int32_t dest_parent, int32_t& dest_id) {
  return Run({"Error during CopyFile : "}, [&](db::Session& session) {
    // The middle argument goes as an empty db::Value, and the package's result is the new copy's
    // id, narrowed to 32 bits.
    dest_id = static_cast<int32_t>(
        package_->CopyFile(db::Value(src_id), db::Value(), db::Value(dest_parent)).AsInteger());
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::DeleteFile(int32_t ID) {
  return Run({"Error during DeleteFile : "}, [&](db::Session& session) {
    archive::DeleteFileRow(session, ID);
    session.Commit();
    return kOk;
  });
}

}  // namespace talvex::directory
