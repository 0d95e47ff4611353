/*
 * Carries out the two list-driven writes declared in resources_list_save.h. SaveLists unpacks
 * every client list into a PackedInput before any statement runs, so an unreadable list throws
 * inside Guarded and answers the save's failure with nothing applied. Each row then goes through
 * RowBinds and Run, which commits it alone, and its errors are caught per row. ReplaceLinks runs
 * the delete and then one insert per row through the same Run, and lets the first exception end
 * the call through Guarded.
 */
#include "server/directory/resources_list_save.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/directory/packed_input.h"

namespace talvex::directory {
namespace {

constexpr int kCodeNameTaken = 20020;

// Starts from the fixed binds and appends one bind per column, so a cell's index is its column's
// position and cells past the last column are never read. For example, columns {A: integer, B:
// text} on row 3 add A = Integer(3, 0) and B = Text(3, 1) after the fixed binds.
Binds RowBinds(const SaveListDef& list, const PackedInput& input, int32_t row) {
  Binds binds = list.fixed;
  for (std::size_t col = 0; col < list.columns.size(); ++col) {
    const SavedColumn& column = list.columns[col];
    const auto cell = static_cast<int32_t>(col);
    binds.emplace_back(column.variable, column.kind == CellKind::kInteger
                                            ? input.Integer(row, cell)
                                            : input.Text(row, cell));
  }
  return binds;
}

// Prepares a fresh query on the shared session and executes it. With commit set, each statement is
// committed alone, so statements run earlier stay committed when a later one throws.
void Run(const OperationRunner& ops, db::Session& session, const char* statement,
         const Binds& binds, bool commit) {
  db::Query q;
  ops.Prepare(q, session, statement, binds);
  q.Execute();
  if (commit) session.Commit();
}

}  // namespace

int32_t SaveLists(const OperationRunner& ops, const ListSaveDef& save,
                  const std::vector<const Variant*>& lists) {
  return ops.Guarded(save.failure, save.message, nullptr, [&](db::Session& session) {
    std::vector<PackedInput> inputs;
    inputs.reserve(lists.size());
    for (const Variant* list : lists) inputs.emplace_back(*list);

    int32_t status = kOk;
    for (const SaveListDef& list : save.lists) {
      // at() throws std::out_of_range when a list's argument index is past the lists passed, and
      // Guarded turns that into the save's failure; rows of earlier lists are already committed by
      // then.
      const PackedInput& input = inputs.at(list.argument);
      for (int32_t row = 0; row < input.Count(); ++row) {
        int error = 0;
        std::string text;
        try {
          // On success, continue skips the error handling below. An exception from binding,
          // preparing, executing or committing lands in one of the two handlers.
          Run(ops, session, list.statement, RowBinds(list, input, row), true);
          continue;
        } catch (const db::OracleError& e) {
          error = e.ErrorCode();
          text = e.what();
        } catch (const std::exception& e) {
          text = e.what();
        }
        const auto refusal =
            std::find_if(list.refusals.begin(), list.refusals.end(),
                         [error](const RowRefusal& r) { return r.oracle_error == error; });
        if (refusal != list.refusals.end()) {
          if (refusal->ends_call) return refusal->status;
          status = refusal->status;
          continue;
        }
        // A non-Oracle exception leaves error at 0. Past the refusals, it takes row_failure, and
        // with error_number its entry ends in code 0.
        status = save.code_name_checked && error == kCodeNameTaken ? -kCodeNameTaken
                                                                   : save.row_failure;
        std::string entry = list.message + text;
        if (list.error_number) entry += " код возврата: " + std::to_string(error);
        ops.Protocol(entry);
      }
    }
    return status;
  });
}

int32_t ReplaceLinks(const OperationRunner& ops, const ReplaceDef& def, int32_t owner,
                     const Variant& list) {
  return ops.Guarded(def.failure, def.message, nullptr, [&](db::Session& session) {
    // The list is unpacked before the delete, so an unreadable list fails the call with the
    // owner's links untouched.
    const PackedInput input(list);
    // Without def.commit nothing here commits, and the delete and the inserts stay pending on the
    // session.
    Run(ops, session, def.delete_statement, {{def.owner, owner}}, def.commit);
    for (int32_t row = 0; row < input.Count(); ++row) {
      Run(ops, session, def.insert_statement,
          {{def.owner, owner}, {def.linked, input.Integer(row, 0)}}, def.commit);
    }
    return def.success;
  });
}

}  // namespace talvex::directory
