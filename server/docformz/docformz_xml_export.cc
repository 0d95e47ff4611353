// XML exports: documents and document kinds through PKG_XML_REPL (server/forms' steps), and the
// manual export through the standalone doc_fetch and doc_fetch_properties, whose texts
// `conditions` selects.
#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/docformz_xml_selection.h"
#include "server/forms/xml_export.h"
#include "server/forms/xml_transport.h"

namespace talvex::docformz {
namespace {

using db::otCLOB;
using db::otInteger;
using db::otString;

// Kept apart from kSqlError so that a refused selection can be told from a failure. Only
// DocFDataXMLExport answers it.
constexpr int32_t kExportRefused = -1;  // the document selection gave nothing to export
constexpr char kExportFailure[] = "791. SQL ошибка при выгрузке XML : ";

// Each call defines these texts into a local Query on the main session. SELECT_STATEMENT, CHK_LIST
// and FILTR are bound as collection objects, not scalars.
const db::StatementSet kManualExport("docformz xml export", {
    {"FetchData",
     "begin doc_fetch(:SELDOCID, :SELECT_STATEMENT, :CLOB3, 0, :CHK_LIST, :JOB_NUM); end;",
     {{"SELDOCID", otInteger}, db::Object("SELECT_STATEMENT", "t_number_list"),
      {"CLOB3", otCLOB}, db::Object("CHK_LIST", "t_number_list"), {"JOB_NUM", otInteger}}},
    {"FetchStructure",
     "begin doc_fetch_properties(:DOC_TYPE, :PATH, :FILTR, :CLOB2, :CLOB1, 0, 0, :JOB_NUM);"
     " end;",
     {{"DOC_TYPE", otString}, {"PATH", otString}, db::Object("FILTR", "t_string_list"),
      {"CLOB2", otCLOB}, {"CLOB1", otCLOB}, {"JOB_NUM", otInteger}}},
});

// The items of a separated list as integers; an item that is none throws.
void AppendIntegerItems(const Variant& list, db::ObjectValue& collection) {
  for (const std::string& item : forms::ListItems(list)) {
    int32_t value = 0;
    // from_chars skips no blanks and must consume the whole item. "12" passes, while "12a", " 12",
    // an empty item and values beyond int32 all throw. The exception ends DocFStartManualParserXML
    // with kSqlError.
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (error != std::errc() || end != item.data() + item.size()) {
      throw std::invalid_argument("не целое число в списке: " + item);
    }
    collection.AppendElement(value);
  }
}

// A text the export did not write, by the client's choice.
Variant NotExported(const char* what) {
  // The notice is built as a transport table, the same shape as a fetched text, so the client
  // reads it in the same place.
  return forms::TransportTable(std::string("в соответствии выбором пользователя ") + what);
}

}  // namespace

// The logging lambda captures this, so the steps must not outlive the object.
forms::ExportSteps TDocFormz::ExportSteps() {
  return {*MainSession(), CurrentSession(), *PkgXmlRepl,
          [this](const std::string& line) { WriteUserProtocol(line, true); }};
}

// Used only by the two PKG_XML_REPL exports. The manual export logs its own failures and rolls
// nothing back.
int32_t TDocFormz::ExportFailed(const std::string& error) {
  try {
    MainSession()->Rollback();
  } catch (const std::exception&) {
    // The export's own failure is what the client needs to hear of.
  }
  WriteUserProtocol(kExportFailure + error);
  HandleSqlError(error);
  return kSqlError;
}

int32_t TDocFormz::DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect,
                                     const Variant& PropList, int32_t JobNum,
                                     const Variant& PropVar, Variant& DataXML) {
  DataXML = Variant();
  if (!Registered()) return kSqlEof;
  try {
    // A non-empty text means the selection was refused. Nothing was exported, and the call answers
    // kExportRefused rather than kSqlError.
    const std::string refusal =
        forms::ExportData(ExportSteps(), docid, DocIDSelect, PropList, JobNum, PropVar, DataXML);
    if (!refusal.empty()) {
      WriteUserProtocol(refusal);
      return kExportRefused;
    }
    WriteUserProtocol("pkgXmlRepl.DocFetch");
    return kOk;
  } catch (const std::exception& e) {
    DataXML = Variant();
    return ExportFailed(e.what());
  }
}

