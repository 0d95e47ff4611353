// The properties of a document kind one at a time: the list with each property's per-status
// settings, and the insert, update, deletion and exchange of display orders, each committed on
// the session it ran on.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/row_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/property_tables.h"
#include "server/docformz/query_row.h"

namespace talvex::docformz {
namespace {

namespace tables = property_tables;

// On a guard session (rights/040_guard_role.sql in the schema): making the view drops it first,
// whose exclusive lock stops every read of it until the transaction ends.
const db::StatementSet kKindView("kind view", {
    {"MakeKindView", "select documents.docf_make_kind_view(:DOCKIND_ID) from dual", {{"DOCKIND_ID", db::otInteger}}},
});

// The single-property input of row 0, uncompressed.
core::TAnyArray SingleProperty(const Variant& list) {
  // Read uncompressed; callers use only row 0, so further rows are ignored.
  core::TAnyArray input = core::TAnyArray::CreateFromVariant(list, false, core::NullAware::kOn);
  // An empty input throws, so Operation reports it before anything is executed.
  if (input.Count() == 0) throw core::EAnyArrayValueError("Нет строки реквизита");
  return input;
}

// The edited columns of `input` into their variables; a unit only when above 0.
void SetEdited(db::Query& q, const core::TAnyArray& input) {
  // The first kEdited.size() input columns bind, in order, to the variable names in kEdited.
  for (int32_t col = 0; col < static_cast<int32_t>(tables::kEdited.size()); ++col) {
    db::Value value = core::BindValue(input.GetValue(0, col));
    // A unit of 0 or -1 binds as NULL, meaning a property without one.
    if (col == tables::kMuKind && value.AsInteger() <= 0) value = db::Value();
    q.SetVariable(tables::kEdited[col], value);
  }
}

}  // namespace

int32_t TDocFormz::DocPGetPropertiesList(int32_t type_id, Variant& list) {
  return Operation({.message = "753. SQL ошибка при получении реквизитов документа : "}, [&] {
    db::Query& q = statements_.kinds.qDocPGetPropertiesList;
    db::Query& settings = statements_.kinds.qDocPGetPropEvents;
    core::TAnyArray table = core::TAnyArray::CreateTyped(tables::kList, core::NullAware::kOn);
    q.Close();
    q.SetVariable("DOC_TYPE", type_id);
    for (q.Execute(); !q.Eof(); q.Next()) {
      // For each property row, its settings are fetched by a second query, so both cursors are
      // open at once.
      const int32_t row = AppendQueryRow(table, q, tables::kListSettings);
      core::TAnyArray& nested = table.GetNested(row, tables::kListSettings);
      // The nested table gets its column types before any rows are appended.
      nested.SetTypes(tables::kListSettingsKinds);
      // Closed and rebound for each property, keyed by the current row's DOCPROP_ID.
      settings.Close();
      settings.SetVariable("DOCPROP_ID", q.Field("DOCPROP_ID"));
      for (settings.Execute(); !settings.Eof(); settings.Next()) AppendQueryRow(nested, settings);
    }
    // Both cursors are closed before the table is saved.
    q.Close();
    settings.Close();
    list = table.SaveToVariant(true);
    return kOk;
  });
}

int32_t TDocFormz::DocPInsertProperty(int32_t type_id, const Variant& list, int32_t& prop_id,
                                      int32_t& show_order, std::string& prop_nameVar,
                                      std::string& errmess) {
  errmess.clear();
  prop_nameVar.clear();
  return Operation(
      {.message = "754. SQL ошибка при добавлении реквизита документа : ",
       .rollback = true, .error = &errmess},
      [&] {
        // Inside the operation, so an empty list is rolled back and reported through errmess.
        const core::TAnyArray input = SingleProperty(list);
        db::Query& q = statements_.kinds.qDocPInsertProperty;
        SetEdited(q, input);
        // DOCPROP_REF_ID comes from the kInsertId column; the new id and show order come back as
        // output variables.
        q.SetVariable("DOCPROP_REF_ID", core::BindValue(input.GetValue(0, tables::kInsertId)));
        q.SetVariable("DOC_TYPE_ID", type_id);
        // Column 3 of the input labels the protocol line, which is written before and after the
        // work.
        const std::string line = "Идет добавление реквизита " + VarToStr(input.GetValue(0, 3)) +
                                 " для типа " + std::to_string(type_id);
        WriteUserProtocol(line, true);
        q.Execute();
        // Committed before the view is remade, because the view runs on a guard session, a
        // different one, which sees only committed rows.
        q.GetSession()->Commit();
        RemakeKindView(type_id);
        WriteUserProtocol(line);
        // Read from the statement's output variables after Execute.
        prop_id = static_cast<int32_t>(q.GetVariable("DOC_PROP_ID").AsInteger());
        show_order = static_cast<int32_t>(q.GetVariable("SHOW_ORDER").AsInteger());

        db::Query& name = statements_.kinds.qDocPSelectNameProperty;
        name.Close();
        name.SetVariable("DOC_PROP_ID", prop_id);
        name.Execute();
        // prop_id and show_order are already set; only prop_nameVar stays empty.
        if (name.Eof()) {
          // Inserted and committed all the same.
          core::LogMessage("Не определено наименование реквизита!", ' ');
          return kSqlError;
        }
        prop_nameVar = name.Field("DOCPROP_DESCR").AsString();
        name.Close();
        return kOk;
      });
}

int32_t TDocFormz::DocPUpdateProperty(int32_t prop_id, int32_t type_id, const Variant& list,
                                      std::string& errmess) {
  errmess.clear();
  return Operation(
      {.message = "755. SQL ошибка при изменении реквизита документа : " +
                  std::to_string(prop_id) + " ",
       .rollback = true, .error = &errmess},
      [&] {
        const core::TAnyArray input = SingleProperty(list);
        db::Query& q = statements_.kinds.qDocPUpdateProperty;
        SetEdited(q, input);
        q.SetVariable("DOC_PROP_ID", prop_id);
        q.SetVariable("DOC_TYPE_ID", type_id);
        // The remaining columns bind by their index in the update's input.
        const auto cell = [&](int32_t col) { return core::BindValue(input.GetValue(0, col)); };
        q.SetVariable("SHOW_ORDER", cell(tables::kUpdateShowOrder));
        q.SetVariable("DEFAULT_VALUE", cell(tables::kUpdateDefault));
        q.SetVariable("DOCPROP_TREE_KIND", cell(tables::kUpdateTreeKind));
        const db::Value valid = cell(tables::kUpdateValid);
        // A validity below 0, such as -1, binds as NULL; 0 and above pass as sent.
        q.SetVariable("DOCPROP_VALID", valid.AsInteger() > -1 ? valid : db::Value());
        const std::string line = "Идет модификация реквизита " + std::to_string(prop_id);
        WriteUserProtocol(line, true);
        q.Execute();
        q.GetSession()->Commit();
        // The view is remade after the commit, as in the insert.
        RemakeKindView(type_id);
        WriteUserProtocol(line);
        return kOk;
      });
}

// Unlike the insert and update, a failure here asks for no rollback.
int32_t TDocFormz::DocPDeleteProperty(int32_t prop_id, int32_t type_id, std::string& emsg) {
  emsg.clear();
  return Operation(
      {.message = "756. SQL ошибка при удалении реквизита документа : ", .server_log = true,
       .error = &emsg},
      [&] {
        const std::string line = "Идет удаление реквизита " + std::to_string(prop_id);
        WriteUserProtocol(line, true);
        db::Query& q = statements_.kinds.qDocPDeleteProperty;
        q.SetVariable("DOC_PROP_ID", prop_id);
        q.SetVariable("DOC_TYPE_ID", type_id);
        q.Execute();  // none deleted is a success too
        q.GetSession()->Commit();
        RemakeKindView(type_id);
        WriteUserProtocol(line);
        return kOk;
      });
}

void TDocFormz::RemakeKindView(int32_t type_id) {
  core::TOSCM* sessions = core::OSCM();
  // Without the session manager no guard session can be had, so the call fails before touching the
  // database.
  if (sessions == nullptr) throw std::runtime_error(core::kNoGuardSession);
  core::OnGuardSession(*sessions, FIDConnection(), [&](db::Session& guard) {
    // A query built fresh on the guard session on each call and defined from kKindView, rather
    // than one of statements_.
    db::Query view(&guard);
    kKindView.Define(view, "MakeKindView");
    view.SetVariable("DOCKIND_ID", type_id);
    view.Execute();
  });
}

// Exchanges the display orders of two properties with one statement and commits it; the kind view
// is not remade.
int32_t TDocFormz::DocPExchangeKinds(int32_t doc_id1, int32_t doc_id2) {
  return Operation(
      {.message = "761. SQL ошибка при смене порядка реквизитов документа : "}, [&] {
        db::Query& q = statements_.kinds.qDocPExchangeOrder;
        q.SetVariable("DOCPROP_ID1", doc_id1);
        q.SetVariable("DOCPROP_ID2", doc_id2);
        q.Execute();
        q.GetSession()->Commit();
        return kOk;
      });
}

}  // namespace talvex::docformz
