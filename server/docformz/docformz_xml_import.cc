// XML imports on the main session through server/forms' steps: each text staged in xml_trace
// and committed, the loaders run in one block, each staging row deleted and committed; a
// failed import deletes its staging rows as well. The automatic import runs PKG_XML_REPL's
// loaders on the texts given, the manual one the standalone loaders on the texts `conditions`
// selects.
#include <exception>
#include <stdexcept>
#include <string>

#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/docformz_xml_selection.h"
#include "server/forms/xml_import.h"

namespace talvex::docformz {
namespace {

constexpr char kImportFailure[] = "802. SQL ошибка при загрузке XML : ";

}  // namespace

void TDocFormz::DeleteStagedTexts(const forms::StagedTexts& staged) {
  db::Session& main = *MainSession();
  for (const std::string& name : staged.Names()) {
    forms::DeleteStaged(main, name);
    main.Commit();
  }
}

int32_t TDocFormz::DocFXMLImport(const Variant& Root, const Variant& VocabXML,
                                 const Variant& DocKindXML, const Variant& DataXML,
                                 int32_t JobNum) {
  if (!Registered()) return kSqlEof;
  forms::StagedTexts staged;
  try {
    db::Session& main = *MainSession();
    forms::StageSentTexts(main, Root, VocabXML, DocKindXML, DataXML, staged);
    forms::LoadStaged(main, forms::Loaders::kPackage, staged, Root, JobNum);
    DeleteStagedTexts(staged);
    return kOk;
  } catch (const std::exception& e) {
    return ImportFailed(staged, e.what());
  }
}

int32_t TDocFormz::DocFStartManualLoaderXML(const Variant& Root, const Variant& CLOB1,
                                            const Variant& CLOB2, const Variant& CLOB3,
                                            int32_t conditions, int32_t Job_num) {
  if (!Registered()) return kSqlEof;
  forms::StagedTexts staged;
  try {
    const XmlSelection selected = SelectedTexts(conditions);
    // A block without a loader is no statement the loaders' database accepts: refused here.
    if (!selected.Any()) {
      throw std::invalid_argument("код выбора " + std::to_string(conditions) +
                                  " не выбирает ни одного текста для загрузки");
    }
    db::Session& main = *MainSession();
    if (selected.vocabs) staged.vocabs = forms::StageXmlClob(main, "CLOB1_", Root, CLOB1);
    if (selected.structure) staged.structure = forms::StageXmlClob(main, "CLOB2_", Root, CLOB2);
    if (selected.data) staged.data = forms::StageXmlClob(main, "CLOB3_", Root, CLOB3);
    forms::LoadStaged(main, forms::Loaders::kStandalone, staged, Root, Job_num);
    DeleteStagedTexts(staged);
    return kOk;
  } catch (const std::exception& e) {
    return ImportFailed(staged, e.what());
  }
}

int32_t TDocFormz::ImportFailed(const forms::StagedTexts& staged, const std::string& error) {
  try {
    DeleteStagedTexts(staged);
  } catch (const std::exception&) {
    // The import's own failure is what the client needs to hear of.
  }
  WriteUserProtocol(kImportFailure + error);
  return kSqlError;
}

}  // namespace talvex::docformz
