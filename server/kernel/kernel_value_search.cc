// The value search (chosen property columns of the documents found, from the value pool) and
// the analytic query (its own columns, from AnalyticsQuery), both read page by page from
// cursors kept open between calls.
#include <exception>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/session.h"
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

namespace talvex::kernel {

// Serves one page of a value search per call. kCloseRequest clears the statement of slot querytag.
// kReadAllRequest reads kReadAllRows and clears the statement afterwards. A startpos of 0 or less
// counts the matches and opens a new search in the slot. A positive startpos continues reading
// that slot's open cursor from startpos. lasttag returns the slot query's tag.
int32_t TKernel::DocFSearchXMLValueFetch(
    const std::string& xml_typefilter, int32_t startpos, int32_t fetchcount, int32_t querytag,
    const Variant& orderby, int32_t /*IsSearch*/, Variant& list, int32_t& endpos,
    int32_t& lasttag, int32_t /*NumOfCol*/, const std::string& /*ColNames*/,
    const std::string& xml_userfilter, const std::string& doc_like, const Variant& ColType,
    const Variant& ColName, int32_t& Count) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  if (fetchcount == kCloseRequest) {
    // A close request with a tag outside the pool does nothing and still answers kSqlEof.
    if (querytag >= 0 && querytag < search::kPoolSlots) {
      search::ClearStatement(*search::PoolEntry(ValuePool, querytag).query);
    }
    return kSqlEof;
  }
  bool close_after = false;
  if (fetchcount == kReadAllRequest) {
    fetchcount = kReadAllRows;
    close_after = true;
  }
  try {
    const ValueRequest request{xml_typefilter,       xml_userfilter,     doc_like,
                               ReadTable(orderby),   ReadKinds(ColType), ReadNames(ColName),
                               fetchcount};
    // Building a typed table from the requested kinds throws on a kind it refuses, so a bad
    // ColType fails before any query runs. The table built here is discarded.
    core::TAnyArray::CreateTyped(request.kinds, core::NullAware::kOn);  // refuses bad kinds
    // A tag at or above kPoolSlots gets kSlotOverflow before any slot is looked up.
    if (querytag >= search::kPoolSlots) {
      SlotOverflowLine(querytag);
      return kSlotOverflow;
    }
    search::PooledStatement& slot = search::PoolEntry(ValuePool, querytag);
    if (startpos <= 0) {
      return NewValueSearch(request, slot, close_after, list, endpos, lasttag, Count);
    }
    int32_t counted = 0;
    // Continuing requires that an earlier call with startpos 0 or less opened this slot's cursor.
    endpos = ValuePage(*slot.query, request, startpos, fetchcount, list, counted);
    lasttag = slot.query->Tag();
    // At the end of the data, endpos echoes startpos and the call answers kSqlEof.
    if (endpos == search::kNoMoreRows) {
      endpos = startpos;
      return kSqlEof;
    }
    return endpos;
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
}

// First runs QuerySet with the doc_like filter to put the number of matching documents in Count.
// Then QueryFilter, with the same filters plus the ORDER BY, builds the statement the slot's query
// executes. A zero count returns before the second call.
int32_t TKernel::NewValueSearch(const ValueRequest& request, search::PooledStatement& slot,
                                bool close_after, Variant& list, int32_t& endpos,
                                int32_t& lasttag, int32_t& Count) {
  db::Query& query = *slot.query;
  int32_t res = kOk;
  try {
    const std::string order = search::PlainOrderText(request.orderby);
    std::string filter = request.doc_like;
    db::ObjectValue xml_sys =
        search::FilterCollection(*FSession, request.xml_typefilter, search::kKernelPieceChars);
    db::ObjectValue xml_user =
        search::FilterCollection(*FSession, request.xml_userfilter, search::kKernelPieceChars);
    db::ObjectValue count_filter =
        search::FilterCollection(*FSession, filter, search::kKernelPieceChars);
    db::ObjectValue statement;
    std::string err;
    std::unique_ptr<db::Query> counter =
        pkgXml->QuerySet(xml_sys, xml_user, count_filter, true, 1, statement, err, 1, 1);
    if (!Blank(err)) {
      SearchErrorLine("Error during DocFSearch(Расчет кол-ва документов)[%s] : %s", err);
      return kKernelFailure;
    }
    Count = static_cast<int32_t>(counter->Field(0).AsInteger());
    // The counting query is released as soon as its single field is read.
    counter.reset();
    if (Count == 0) {
      // With no matches, list is an empty table with the requested column kinds. The slot's query
      // and tag are left as they were.
      list = core::TAnyArray::CreateTyped(request.kinds, core::NullAware::kOn).SaveToVariant(true);
      return kOk;
    }
    // The order goes only into the value filter; the count is built without it.
    if (!order.empty()) filter += " ORDER BY " + order;
    db::ObjectValue value_filter =
        search::FilterCollection(*FSession, filter, search::kKernelPieceChars);
    const std::string error =
        pkgXml->QueryFilter(xml_sys, xml_user, value_filter, 3, statement, 1, 1);
    if (!Blank(error)) {
      SearchErrorLine("Error during DocFSearch(Построение SQL)[%s] : %s", error);
      return kKernelFailure;
    }
    query.SetPageSize(PageRows(request.fetchcount));
    query.SetSQL(search::StatementText(statement));

    std::string failure;
    try {
      // Every new search raises the query's tag by one, and lasttag returns the new value.
      query.SetTag(query.Tag() + 1);
      lasttag = query.Tag();
      WriteUserProtocol("Поиск по списку значений", true);
      query.Execute();
      WriteUserProtocol("Поиск завершен");
      int32_t counted = 0;
      endpos = ValuePage(query, request, 0, request.fetchcount, list, counted);
      // res is the requested page size while more rows may follow. When the first page already
      // reaches the end, res becomes kSqlEof and endpos takes the count FetchValuePage reported.
      res = request.fetchcount;
      if (endpos == search::kNoMoreRows) {
        res = kSqlEof;
        endpos = counted;
      }
    } catch (const std::exception& e) {
      // The error is held so that a read-all request can still clear its statement before the
      // error is rethrown to the outer handler.
      failure = e.what();
    }
    if (close_after) search::ClearStatement(query);
    if (!failure.empty()) throw std::runtime_error(failure);
  } catch (const std::exception& e) {
    return SearchFailed(e.what());
  }
  return res;
}

// A fetch error is logged and turned into kNoMoreRows, so callers treat a failing cursor like an
// exhausted one.
int32_t TKernel::ValuePage(db::Query& query, const ValueRequest& request, int32_t start,
                           int32_t count, Variant& list, int32_t& counted) {
  try {
    return search::FetchValuePage(query, request.kinds, request.names, true, start, count, list,
                                  counted);
  } catch (const std::exception& e) {
    FUsrMgr->WriteLineFmtLog(FUserNum,
                             std::to_string(FSid) + " Error during DocFSearch(xmlfetch) : %s",
                             {e.what()}, ' ');
    return search::kNoMoreRows;
  }
}

// Runs an analytic query on the single AnalyticsQuery cursor. With startpos 0 or less and a query
// text, it builds a statement filtered by dop_query and the ids. That statement is ordered by
// t.DOCUMENT_ID, then by orderby. A positive startpos reads further pages, and kCloseRequest
// clears the cursor. listName receives the column names and list the page. Both are reset on
// entry.
int32_t TKernel::DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                             int32_t& Count, Variant& list, int32_t fetchcount,
                                             int32_t startpos, int32_t& endpos, int32_t perm,
                                             const Variant& orderby, int32_t readonly_data,
                                             const Variant& id_list, int32_t aregime,
                                             const std::string& dop_query) {
  listName = Variant();
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& query = *AnalyticsQuery;
  // RCode starts at kSqlError, which the empty request below returns unchanged.
  int32_t RCode = kSqlError;
  try {
    const core::TAnyArray order_list = ReadTable(orderby);
    const core::TAnyArray ids = ReadTable(id_list);
    core::TAnyArray table(core::NullAware::kOn);
    bool at_end = false;
    if (fetchcount == kCloseRequest) {
      search::ClearStatement(query);
      RCode = kSqlEof;
    } else if (startpos <= 0 && XmlQuery.empty()) {
      // Nothing to run: -201, nothing logged.
    } else {
      bool close = false;
      if (fetchcount == kReadAllRequest) {
        fetchcount = kReadAllRows;
        close = true;
      }
      if (startpos > 0) {
        search::DeclareAnalyticsColumns(query, table, listName);
        endpos = search::FetchAnalyticsPage(query, table, startpos, fetchcount, list, at_end);
        RCode = endpos;
      } else {
        // Closing first ensures no earlier result is still open on the shared cursor when the new
        // SQL is set.
        query.Close();
        std::string order = " ORDER BY t.DOCUMENT_ID";
        if (order_list.Count() > 0) order += "," + search::PlainOrderText(order_list);
        const std::string filter = dop_query + search::IdCondition(ids);
        db::ObjectValue xml_sys =
            search::FilterCollection(*FSession, XmlQuery, search::kKernelPieceChars);
        db::ObjectValue xml_user = search::EmptyTextCollection(*FSession);
        db::ObjectValue str_filter =
            search::FilterCollection(*FSession, filter, search::kKernelPieceChars);
        db::ObjectValue statement;
        pkgXml->QueryFilter(xml_sys, xml_user, str_filter, aregime, statement, 1, perm);
        query.SetPageSize(PageRows(fetchcount));
        query.SetSQL(search::StatementText(statement) + order);
        // With readonly_data 1, the session is committed and QSetTransaction executed here. The
        // commit after the try block ends that transaction.
        if (readonly_data == 1) {
          // The read-only transaction starts afresh: the session's pending work is committed.
          statements_.QSetTransaction.SetSession(query.GetSession());
          query.GetSession()->Commit();
          statements_.QSetTransaction.Execute();
        }
        WriteUserProtocol("Идет аналитический запрос ", true);
        query.Execute();
        WriteUserProtocol("Поиск завершен");
        Count = 0;
        // An empty result answers kSqlEof, otherwise RCode becomes fetchcount. Count is set to the
        // endpos of this first page, not to a separate total.
        if (query.Eof()) RCode = kSqlEof;
        search::DeclareAnalyticsColumns(query, table, listName);
        endpos = search::FetchAnalyticsPage(query, table, 0, fetchcount, list, at_end);
        Count = endpos;
        if (RCode != kSqlEof) RCode = fetchcount;
      }
      // After a read-all request, or once the last row was reached, the cursor is cleared and
      // endpos is -1.
      if (close || at_end) {
        search::ClearStatement(query);
        endpos = -1;
      }
    }
  } catch (const std::exception& e) {
    RCode = kSqlError;
    // Writing the SQL to the protocol may itself throw. That is caught so the error is still
    // logged below.
    try {
      WriteUserProtocol(query.SQL());
    } catch (const std::exception&) {
      // The statement's text goes to the server log below in any case.
    }
    core::LogMessage(query.SQL());
    FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " Error during Analitics : %s",
                             {e.what()}, ' ');
  }
  // Runs after success and failure alike. A commit error here is only logged and leaves RCode as
  // it was.
  if (readonly_data == 1) {
    try {
      db::Session* session = statements_.QSetTransaction.GetSession();
      if (session != nullptr) session->Commit();
    } catch (const std::exception& e) {
      FUsrMgr->WriteLineFmtLog(FUserNum, std::to_string(FSid) + " Error during Analitics : %s",
                               {e.what()}, ' ');
    }
  }
  return RCode;
}

}  // namespace talvex::kernel
