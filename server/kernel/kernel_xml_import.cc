// XML import on the client's main session through server/forms' steps: each incoming text
// (vocabularies, kind structure, data) is staged in xml_trace and committed, the PKG_XML_REPL
// loaders read the staged texts, the staging rows are then deleted and the session committed
// once. A failed import leaves its staging rows for inspection.
#include <exception>
#include <string>

#include "server/forms/xml_import.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFXMLImport(const Variant& Root, const Variant& VocabXML,
                               const Variant& DocKindXML, const Variant& DataXML,
                               int32_t JobNum) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    forms::StagedTexts staged;
    forms::StageSentTexts(*FSession, Root, VocabXML, DocKindXML, DataXML, staged);
    forms::LoadStaged(*FSession, forms::Loaders::kPackage, staged, Root, JobNum);
    for (const std::string& name : staged.Names()) forms::DeleteStaged(*FSession, name);
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("802. SQL ошибка при загрузке XML : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
