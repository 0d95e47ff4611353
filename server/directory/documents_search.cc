// The documents object's full-text search: the search over the user's mail and archive
// folders, its further pages, the snippets of a hit and the search history.
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/documents.h"
#include "server/directory/documents_search_pages.h"
#include "server/directory/documents_search_statements.h"
#include "server/fulltext/contains_query.h"
#include "server/fulltext/snippets.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory {
namespace {

using core::akFloat;
using core::akInteger;
using core::akString;
using core::TAnyArray;

constexpr int32_t kHistoryDone = 9999;

// The search parameters' columns.
enum Param : int32_t {
  kInbox = 0,
  kOutbox = 1,
  kDeleted = 2,
  kDateFrom = 3,
  kDateUntil = 4,
  kText = 5,
  kSubfolders = 7,
  kSubordinates = 8,
  kNested = 9,
  kInDescriptions = 10,
  kInContents = 11,
  kInFolderNames = 12,
  kAllWords = 13,
  kParamColumns = 14,
};

// The result row: document_id, folder_path, doc_descr, dockind_descr, event_date (a day
// number), dockind, docfolder_id, docevent_id, perms.
const std::vector<uint8_t>& ResultKinds() {
  static const std::vector<uint8_t> kinds{akInteger, akString,  akString,  akString, akFloat,
                                          akInteger, akInteger, akInteger, akInteger};
  return kinds;
}

TAnyArray EmptyResult() { return TAnyArray::CreateTyped(ResultKinds(), core::NullAware::kOn); }

// The query's row appended to `table`.
void AppendRow(const db::Query& query, TAnyArray& table) {
  const int32_t row = table.SetCount(table.Count() + 1) - 1;
  for (int32_t col = 0; col < static_cast<int32_t>(ResultKinds().size()); ++col) {
    if (query.FieldIsNull(col)) continue;
    const db::Value value = query.Field(col);
    table.SetValue(row, col,
                   col == 4 ? Variant(value.AsDate().serial) : core::CellValue(value, ResultKinds()[col]));
  }
}

// The most bytes the search parameters may inflate to: column 5 holds a search text (at most
// fulltext::kMaxSearchTextBytes) or the packed query a search gave back (its codes, and the
// text's marks each with a blank: at most about twice the text), the other columns numbers.
constexpr std::size_t kMaxParamsBytes = 4 * fulltext::kMaxSearchTextBytes;

class Params {
 public:
  // Parameters past kMaxParamsBytes are refused as a search text too large (ContainsRefused)
  // before more of them is inflated.
  explicit Params(const Variant& image) : table_(Load(image)) {
    if (table_.Count() < 1 || table_.TypesCount() < kParamColumns) {
      throw std::invalid_argument("the search parameters need one row of 14 columns");
    }
  }
  // An empty cell reads as 0 (a date cell of 0 reads as one).
  int32_t Int(Param col) const { return Present(col) ? table_.GetValue(0, col).ToInt32() : 0; }
  double Date(Param col) const { return Present(col) ? table_.GetValue(0, col).ToDate() : 0; }
  std::string Text(Param col) const { return VarToStr(table_.GetValue(0, col)); }
  void SetText(Param col, const std::string& text) { table_.SetValue(0, col, Variant(text)); }
  Variant Save() const { return table_.SaveToVariant(true); }

 private:
  static TAnyArray Load(const Variant& image) {
    try {
      return TAnyArray::CreateFromVariant(image, true, core::NullAware::kOn, kMaxParamsBytes);
    } catch (const core::EAnyArrayImageTooLarge&) {
      fulltext::RefuseTextTooLarge("the search parameters hold more than " + std::to_string(kMaxParamsBytes) +
                                   " bytes");
    }
  }

  bool Present(Param col) const {
    const Variant cell = table_.GetValue(0, col);
    return !cell.IsNull() && !cell.IsEmpty();
  }

