#pragma once
// The XML export's steps, shared by the kernel and the document forms object: the documents
// and the document kinds written by PKG_XML_REPL, and the ids a client's selection names. Each
// object writes its own lines and decides what a failure rolls back.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/session.h"
#include "platform/variant/variant.h"

namespace talvex::core {
class TPkgXmlRepl;
}

namespace talvex::forms {

// What an export needs of its object.
struct ExportSteps {
  db::Session& objects;    // where the parameter objects are made (the main session)
  db::Session& selection;  // where a client's selection runs (the current session)
  core::TPkgXmlRepl& repl;
  // Writes the start line of the package's call (its name).
  std::function<void(const std::string&)> start_line;
};

// The lines of a client's selection that names no documents.
inline constexpr char kNoIdFieldLine[] =
    "791. SQL ошибка при выгрузке XML : запрос не содержит поле [DOCUMENT_ID] при выгрузке XML";
inline constexpr char kNoIdsLine[] =
    "791. SQL ошибка при выгрузке XML : пустой список идентификаторов информационных объектов "
    "при выгрузке XML";

// The DOCUMENT_ID field of every row of the client's `select`, run read-only as given on
// `session` (by design: the client's selection, one statement that cannot write), appended
// to `ids`. Answers kNoIdFieldLine for a result without that field, kNoIdsLine for one
// without rows, else the empty text. A writing or broken text throws the database's error.
std::string AppendSelectedIds(db::Session& session, const std::string& select,
                              db::ObjectValue& ids);

// The documents `docid` and those DocIDSelect names (when it is not the empty text) with the
// values of the properties listed in PropList (all when it lists none) through
// PKG_XML_REPL.DOC_FETCH, into DataXML as a transport table. Answers the refusal line of the
// selection (DataXML then untouched) or the empty text.
std::string ExportData(const ExportSteps& steps, int32_t docid, const Variant& DocIDSelect,
                       const Variant& PropList, int32_t JobNum, const Variant& PropVar,
                       Variant& DataXML);
// The properties of the kind `dockind` and of the kinds DocKindList lists, and the
// vocabularies they name, through PKG_XML_REPL.DOC_FETCH_PROPERTIES, as transport tables.
void ExportKinds(const ExportSteps& steps, const Variant& dockind, const Variant& DocKindList,
                 int32_t JobNum, Variant& DocKindXML, Variant& VocabXML);

}  // namespace talvex::forms
