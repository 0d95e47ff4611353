// Documents and document kinds as XML for another installation (made by PKG_XML_REPL in the
// database), and the statistics of database jobs.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr int32_t kExportRefused = -1;  // the document selection gave nothing to export

// A list text's elements into `collection`: each piece that a ";" ends; a rest without one
// is dropped.
void AppendListElements(const Variant& list, db::ObjectValue& collection) {
  const std::string text = VarToStr(list);
  size_t start = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    collection.AppendElement(text.substr(start, end - start));
    start = end + 1;
  }
}

// The collection's pieces joined, as a one-row, one-column table.
Variant JoinedPieces(const db::ObjectValue& pieces) {
  std::string text;
  for (int i = 0; i < pieces.ElementCount(); ++i) text += pieces.Element(i).AsString();
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString}, core::NullAware::kOn);
  table.AddRow({text});
  return table.SaveToVariant(true);
}

void RequireXmlRepl(const std::unique_ptr<core::TPkgXmlRepl>& wrapper) {
  if (wrapper == nullptr) {
    throw std::runtime_error("PKG_XML_REPL: клиент зарегистрирован без пакетов");
  }
}

}  // namespace

int32_t TKernel::DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect,
                                   const Variant& PropList, int32_t JobNum,
                                   const Variant& PropVar, Variant& DataXML) {
  DataXML = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    RequireXmlRepl(pkgXmlRepl);
    db::ObjectValue params(*FSession, "T_DOC_FETCH");
    params.SetAttr("ID$", docid);
    const std::string select = VarToStr(DocIDSelect);
    if (!select.empty()) {
      // The client's own SELECT, by design: one statement that cannot write.
      db::Query ids(&CurrentSession());
      ids.SetReadOnly(true);
      ids.SetSQL(select);
      ids.Execute();
      const int column = ids.FieldIndex("DOCUMENT_ID");
      if (column < 0) {
        WriteUserProtocol(
            "791. SQL ошибка при выгрузке XML : запрос не содержит поле [DOCUMENT_ID] при "
            "выгрузке XML");
        return kExportRefused;
      }
      db::ObjectValue& doc_ids = params.ObjAttr("DOC_ID");
      for (; !ids.Eof(); ids.Next()) doc_ids.AppendElement(ids.Field(column));
      if (doc_ids.ElementCount() == 0) {
        WriteUserProtocol(
            "791. SQL ошибка при выгрузке XML : пустой список идентификаторов информационных "
            "объектов при выгрузке XML");
        return kExportRefused;
      }
    }
    params.SetAttr("PROP_VAR", VarToStr(PropVar));
    AppendListElements(PropList, params.ObjAttr("PROP_ID"));
    params.SetAttr("JOB_NUM", JobNum);
    WriteUserProtocol("pkgXmlRepl.DocFetch", true);
    pkgXmlRepl->DocFetch(params);
    DataXML = JoinedPieces(params.ObjAttr("CC"));
    return kOk;
  } catch (const std::exception& e) {
    return ExportFailed(e.what());
  }
}

int32_t TKernel::DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                                      int32_t JobNum, Variant& DocKindXML, Variant& VocabXML) {
  DocKindXML = Variant();
  VocabXML = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    RequireXmlRepl(pkgXmlRepl);
    db::ObjectValue params(*FSession, "T_DOC_FETCH_PROPERTIES");
    params.SetAttr("DOC_VAL$", VarToStr(dockind));
    params.SetAttr("PLIST", std::string());
    AppendListElements(DocKindList, params.ObjAttr("OBJECT_LIST"));
    params.SetAttr("JOB_NUM", JobNum);
    WriteUserProtocol("pkgXmlRepl.DocFetchProperties", true);
    pkgXmlRepl->DocFetchProperties(params);
    DocKindXML = JoinedPieces(params.ObjAttr("CC_P"));
    VocabXML = JoinedPieces(params.ObjAttr("CC_V"));
    return kOk;
  } catch (const std::exception& e) {
    return ExportFailed(e.what());
  }
}

int32_t TKernel::ExportFailed(const std::string& error) {
  try {
    FSession->Rollback();
  } catch (const std::exception&) {
    // The export's own failure is what the client needs to hear of.
  }
  WriteUserProtocol("784. SQL ошибка при вычислении иностранного поля(frgn) : " + error);
  HandleSqlError(error);
  return kSqlError;
}

int32_t TKernel::DocFGetJobStatistic(int32_t JobID, Variant& list) {
  list = Variant();
  db::Query& q = statements_.qDocFGetJobStatistic;
  q.SetVariable("JOB_ID", JobID);
  return Lookup(q, list, "7801.  : ");
}

}  // namespace talvex::kernel