  TAnyArray table_;
};

// The ids of column 0 of a client's list, each an integer cell; none for an empty variant.
std::vector<int32_t> IdColumn(const Variant& image) {
  if (image.IsEmpty() || image.IsNull()) return {};
  const TAnyArray table = TAnyArray::CreateFromVariant(image, true, core::NullAware::kOn);
  if (table.Count() == 0) return {};
  if (table.TypesCount() < 1 || (table.Types(0) != akInteger && table.Types(0) != core::akByte)) {
    throw std::invalid_argument("a list of ids needs integers in its column 0");
  }
  std::vector<int32_t> ids;
  for (int32_t row = 0; row < table.Count(); ++row) {
    const Variant cell = table.GetValue(row, 0);
    if (cell.IsNull() || cell.IsEmpty()) throw std::invalid_argument("an empty id in a list");
    ids.push_back(cell.ToInt32());
  }
  return ids;
}

// The archive folders as doc_search_mask patterns: a folder and those below it, a
// contacts-tree item's folders (minus its id), or every folder (-2).
std::string MaskPatterns(const std::vector<int32_t>& ids) {
  std::string array = "{";
  for (const int32_t id : ids) {
    if (array.size() > 1) array += ',';
    if (id >= 0) {
      array += "0.%.0.%." + std::to_string(id) + ".%";
    } else if (id == -2) {
      array += "0.%";
    } else {
      array += "0.%." + std::to_string(-static_cast<int64_t>(id)) + ".%0.%";
    }
  }
  return array + "}";
}

std::string IntegerArray(const std::vector<int32_t>& ids) {
  std::string array = "{";
  for (const int32_t id : ids) array += (array.size() > 1 ? "," : "") + std::to_string(id);
  return array + "}";
}

// The templates a search joins, by its parameters.
std::vector<std::string_view> ChosenTemplates(const Params& params, bool archive) {
  std::vector<std::string_view> chosen;
  if (params.Int(kInbox) > 0) chosen.push_back(params.Int(kSubordinates) > 0 ? "shInbox" : "shInboxNotSub");
  if (params.Int(kOutbox) > 0) chosen.push_back("shOutbox");
  if (params.Int(kDeleted) > 0) chosen.push_back("shDeleted");
  if (archive) chosen.push_back(params.Int(kSubfolders) > 0 ? "shArchive" : "shNotSubFold");
  return chosen;
}

}  // namespace

int32_t TDocuments::Search(const Variant& /*FoldersMDocArr*/, const Variant& FoldersArcArr,
                           const Variant& UsersArr, Variant& ParamsArr, Variant& Finded) {
  Finded = Variant();
  return Run({"Сбой в процедуре формирования и выполнения запроса на поиск документов : ",
              OperationFailure::Line::kProtocol, false, -9995},
             [&](db::Session& session) -> int32_t {
    if (registration_.user_id() <= 0) return kNotFound;
    // A text too large for a query is refused as the query itself would be: -9993, before the
    // parameters are read whole or anything is packed or looked up.
    std::optional<Params> read;
    std::string packed, history_text;
    try {
      read.emplace(ParamsArr);
      fulltext::CheckSearchTextSize(read->Text(kText));
    } catch (const fulltext::ContainsRefused& e) {
      return SearchRefused(e.what());
    }
    Params& params = *read;
    const std::vector<int32_t> folders = IdColumn(FoldersArcArr);
    if (IdColumn(UsersArr).empty()) throw std::out_of_range("the list of users has no row");
    try {
      std::string text = params.Text(kText);
      if (params.Int(kNested) > 0) text = NestedSearchPhrase(session, params.Int(kNested), text);
      history_text = text;
      packed = packer_->PackSearchQuery(text);
    } catch (const fulltext::ContainsRefused& e) {
      return SearchRefused(e.what());
    }
    if (packed.empty()) return kOk;
    if (params.Int(kAllWords) < 0) packed = fulltext::JoinWordsWithAnd(packed);

    SearchRequest request{ChosenTemplates(params, !folders.empty()),
                          registration_.user_id(),
                          db::DateTime{std::floor(params.Date(kDateFrom))},
                          db::DateTime{std::floor(params.Date(kDateUntil)) + 86399.0 / 86400.0},
                          MaskPatterns(folders),
                          IntegerArray(folders),
                          params.Int(kInDescriptions) > 0,
                          params.Int(kInContents) > 0,
                          params.Int(kInFolderNames) > 0};
    params.SetText(kText, packed);
    if (!search_) search_ = std::make_unique<SearchPages>();

    // From here a failure is the search's own: -9993 with the statement in its line.
    try {
      search_->Start(session, request, packed);
      TAnyArray found = EmptyResult();
      search_->Next([&](const db::Query& row) { AppendRow(row, found); });
      const int32_t rows = found.Count();
      if (rows > 0) {
        db::Query history(&session);
        DocumentsSearchStatements().Define(history, "qInsertSearchHistory");
        history.SetVariable("USERCODE", registration_.user_id());
        history.SetVariable("SEARCH_TEXT", history_text);
        history.SetVariable("TEXT_CODE", packed);
        history.Execute();
        session.Commit();
      }
      Finded = found.SaveToVariant(true);
      ParamsArr = params.Save();
      return rows;
    } catch (const std::exception& e) {
      search_->Close();
      Finded = Variant();
      WriteProtocol(std::string("Ошибка в процессе поиска документов : ") + e.what() + search_->Statement());
      return -9993;
    }
  });
}

