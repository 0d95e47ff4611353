// The XML search of documents: the statement that PKG_XML builds from the client's filters,
// run in a slot of the search pool and read page by page while its cursor stays open between
// calls.
#include <algorithm>
#include <exception>
#include <string>

#include "platform/db/object_value.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/search_request.h"
#include "server/search/filter_collection.h"
#include "server/search/search_pages.h"
#include "server/search/search_texts.h"
#include "server/search/xml_statement.h"

namespace talvex::kernel {
namespace {

constexpr int32_t kCountUnknown = 10000000;  // the count of a search that skipped counting
constexpr int32_t kEntireParentSlot = 10;    // the cursor of every search under a parent

// Replaces every ":LIGHT_KIND_ID" of the statement by the client's kind.
std::string WithLightKind(std::string sql, int32_t kind_id) {
  static constexpr std::string_view kPlaceholder = ":LIGHT_KIND_ID";
  const std::string kind = std::to_string(kind_id);
  for (std::size_t at = sql.find(kPlaceholder); at != std::string::npos;
       at = sql.find(kPlaceholder, at + kind.size())) {
    sql.replace(at, kPlaceholder.size(), kind);
  }
  return sql;
}

}  // namespace

void TKernel::SearchErrorLine(const char* format, const std::string& error) {
  FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " " + format, {"", error}, ' ');
}

int32_t TKernel::SearchFailed(const std::string& error) {
  SearchErrorLine("Error during DocFSearch(...)[%s] : %s", error);
  HandleSqlError(error);
  return kSqlError;
}

void TKernel::SlotOverflowLine(int32_t slot) {
  core::LogMessage(
      "77781. [FlowChart] SQL ошибка при получении списка реквизитов документа(Превышение "
      "буфера запросов = " +
      std::to_string(slot) + ")");
}

