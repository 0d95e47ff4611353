// The browser's display values of a page of documents: unsorted, 500 documents to a statement,
// or sorted through the kind's view "v_docf_" + kind id in one statement. Every piece of SQL
// text the client's lists give is an integer written as one.
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/log/log_file.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {
namespace {

constexpr std::size_t kBatch = 500;  // documents in one unsorted statement
constexpr char kDateFormat[] = "DD.MM.YYYY^HH24:MI:SS";  // the stored date text

// Column 0 of a packed list as integers; a cell that is no integer throws.
std::vector<int32_t> IdColumn(const Variant& list) {
  std::vector<int32_t> ids;
  if (list.IsEmpty() || list.IsNull()) return ids;
  const core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  for (int32_t r = 0; r < table.Count(); ++r) ids.push_back(table.GetValue(r, 0).ToInt32());
  return ids;
}

std::string Joined(std::vector<int32_t>::const_iterator begin,
                   std::vector<int32_t>::const_iterator end) {
  std::string text;
  for (auto it = begin; it != end; ++it) text += (text.empty() ? "" : ", ") + std::to_string(*it);
  return text;
}

// The display value of each property, in the order asked.
std::string Columns(const std::vector<int32_t>& properties) {
  if (properties.empty()) return "(documents.docf_get_display_value(document_id, -1))";
  std::string text;
  for (int32_t p : properties) {
    text += (text.empty() ? "" : ", ") + std::string("(documents.docf_get_display_value(document_id, ") +
            std::to_string(p) + "))";
  }
  return text;
}

core::TAnyArray ValuesTable() {
  return core::TAnyArray::CreateTyped({core::akInteger, core::akNested}, core::NullAware::kOn);
}

// Each row of `q`: its document id and the values after it as texts.
void AppendValues(db::Query& q, core::TAnyArray& values) {
  for (; !q.Eof(); q.Next()) {
    const int32_t row =
        values.AddRow({static_cast<int32_t>(q.Field(0).AsInteger()), 0});
    core::TAnyArray& nested = values.GetNested(row, 1);
    nested.SetTypes({core::akString});
    for (int f = 1; f < q.FieldCount(); ++f) nested.AddRow({q.Field(f).AsString()});
  }
  q.Close();
}

}  // namespace

int32_t TDocFormz::DocFGetValuesViewList(int32_t /*dockind_id: not read*/, const Variant& row_list,
                                         const Variant& doc_list, Variant& values_list) {
  values_list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    const std::string columns = Columns(IdColumn(row_list));
    const std::vector<int32_t> documents = IdColumn(doc_list);
    core::TAnyArray values = ValuesTable();
    db::Query& q = statements_.qDocFBrGetViewValues;
    for (std::size_t from = 0; from < documents.size(); from += kBatch) {
      const auto begin = documents.begin() + static_cast<std::ptrdiff_t>(from);
      const auto end = from + kBatch < documents.size() ? begin + kBatch : documents.end();
      q.Close();
      q.SetVariable("COLUMNS", columns);
      q.SetVariable("DOCUMENTS", Joined(begin, end));
      q.Execute();
      AppendValues(q, values);
    }
    values_list = values.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    core::LogMessage(std::string("771. SQL ошибка при добавлении значений: ") + e.what());
    WriteUserProtocol(std::string("771. SQL ошибка при добавлении значений : ") + e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFGetSortedValuesViewList(int32_t /*dockind_id: not read*/,
                                               const Variant& row_list, const Variant& doc_list,
                                               Variant& values_list, int32_t VDOC, int32_t Col,
                                               int32_t SortType, char desc) {
  values_list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    const std::vector<int32_t> properties = IdColumn(row_list);
    const std::vector<int32_t> documents = IdColumn(doc_list);
    core::TAnyArray values = ValuesTable();
    const std::string column =
        Col >= 0 && static_cast<std::size_t>(Col) < properties.size()
            ? "p_" + std::to_string(properties[static_cast<std::size_t>(Col)])
            : "";
    std::string order;
    switch (SortType) {
      case 1: order = column; break;
      case 2: order = "to_number(" + column + ")"; break;
      case 3: order = "to_date(" + column + ",'" + kDateFormat + "')"; break;
      default: break;
    }
    if (SortType >= 1 && SortType <= 3) {
      // An empty sort column is refused here: the statement's translation would let an empty
      // ORDER BY pass.
      if (column.empty()) {
        throw std::runtime_error("сортировка по столбцу " + std::to_string(Col) +
                                 " вне списка реквизитов");
      }
      if (desc == 1) order += " desc";
      db::Query& q = statements_.qDocFTextSort;
      q.Close();
      q.SetVariable("COLUMNS", Columns(properties));
      q.SetVariable("DOCUMENTS",
                    documents.empty() ? "-1" : Joined(documents.begin(), documents.end()));
      q.SetVariable("COL", order);
      q.SetVariable("VDOC", "v_docf_" + std::to_string(VDOC));
      q.Execute();
      AppendValues(q, values);
    }
    values_list = values.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    const std::string text = e.what();
    core::LogMessage("7702. SQL ошибка при получении отсортированных значений списка документов: " +
                     text);
    WriteUserProtocol(
        "7702. SQL ошибка при получении отсортированных значений списка документов : " + text);
    return kSqlError;
  }
}

}  // namespace talvex::docformz
