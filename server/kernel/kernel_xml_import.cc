// XML import on the client's main session: each incoming text (vocabularies, kind structure,
// data) is staged in xml_trace under a name of its own and committed, the PKG_XML_REPL
// loaders read the staged texts, the staging rows are then deleted and the session committed
// once. A failed import leaves its staging rows for inspection.
#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

using db::otCLOB;
using db::otInteger;
using db::otString;

// The loaders read a staged text by its name (CLOB_FIELD); the kind structure's also takes
// the Root.
const db::StatementSet kXmlImport("XML import", {
    {"Stage",
     "insert into xml_trace (xml_root, xml_mode, xml_message) values (:PREFIX || :ROOT || '_'"
     " || to_char(localtimestamp, 'DD.MM.YYYY^HH24:MI:SS') || '_' || :SUFFIX, 0, :XML_MESSAGE)"
     " returning xml_root into :NAME",
     {{"PREFIX", otString}, {"ROOT", otString}, {"SUFFIX", otString}, {"XML_MESSAGE", otCLOB},
      {"NAME", otString}}},
    {"LoadVocabs",
     "call pkg_xml_repl.doc_loader_vocabs(NULL, true, NULL, 0, :CLOB_FIELD, :JOB_NUMBER)",
     {{"CLOB_FIELD", otString}, {"JOB_NUMBER", otInteger}}},
    {"LoadProperties",
     "call pkg_xml_repl.doc_loader_properties(NULL, :ROOT, NULL, 0, :CLOB_FIELD, :JOB_NUMBER)",
     {{"CLOB_FIELD", otString}, {"JOB_NUMBER", otInteger}, {"ROOT", otString}}},
    {"LoadData", "call pkg_xml_repl.doc_loader(NULL, NULL, 0, :CLOB_FIELD, :JOB_NUMBER)",
     {{"CLOB_FIELD", otString}, {"JOB_NUMBER", otInteger}}},
    {"DeleteStaged", "delete from xml_trace where xml_root = :Del_Param",
     {{"DEL_PARAM", otString}}},
});

// Staging names carry the session's SID and a number of this process besides the Root and
// the second, so that two imports of one Root in one second never read each other's text.
std::atomic<std::uint64_t> staging_number{0};

bool Given(const Variant& text) { return !text.IsEmpty() && !text.IsNull(); }

// The text a transport table carries: column 0 of its rows, joined in row order.
std::string TransportText(const Variant& table) {
  const core::TAnyArray rows = core::TAnyArray::CreateFromVariant(table, true, core::NullAware::kOn);
  std::string text;
  for (int32_t r = 0; r < rows.Count(); ++r) text += VarToStr(rows.GetValue(r, 0));
  return text;
}

}  // namespace

std::string TKernel::StageXmlClob(const std::string& prefix, const Variant& Root,
                                  const Variant& xml) {
  db::Query stage(FSession.get());
  kXmlImport.Define(stage, "Stage");
  stage.SetVariable("PREFIX", prefix);
  stage.SetVariable("ROOT", VarToStr(Root));
  stage.SetVariable("SUFFIX", std::to_string(FSession->Sid()) + "_" +
                                  std::to_string(++staging_number));
  stage.SetVariable("XML_MESSAGE", TransportText(xml));
  stage.Execute();
  FSession->Commit();
  return stage.GetVariable("NAME").AsString();
}

int32_t TKernel::DocFXMLImport(const Variant& Root, const Variant& VocabXML,
                               const Variant& DocKindXML, const Variant& DataXML,
                               int32_t JobNum) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    std::vector<std::string> staged;
    std::vector<const char*> loaders;  // entries of kXmlImport
    if (Given(VocabXML)) {
      staged.push_back(StageXmlClob("CLOB1_", Root, VocabXML));
      loaders.push_back("LoadVocabs");
    }
    if (Given(DocKindXML)) {
      staged.push_back(StageXmlClob("CLOB2_", Root, DocKindXML));
      loaders.push_back("LoadProperties");
    }
    if (Given(DataXML)) {
      staged.push_back(StageXmlClob("CLOB3_", Root, DataXML));
      loaders.push_back("LoadData");
    }
    for (std::size_t i = 0; i < loaders.size(); ++i) {
      db::Query load(FSession.get());
      kXmlImport.Define(load, loaders[i]);
      if (load.VariableIndex("ROOT") >= 0) load.SetVariable("ROOT", VarToStr(Root));
      load.SetVariable("CLOB_FIELD", staged[i]);
      load.SetVariable("JOB_NUMBER", JobNum);
      load.Execute();
    }
    for (const std::string& name : staged) {
      db::Query remove(FSession.get());
      kXmlImport.Define(remove, "DeleteStaged");
      remove.SetVariable("DEL_PARAM", name);
      remove.Execute();
      remove.Close();
    }
    FSession->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("802. SQL ошибка при загрузке XML : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