int32_t TDocuments::SearchRefused(const std::string& message) {
  if (search_) search_->Close();
  WriteProtocol("Ошибка в процессе поиска документов : " + message);
  return -9993;
}

std::string TDocuments::NestedSearchPhrase(db::Session& session, int32_t count, const std::string& text) {
  try {
    db::Query q(&session);
    DocumentsSearchStatements().Define(q, "qGetSearchHistory");
    q.SetVariable("USERCODE", registration_.user_id());
    q.Execute();
    std::string phrase;
    for (int32_t row = 0; row < count && !q.Eof(); ++row, q.Next()) {
      const std::string past = q.Field(0).AsString();
      if (past.find(text) == std::string::npos) phrase = past + " и " + phrase;
      // The phrase is packed next: past the bound it grows no further.
      fulltext::CheckSearchTextSize(phrase);
    }
    return phrase + text;
  } catch (const fulltext::ContainsRefused&) {
    throw;
  } catch (const std::exception& e) {
    WriteProtocol(std::string("Ошибка в процедуре составления фразы вложенного поиска : ") + e.what());
    return text;
  }
}

int32_t TDocuments::FetchDocs(Variant& list) {
  return Run({"Ошибка при попытке получения списка найденных документов : ",
              OperationFailure::Line::kProtocol, false, -9994},
             [&](db::Session&) -> int32_t {
    if (registration_.user_id() <= 0) return kNotFound;
    TAnyArray page = EmptyResult();
    if (!search_ || !search_->Active()) {
      list = page.SaveToVariant(true);
      return kNotFound;
    }
    bool more = false;
    try {
      more = search_->Next([&](const db::Query& row) { AppendRow(row, page); });
    } catch (const std::exception&) {
      search_->Close();
      throw;
    }
    list = page.SaveToVariant(true);
    return more ? page.Count() : kNotFound;
  });
}

int32_t TDocuments::GetDocForView(int32_t doc_id, const Variant& ParamsArr, Variant& varForView) {
  return Run({"Ошибка в контексте! : ", OperationFailure::Line::kServerLog, false, kFailed, ' '},
             [&](db::Session& session) -> int32_t {
    const Params params(ParamsArr);
    const std::string query = params.Text(kText);
    std::string snippets;
    int32_t res = kOk;
    // One source: its rows' snippets, or its status and line when it fails.
    auto source = [&](Param column, const char* statement, const char* bind, int32_t status,
                      const char* line) {
      if (params.Int(column) <= 0) return;
      try {
        db::Query q(&session);
        DocumentsSearchStatements().Define(q, statement);
        q.SetVariable(bind, doc_id);
        q.Execute();
        for (; !q.Eof(); q.Next()) {
          snippets += fulltext::BuildContextSnippets(query, q.Field(1).AsString(), q.Field(0).AsString());
        }
      } catch (const std::exception& e) {
        res = status;
        WriteProtocol(std::string(line) + e.what());
      }
    };
    source(kInContents, "qGetDocContentForView", "DOC_ID", -9996,
           "Ошибка при загрузке документа для отображения (при поиске в содержании документа) : ");
    source(kInDescriptions, "qGetDocAnnForView", "DOC_ID", -9997,
           "Ошибка при загрузке документа для отображения (при поиске в аннотации документа) : ");
    source(kInFolderNames, "qGetFoldDescrForView", "DOCFOLDER_ID", -9998,
           "Ошибка при загрузке документа для отображения (при поиске в описании папки) : ");
    TAnyArray view = TAnyArray::CreateTyped({akString}, core::NullAware::kOn);
    view.SetCount(1);
    view.SetValue(0, 0, Variant(snippets));
    varForView = view.SaveToVariant(true);
    return res;
  });
}

int32_t TDocuments::GetHistory(Variant& data, int32_t USERCODE) {
  return Run({"Ошибка получения истории поиска : ", OperationFailure::Line::kProtocol, false, -9999},
             [&](db::Session& session) -> int32_t {
    if (USERCODE != registration_.user_id()) return kNotFound;
    db::Query q(&session);
    DocumentsSearchStatements().Define(q, "qGetSearchHistory");
    q.SetVariable("USERCODE", USERCODE);
    core::QueryToAnyArray(q, {akString}, data);
    return kHistoryDone;
  });
}

}  // namespace talvex::directory
