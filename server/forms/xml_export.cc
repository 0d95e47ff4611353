#include "server/forms/xml_export.h"

#include "platform/db/query.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/forms/xml_transport.h"

namespace talvex::forms {

std::string AppendSelectedIds(db::Session& session, const std::string& select,
                              db::ObjectValue& ids) {
  db::Query rows(&session);
  rows.SetReadOnly(true);
  rows.SetSQL(select);
  rows.Execute();
  const int column = rows.FieldIndex("DOCUMENT_ID");
  if (column < 0) return kNoIdFieldLine;
  const int before = ids.ElementCount();
  for (; !rows.Eof(); rows.Next()) ids.AppendElement(rows.Field(column));
  if (ids.ElementCount() == before) return kNoIdsLine;
  return {};
}

std::string ExportData(const ExportSteps& steps, int32_t docid, const Variant& DocIDSelect,
                       const Variant& PropList, int32_t JobNum, const Variant& PropVar,
                       Variant& DataXML) {
  db::ObjectValue params(steps.objects, "T_DOC_FETCH");
  params.SetAttr("ID$", docid);
  const std::string select = VarToStr(DocIDSelect);
  if (!select.empty()) {
    std::string refusal = AppendSelectedIds(steps.selection, select, params.ObjAttr("DOC_ID"));
    if (!refusal.empty()) return refusal;
  }
  params.SetAttr("PROP_VAR", VarToStr(PropVar));
  AppendListElements(PropList, params.ObjAttr("PROP_ID"));
  params.SetAttr("JOB_NUM", JobNum);
  steps.start_line("pkgXmlRepl.DocFetch");
  steps.repl.DocFetch(params);
  DataXML = JoinedPieces(params.ObjAttr("CC"));
  return {};
}

void ExportKinds(const ExportSteps& steps, const Variant& dockind, const Variant& DocKindList,
                 int32_t JobNum, Variant& DocKindXML, Variant& VocabXML) {
  db::ObjectValue params(steps.objects, "T_DOC_FETCH_PROPERTIES");
  params.SetAttr("DOC_VAL$", VarToStr(dockind));
  params.SetAttr("PLIST", std::string());
  AppendListElements(DocKindList, params.ObjAttr("OBJECT_LIST"));
  params.SetAttr("JOB_NUM", JobNum);
  steps.start_line("pkgXmlRepl.DocFetchProperties");
  steps.repl.DocFetchProperties(params);
  DocKindXML = JoinedPieces(params.ObjAttr("CC_P"));
  VocabXML = JoinedPieces(params.ObjAttr("CC_V"));
}

}  // namespace talvex::forms
