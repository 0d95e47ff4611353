// The searches that PKG_XML builds from the client's XML filters: the document list and the
// value columns read page by page from cursors kept in the two pools between calls, the
// statement alone, and the analytic query read whole.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/search_columns.h"
#include "server/docformz/xml_search/sql_literals.h"
#include "server/search/filter_collection.h"
#include "server/search/search_call.h"
#include "server/search/search_pages.h"
#include "server/search/search_texts.h"
#include "server/search/xml_statement.h"

namespace talvex::docformz {
namespace {

constexpr int32_t kBadStatement = -100;
constexpr char kLightKind[] = ":LIGHT_KIND_ID";

// The client's text filter: its pattern inside the LIKE's quotes, its quotes doubled.
std::string LikeCondition(const std::string& doc_like) {
  if (doc_like.empty()) return {};
  return " AND (UPPER(dt.doc_descr) LIKE UPPER('" + QuotesDoubled(doc_like) + "'))";
}

}  // namespace

void TDocFormz::SlotOverflowLine(int32_t slot) {
  core::LogMessage(
      "77781. [FlowChart] SQL ошибка при получении списка реквизитов документа(Превышение "
      "буфера запросов = " +
      std::to_string(slot) + ")");
}

int32_t TDocFormz::SearchFailed(const std::string& error) {
  WriteFmtProtocol("Error during DocFSearch(...)[%s] : %s", {"", error});
  HandleSqlError(error);
  return kSqlError;
}

bool TDocFormz::BuildSearchStatement(const SearchFilters& filters, double query_mode,
                                     bool label, std::string& sql, int32_t& Count) {
  db::Session& main = *MainSession();
  std::string filter = filters.text;
  db::ObjectValue xml_sys = search::FilterCollection(main, filters.xml_typefilter,
                                                     search::kFormsPieceChars);
  db::ObjectValue xml_user = search::FilterCollection(main, filters.xml_userfilter,
                                                      search::kFormsPieceChars);
  db::ObjectValue count_filter = search::FilterCollection(main, filter, search::kFormsPieceChars);
  db::ObjectValue statement;
  std::string err;
  std::unique_ptr<db::Query> counter =
      PkgXml->QuerySet(xml_sys, xml_user, count_filter, true, 1, statement, err, 1, 1);
  if (!search::Blank(err)) {
    WriteFmtProtocol("Error during DocFSearch(Расчет кол-ва документов)[%s] : %s", {"", err});
    sql.clear();
    return false;
  }
  if (label) SetActionName("Идет поиск документов", *counter->GetSession());
  Count = static_cast<int32_t>(counter->Field(0).AsInteger());
  counter.reset();
  sql.clear();
  if (Count == 0) return true;
  if (!filters.order.empty()) filter += " ORDER BY " + filters.order;
  db::ObjectValue search_filter = search::FilterCollection(main, filter, search::kFormsPieceChars);
  const std::string error =
      PkgXml->QueryFilter(xml_sys, xml_user, search_filter, query_mode, statement, 1, 1);
  if (!search::Blank(error)) {
    WriteFmtProtocol("Error during DocFSearch(Построение SQL)[%s] : %s", {"", error});
    return false;
  }
  sql = search::StatementText(statement);
  return true;
}

int32_t TDocFormz::DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                                      int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                      int32_t /*IsSearch*/, Variant& list, int32_t& endpos,
                                      int32_t& lasttag, const Variant& ID_List_Variant,
                                      const std::string& xml_userfilter,
                                      const std::string& doc_like, int32_t& Count, int32_t rbn,
                                      int32_t kind_id) {
  if (!Registered()) return kSqlEof;
  if (fetchcount == search::kCloseRequest) {
    if (querytag >= 0 && querytag < search::kPoolSlots) {
      search::PooledStatement& slot = search::PoolEntry(XmlFetchPool, querytag);
      search::ClearStatement(*slot.query);
      if (querytag > 0) slot.flag = "0";  // slot 0 keeps its mark
    }
    return kSqlEof;
  }
  bool close = false;
  if (fetchcount == search::kReadAllRequest) {
    fetchcount = search::kReadAllRows;
    close = startpos <= 0;
  }
  lasttag = querytag;
  try {
    // A number outside the pool of 11 is refused as one past its slots.
    if (querytag < 0 || querytag > search::kPoolSlots) throw std::out_of_range("slot");
    if (startpos == 0) lasttag = search::ChooseSlot(XmlFetchPool, querytag);
  } catch (const std::out_of_range&) {
    SlotOverflowLine(querytag);
    return search::kSlotOverflow;
  }
  if (lasttag >= search::kPoolSlots) {
    SlotOverflowLine(lasttag);
    return search::kSlotOverflow;
  }
  search::PooledStatement& slot = search::PoolEntry(XmlFetchPool, lasttag);
  db::Query& q = *slot.query;
  if (startpos > 0) {
    try {
      endpos = q.Active() ? search::FetchSearchPage(q, kXmlFetchColumns, startpos, fetchcount, list)
                          : search::kNoMoreRows;
    } catch (const std::exception& e) {
      return SearchFailed(e.what());
    }
    if (endpos != search::kNoMoreRows) return kOk;
    endpos = startpos;
    slot.flag = "0";
    return kSqlEof;
  }

  int32_t res = kOk;
  try {
    const core::TAnyArray ids = search::ReadTable(ID_List_Variant);
    const SearchFilters filters{xml_typefilter, xml_userfilter,
                                LikeCondition(doc_like) + search::IdCondition(ids),
                                search::PlainOrderText(search::ReadTable(orderby))};
    std::string sql;
    if (!BuildSearchStatement(filters, 0, true, sql, Count)) return kBadStatement;
    if (Count == 0) {
      list = search::EmptySearchList(kXmlFetchColumns).SaveToVariant(true);
      return kOk;
    }
    std::string failure;
    try {
      search::ClearStatement(q);
      bool found = false;
      std::shared_ptr<db::Session> session = rbn > -1 ? FindNumberedSession(rbn, found) : nullptr;
      if (session == nullptr) session = MainSession();
      fetch_sessions_[lasttag] = session;  // the cursor's session lives as long as the cursor
      q.SetSession(session.get());
      q.SetPageSize(search::PageRows(fetchcount));
      q.SetSQL(sql);
      if (sql.find(kLightKind) != std::string::npos) {
        q.DeclareVariable("LIGHT_KIND_ID", db::otInteger);
        q.SetVariable("LIGHT_KIND_ID", kind_id);
      }
      q.Execute();
      SetActionName("Поиск документов завершен", *session);
      slot.flag = "1";
      q.SetTag(lasttag);
      endpos = search::FetchSearchPage(q, kXmlFetchColumns, 0, fetchcount, list);
      res = fetchcount;
      if (endpos == search::kNoMoreRows) {
        res = kSqlEof;
        endpos = 0;
        close = true;
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (close) {
      slot.flag = "0";
      search::ClearStatement(q);
    }
    if (!failure.empty()) throw std::runtime_error(failure);
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
  return res;
}

int32_t TDocFormz::ValuePage(db::Query& query, const std::vector<uint8_t>& kinds,
                             const std::vector<std::string>& names, int32_t start, int32_t count,
                             Variant& list) {
  if (!query.Active()) return search::kNoMoreRows;
  try {
    int32_t counted = 0;
    return search::FetchValuePage(query, kinds, names, false, start, count, list, counted);
  } catch (const std::exception& e) {
    WriteFmtProtocol("Error during DocFSearch(xmlfetch) : %s", {e.what()});
    return search::kNoMoreRows;
  }
}

int32_t TDocFormz::DocFSearchXMLValueFetch(
    const std::string& xml_typefilter, int32_t startpos, int32_t fetchcount, int32_t querytag,
    const Variant& orderby, int32_t /*IsSearch*/, Variant& list, int32_t& endpos,
    int32_t& lasttag, int32_t /*NumOfCol*/, const std::string& /*ColNames*/,
    const std::string& xml_userfilter, const std::string& doc_like, const Variant& ColType,
    const Variant& ColName, int32_t& Count) {
  if (!Registered()) return kSqlEof;
  if (fetchcount == search::kCloseRequest) {
    if (querytag >= 0 && querytag < search::kPoolSlots) {
      search::ClearStatement(*search::PoolEntry(XmlValueFetchPool, querytag).query);
    }
    return kSqlEof;
  }
  bool close_after = false;
  if (fetchcount == search::kReadAllRequest) {
    fetchcount = search::kReadAllRows;
    close_after = startpos <= 0;
  }
  int32_t res = kOk;
  try {
    const std::vector<uint8_t> kinds = search::ReadKinds(ColType);
    const std::vector<std::string> names = search::ReadNames(ColName);
    const core::TAnyArray order = search::ReadTable(orderby);
    core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);  // refuses unknown kinds
    if (querytag < 0 || querytag >= search::kPoolSlots) {
      SlotOverflowLine(querytag);
      return search::kSlotOverflow;
    }
    db::Query& q = *search::PoolEntry(XmlValueFetchPool, querytag).query;
    if (startpos > 0) {
      endpos = ValuePage(q, kinds, names, startpos, fetchcount, list);
      lasttag = q.Tag();
      if (endpos == search::kNoMoreRows) {
        endpos = startpos;
        return kSqlEof;
      }
      return endpos;
    }
    const SearchFilters filters{xml_typefilter, xml_userfilter, LikeCondition(doc_like),
                                search::PlainOrderText(order)};
    std::string sql;
    if (!BuildSearchStatement(filters, 3, false, sql, Count)) return kBadStatement;
    if (Count == 0) {
      list = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn).SaveToVariant(true);
      return kOk;
    }
    std::string failure;
    try {
      q.SetPageSize(search::PageRows(fetchcount));
      q.SetSQL(sql);
      MainSession()->Commit();
      lasttag = q.Tag() + 1;
      q.SetTag(lasttag);
      q.Execute();
      endpos = ValuePage(q, kinds, names, 0, fetchcount, list);
      res = fetchcount;
      if (endpos == search::kNoMoreRows) {
        res = kSqlEof;
        endpos = 0;
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (close_after) search::ClearStatement(q);
    if (!failure.empty()) throw std::runtime_error(failure);
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
  return res;
}

int32_t TDocFormz::DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                                     std::string& SQLText) {
  Select_statement.clear();
  SQLText.clear();
  if (!Registered()) return kSqlEof;
  try {
    SQLText = search::StatementFromXml(*PkgXml, *MainSession(), XMLText, 0, 1,
                                       search::kFormsPieceChars);
    return SQLText.empty() ? kBadStatement : kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("DocFGetSqlFromXml.Ошибка парсинга запроса : ") + e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                               int32_t& /*Count*/, Variant& list) {
  listName = Variant();
  list = Variant();
  if (!Registered()) return kSqlEof;
  if (XmlQuery.empty()) return kSqlError;
  try {
    const std::string sql = search::StatementFromXml(*PkgXml, *MainSession(), XmlQuery, 4, 1,
                                                     search::kAnalyticsPieceChars);
    // A query of this call alone: freed when the call ends, failed or not.
    db::Query query(MainSession().get());
    query.SetSQL(sql);
    query.Execute();
    if (query.Eof()) return kSqlEof;
    core::TAnyArray table(core::NullAware::kOn);
    search::DeclareAnalyticsColumns(query, table, listName);
    bool at_end = false;
    return search::FetchAnalyticsPage(query, table, 0, search::kReadAllRows, list, at_end);
  } catch (const std::exception& e) {
    WriteFmtProtocol("Error during Analitics : %s", {e.what()});
    return kSqlError;
  }
}

}  // namespace talvex::docformz