int32_t TDocFormz::DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                                        int32_t JobNum, Variant& DocKindXML, Variant& VocabXML) {
  DocKindXML = Variant();
  VocabXML = Variant();
  if (!Registered()) return kSqlEof;
  try {
    forms::ExportKinds(ExportSteps(), dockind, DocKindList, JobNum, DocKindXML, VocabXML);
    WriteUserProtocol("pkgXmlRepl.DocFetchProperties");
    return kOk;
  } catch (const std::exception& e) {
    DocKindXML = Variant();
    VocabXML = Variant();
    return ExportFailed(e.what());
  }
}

int32_t TDocFormz::DocFStartManualParserXML(const Variant& Doc_type, const Variant& Filtr,
                                            int32_t SELDOCID, const Variant& SELECTSTR,
                                            Variant& CLOB1, Variant& CLOB2, Variant& CLOB3,
                                            int32_t path, int32_t conditions,
                                            const Variant& Chk_list, int32_t Job_num) {
  CLOB1 = CLOB2 = CLOB3 = Variant();
  if (!Registered()) return kSqlEof;
  try {
    // conditions decides which of the three texts go back to the client.
    const XmlSelection selected = SelectedTexts(conditions);
    db::Session& main = *MainSession();
    db::ObjectValue ids(main, "T_NUMBER_LIST");
    const std::string select = VarToStr(SELECTSTR);
    // Ids are collected only for a non-empty SELECTSTR together with SELDOCID -1. In every other
    // case the collection stays empty. The rows are read on CurrentSession, while the fetches run
    // on the main session.
    if (!select.empty() && SELDOCID == -1) {
      const std::string refusal = forms::AppendSelectedIds(CurrentSession(), select, ids);
      if (!refusal.empty()) {
        // Rows without the field fail the call; no rows at all export nothing.
        WriteUserProtocol(refusal);
        // Any other refusal answers kOk, with all three texts left as the empty Variants set
        // above.
        return refusal == forms::kNoIdFieldLine ? kSqlError : kOk;
      }
    }
    Variant data, structure, vocabs;
    if (selected.data) {
      db::ObjectValue checked(main, "T_NUMBER_LIST");
      AppendIntegerItems(Chk_list, checked);
      db::Query fetch(&main);
      kManualExport.Define(fetch, "FetchData");
      // Every value below 1 binds as 0. For example, -1 with a select list binds 0 alongside the
      // collected ids.
      fetch.SetVariable("SELDOCID", SELDOCID >= 1 ? SELDOCID : 0);
      fetch.BindObject("SELECT_STATEMENT", &ids);
      fetch.BindObject("CHK_LIST", &checked);
      fetch.SetVariable("JOB_NUM", Job_num);
      fetch.Execute();
      data = forms::ClobTable(fetch.GetVariable("CLOB3"));
    }
    // The structure's export runs for every code but 5 (data alone), whatever it selects.
    if (conditions != 5) {
      db::ObjectValue filter(main, "T_STRING_LIST");
      std::string path_text;
      // Path 1 fills the filter collection and leaves PATH empty. Otherwise the filter stays empty
      // and PATH loses one trailing ";", so "a;b;" becomes "a;b".
      if (path == 1) {
        forms::AppendListElements(Filtr, filter);
      } else {
        path_text = VarToStr(Filtr);
        if (!path_text.empty() && path_text.back() == ';') path_text.pop_back();
      }
      db::Query fetch(&main);
      kManualExport.Define(fetch, "FetchStructure");
      fetch.SetVariable("DOC_TYPE", VarToStr(Doc_type));  // the empty text binds as NULL
      fetch.SetVariable("PATH", path_text);
      fetch.BindObject("FILTR", &filter);
      fetch.SetVariable("JOB_NUM", Job_num);
      fetch.Execute();
      structure = forms::ClobTable(fetch.GetVariable("CLOB2"));
      vocabs = forms::ClobTable(fetch.GetVariable("CLOB1"));
    }
    // A text that was fetched but not selected is still replaced by the notice.
    CLOB1 = selected.vocabs ? vocabs : NotExported("словари не выгружены");
    CLOB2 = selected.structure ? structure : NotExported("структура не выгружена");
    CLOB3 = selected.data ? data : NotExported("данные не выгружены");
    return kOk;
  } catch (const std::exception& e) {
    // All three are cleared, so none of the texts fetched before the failure goes back.
    CLOB1 = CLOB2 = CLOB3 = Variant();
    WriteUserProtocol(kExportFailure + std::string(e.what()));
    return kSqlError;
  }
}

}  // namespace talvex::docformz
