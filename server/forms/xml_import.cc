#include "server/forms/xml_import.h"

#include <atomic>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/forms/xml_transport.h"

namespace talvex::forms {
namespace {

using db::otCLOB;
using db::otInteger;
using db::otString;

const std::vector<db::StatementVariable> kLoaderVariables = {
    {"CLOB1_FIELD", otString}, {"CLOB2_FIELD", otString}, {"CLOB3_FIELD", otString},
    {"ROOT", otString}, {"JOB_NUMBER", otInteger}};

// The loaders read a staged text by its name; the structure's also takes the Root. A name
// left NULL skips its loader, so that one fixed block serves every choice of texts.
const db::StatementSet kXmlImport("forms xml import", {
    {"Stage",
     "insert into xml_trace (xml_root, xml_mode, xml_message) values (:PREFIX || :ROOT || '_'"
     " || to_char(localtimestamp, 'DD.MM.YYYY^HH24:MI:SS') || '_' || :SUFFIX, 0, :XML_MESSAGE)"
     " returning xml_root into :NAME",
     {{"PREFIX", otString}, {"ROOT", otString}, {"SUFFIX", otString}, {"XML_MESSAGE", otCLOB},
      {"NAME", otString}}},
    {"LoadPackage",
     "begin"
     " if :CLOB1_FIELD is not null then"
     " pkg_xml_repl.doc_loader_vocabs(NULL, true, NULL, 0, :CLOB1_FIELD, :JOB_NUMBER);"
     " end if;"
     " if :CLOB2_FIELD is not null then"
     " pkg_xml_repl.doc_loader_properties(NULL, :ROOT, NULL, 0, :CLOB2_FIELD, :JOB_NUMBER);"
     " end if;"
     " if :CLOB3_FIELD is not null then"
     " pkg_xml_repl.doc_loader(NULL, NULL, 0, :CLOB3_FIELD, :JOB_NUMBER);"
     " end if;"
     " end;",
     kLoaderVariables},
    {"LoadStandalone",
     "begin"
     " if :CLOB1_FIELD is not null then"
     " doc_loader_vocabs(NULL, true, NULL, 0, :CLOB1_FIELD, :JOB_NUMBER);"
     " end if;"
     " if :CLOB2_FIELD is not null then"
     " doc_loader_properties(NULL, :ROOT, NULL, 0, :CLOB2_FIELD, :JOB_NUMBER);"
     " end if;"
     " if :CLOB3_FIELD is not null then"
     " doc_loader(NULL, NULL, 0, :CLOB3_FIELD, :JOB_NUMBER);"
     " end if;"
     " end;",
     kLoaderVariables},
    {"DeleteStaged", "delete from xml_trace where xml_root = :Del_Param",
     {{"DEL_PARAM", otString}}},
});

std::atomic<std::uint64_t> staging_number{0};

}  // namespace

std::vector<std::string> StagedTexts::Names() const {
  std::vector<std::string> names;
  for (const std::string* name : {&vocabs, &structure, &data}) {
    if (!name->empty()) names.push_back(*name);
  }
  return names;
}

std::string StageXmlClob(db::Session& session, const std::string& prefix, const Variant& Root,
                         const Variant& xml) {
  db::Query stage(&session);
  kXmlImport.Define(stage, "Stage");
  stage.SetVariable("PREFIX", prefix);
  stage.SetVariable("ROOT", VarToStr(Root));
  stage.SetVariable("SUFFIX",
                    std::to_string(session.Sid()) + "_" + std::to_string(++staging_number));
  stage.SetVariable("XML_MESSAGE", TransportText(xml));
  stage.Execute();
  session.Commit();
  return stage.GetVariable("NAME").AsString();
}

void StageSentTexts(db::Session& session, const Variant& Root, const Variant& vocabs,
                    const Variant& structure, const Variant& data, StagedTexts& staged) {
  if (TextSent(vocabs)) staged.vocabs = StageXmlClob(session, "CLOB1_", Root, vocabs);
  if (TextSent(structure)) staged.structure = StageXmlClob(session, "CLOB2_", Root, structure);
  if (TextSent(data)) staged.data = StageXmlClob(session, "CLOB3_", Root, data);
}

void LoadStaged(db::Session& session, Loaders loaders, const StagedTexts& texts,
                const Variant& Root, int32_t JobNum) {
  db::Query load(&session);
  kXmlImport.Define(load, loaders == Loaders::kPackage ? "LoadPackage" : "LoadStandalone");
  load.SetVariable("CLOB1_FIELD", texts.vocabs);  // the empty text binds as NULL
  load.SetVariable("CLOB2_FIELD", texts.structure);
  load.SetVariable("CLOB3_FIELD", texts.data);
  load.SetVariable("ROOT", VarToStr(Root));
  load.SetVariable("JOB_NUMBER", JobNum);
  load.Execute();
}

void DeleteStaged(db::Session& session, const std::string& name) {
  db::Query remove(&session);
  kXmlImport.Define(remove, "DeleteStaged");
  remove.SetVariable("DEL_PARAM", name);
  remove.Execute();
  remove.Close();
}

}  // namespace talvex::forms
