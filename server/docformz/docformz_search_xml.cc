// The searches whose statement this object writes: the XML search request translated here
// and finished by DOCUMENTS.DOCF_SEARCH_XML_STRING, and the compact criteria text turned into
// a predicate for DOCUMENTS.DOCF_SEARCH.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/text/format.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/core/xmlish/xmlish_reader.h"
#include "server/docformz/bind_data.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/search_columns.h"
#include "server/docformz/xml_search/criteria_predicate.h"
#include "server/docformz/xml_search/dynamic_binder.h"
#include "server/docformz/xml_search/xml_to_sql_parser.h"
#include "server/search/filter_collection.h"
#include "server/search/search_call.h"
#include "server/search/search_pages.h"

namespace talvex::docformz {
namespace {

constexpr int kStatementPieceChars = 2000;

}  // namespace

int32_t TDocFormz::DocFSearchXML(const std::string& xml_query, Variant& list) {
  if (!Registered()) return kSqlEof;
  try {
    std::unique_ptr<core::TXmlishElement> root = core::XmlishParse(xml_query);
    if (root == nullptr) throw std::runtime_error(core::XmlishErrorText());
    TQueryParserDynamicClientBinder binder;
    std::string select;
    TXMLtoSQLQueryParser(binder).Parse(*root, 0, select);
    std::string prefix;
    const std::vector<BindElementRow> rows =
        binder.BuildBindData(select, prefix, ClockSeededLetters());
    db::Session& main = *MainSession();
    db::ObjectValue bind_data = BindDataValue(main, rows);
    db::ObjectValue pieces = search::TextPieces(main, "\"T_STRING_LIST\"", WithoutCrLf(select),
                                                kStatementPieceChars);
    WriteUserProtocol("pkgDocuments.DocfSearchXmlString(DocFSearchXML)", true);
    const db::ObjectValue finished = DocumentsPkg->DocfSearchXmlString(pieces, prefix, bind_data);
    WriteUserProtocol("");
    db::Query QSearchXML(&CurrentSession());
    QSearchXML.SetSQL(WithoutCrLf(search::StatementText(finished)));
    QSearchXML.Execute();
    const int32_t read =
        search::FetchSearchPage(QSearchXML, kXmlSearchColumns, 0, search::kReadAllRows, list);
    return read == search::kNoMoreRows ? kSqlEof : kOk;
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
}

int32_t TDocFormz::DocIsearch(int32_t dockind_id, int32_t critCount, const std::string& condition,
                              Variant& list) {
  if (!Registered()) return kSqlEof;
  std::string stage = "PARSE";
  try {
    const std::string predicate = critCount > 0 ? CriteriaPredicate(condition, critCount) : "";
    stage = "EXECUTE";
    core::LogMessage("Applicated script:", ' ');
    core::LogMessage(condition, ' ');
    core::LogMessage(predicate, ' ');
    std::unique_ptr<db::Query> cursor = DocumentsPkg->DocfSearch(dockind_id, predicate);
    stage = "SAVE";
    const int32_t read =
        search::FetchSearchPage(*cursor, kCriteriaSearchColumns, 0, search::kReadAllRows, list);
    return read == search::kNoMoreRows ? kSqlEof : kOk;
  } catch (const std::exception& e) {
    WriteFmtProtocol("Error during DocFSearch(%d, ...)[%s] : %s", {dockind_id, stage, e.what()});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::docformz