int32_t TKernel::DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                                   std::string& SQLText, int32_t regime) {
  Select_statement.clear();
  SQLText.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    SQLText = search::StatementFromXml(*pkgXml, *FSession, XMLText, regime, 0,
                                       search::kKernelPieceChars);
    return SQLText.empty() ? kKernelFailure : kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("DocFGetSqlFromXml.Ошибка парсинга запроса : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                                    int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                    int32_t /*IsSearch*/, Variant& list, int32_t& endpos,
                                    int32_t& lasttag, const Variant& ID_List_Variant,
                                    const std::string& xml_userfilter,
                                    const std::string& doc_like, int32_t& Count, int32_t rbn,
                                    int32_t kind_id, int32_t nocount, int32_t BrowserMask,
                                    int32_t parent_id) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  if (fetchcount == kCloseRequest) {
    if (querytag >= 0 && querytag < search::kPoolSlots) {
      search::PooledStatement& slot = search::PoolEntry(SearchPool, querytag);
      search::ClearStatement(*slot.query);
      slot.flag = "0";
    }
    return kSqlEof;
  }
  bool release = false;
  if (fetchcount == kReadAllRequest) {
    fetchcount = kReadAllRows;
    release = parent_id <= 0;
  }
  lasttag = querytag;
  // A number outside the pool fails the call here, before anything else is touched.
  if (startpos == 0) lasttag = search::ChooseSlot(SearchPool, querytag);

  AcquireNumberedSession(rbn);  // a failed switch is logged there; the search goes on
  int32_t res = kOk;
  std::string failure;
  try {
    const SearchRequest request{
        xml_typefilter, xml_userfilter, doc_like, ReadTable(orderby), ReadTable(ID_List_Variant),
        fetchcount, startpos, kind_id, nocount, BrowserMask, parent_id};
    if (lasttag >= search::kPoolSlots) {
      res = kSlotOverflow;
      SlotOverflowLine(lasttag);
    } else if (startpos > 0 && parent_id <= 0) {
      search::PooledStatement& slot = search::PoolEntry(SearchPool, lasttag);
      endpos = search::FetchSearchPage(*slot.query, search::kKernelSearchColumns, startpos, fetchcount, list);
      if (endpos == search::kNoMoreRows) {
        res = kSqlEof;
        endpos = startpos;
        slot.flag = "0";
      }
    } else {
      res = NewDocumentSearch(request, lasttag, release, list, endpos, Count);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  AcquireNumberedSession(-1);
  WriteUserProtocol("Поиск завершен");
  if (failure.empty()) return res;
  WriteUserProtocol("Поиск завершен");
  return SearchFailed(failure);
}

int32_t TKernel::NewDocumentSearch(const SearchRequest& request, int32_t slot_number,
                                   bool release, Variant& list, int32_t& endpos,
                                   int32_t& Count) {
  search::PooledStatement& slot = search::PoolEntry(SearchPool, slot_number);
  db::Query* query = slot.query.get();
  int32_t res = kOk;
  try {
    if (request.parent_id > 0) query = search::PoolEntry(SearchPool, kEntireParentSlot).query.get();
    std::string filter = request.doc_like + search::IdCondition(request.ids);
    const std::string order = search::SearchOrderText(request.orderby);
    db::ObjectValue xml_sys =
        search::FilterCollection(*FSession, request.xml_typefilter, search::kKernelPieceChars);
    db::ObjectValue xml_user =
        search::FilterCollection(*FSession, request.xml_userfilter, search::kKernelPieceChars);
    db::ObjectValue count_filter =
        search::FilterCollection(*FSession, filter, search::kKernelPieceChars);
    const double pmask = request.browser_mask > 0 ? 17 : 1;
    db::ObjectValue statement;
    if (request.nocount == 0) {
      pkgXml->SetSession(query->GetSession());
      std::string err;
      std::unique_ptr<db::Query> counter =
          pkgXml->QuerySet(xml_sys, xml_user, count_filter, true, 1, statement, err, pmask, 1);
      if (!Blank(err)) {
        SearchErrorLine("Error during DocFSearch(Расчет кол-ва документов)[%s] : %s", err);
        return kKernelFailure;
      }
      const std::string detail = "kind_id=" + std::to_string(request.kind_id);
      FUsrMgr->LogUser(FUserNum, "Поиск по типу", -1, query->GetSession(), detail);
      WriteUserProtocol("Поиск", true);
      Count = static_cast<int32_t>(counter->Field(0).AsInteger());
      counter.reset();
      if (Count == 0) {
        list = search::EmptySearchList(search::kKernelSearchColumns).SaveToVariant(true);
        return kOk;
      }
    }
    if (request.parent_id >= 0) {
      filter += " and (dt.parent = " + std::to_string(request.parent_id) + ")";
    }
    if (!order.empty()) filter += " ORDER BY " + order;
    db::ObjectValue search_filter =
        search::FilterCollection(*FSession, filter, search::kKernelPieceChars);
    const std::string error =
        pkgXml->QueryFilter(xml_sys, xml_user, search_filter, 0, statement, pmask, 1);
    if (!Blank(error)) {
      SearchErrorLine("Error during DocFSearch(Построение SQL)[%s] : %s", error);
      return kKernelFailure;
    }
    search::ClearStatement(*query);
    query->SetPageSize(PageRows(request.fetchcount));
    query->SetSQL(WithLightKind(search::StatementText(statement), request.kind_id));

    std::string failure;
    try {
      WriteUserProtocol("Поиск по типу документа", true);
      query->Execute();
      WriteUserProtocol("Поиск завершен");
      FUsrMgr->LogUser(FUserNum, "Поиск завершен", -1, query->GetSession(),
                       "kind_id=" + std::to_string(request.kind_id));
      slot.flag = "1";
      query->SetTag(slot_number);
      const int32_t read = search::FetchSearchPage(*query, search::kKernelSearchColumns, 0, request.fetchcount, list);
      if (request.nocount == 1) Count = kCountUnknown;
      if (read == search::kNoMoreRows) {
        res = kSqlEof;
        if (request.parent_id <= 0) {
          endpos = 0;
          release = true;
        } else {
          endpos = request.startpos;
        }
      } else {
        endpos = request.parent_id <= 0 ? read : request.startpos;
        res = request.fetchcount;
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (release) {
      slot.flag = "0";
      search::ClearStatement(*query);
    }
    if (!failure.empty()) throw std::runtime_error(failure);
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
  return res;
}

}  // namespace talvex::kernel
