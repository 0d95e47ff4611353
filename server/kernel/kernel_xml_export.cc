// Documents and document kinds as XML for another installation (made by PKG_XML_REPL in the
// database), and the statistics of database jobs.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "server/core/packages/pkg_xml_repl.h"
#include "server/forms/xml_export.h"
#include "server/forms/xml_statistics.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr int32_t kExportRefused = -1;  // the document selection gave nothing to export

void RequireXmlRepl(const std::unique_ptr<core::TPkgXmlRepl>& wrapper) {
  if (wrapper == nullptr) {
    throw std::runtime_error("PKG_XML_REPL: клиент зарегистрирован без пакетов");
  }
}

}  // namespace

forms::ExportSteps TKernel::ExportSteps() {
  return {*FSession, CurrentSession(), *pkgXmlRepl,
          [this](const std::string& line) { WriteUserProtocol(line, true); }};
}

int32_t TKernel::DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect,
                                   const Variant& PropList, int32_t JobNum,
                                   const Variant& PropVar, Variant& DataXML) {
  DataXML = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    RequireXmlRepl(pkgXmlRepl);
    const std::string refusal =
        forms::ExportData(ExportSteps(), docid, DocIDSelect, PropList, JobNum, PropVar, DataXML);
    if (!refusal.empty()) {
      WriteUserProtocol(refusal);
      return kExportRefused;
    }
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
    forms::ExportKinds(ExportSteps(), dockind, DocKindList, JobNum, DocKindXML, VocabXML);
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
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    list = forms::JobStatistic(statements_.xml.qDocFGetJobStatistic, JobID);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("7801.  : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
