#pragma once
// The resources object's writes driven by a client's packed lists, as tables read by one
// routine each (the lists are read compressed, their rows' cells by position):
//
// - The three-list save (SaveProcesses, SaveProcParams, SaveResParams, SaveResources): every
//   list is read first, and one that cannot be read fails the call before any row is applied;
//   then the lists are applied in the table's order, each row binding its cells and running
//   one statement that is committed at once. A failing row answers the row failure (a code
//   name taken: that error's status) with one protocol entry and the next row follows; a
//   refusal the list names answers its own status with no entry, and one that ends the call
//   leaves every later row, of every list, unapplied. The status is that of the last failing
//   row, 0 when none failed. Nothing is rolled back.
// - The replacement of an owner's links (SaveRealGroupRes, UpdateProcTrace): the list is read
//   first; the owner's links are deleted, then one is inserted per row (its cell 0); the first
//   failure ends the call. Committed statement by statement, or left pending.
#include <cstdint>
#include <vector>

#include "platform/variant/variant.h"
#include "server/directory/resources_operation.h"

namespace talvex::directory {

// How a cell binds: a whole number, or a text (an empty cell binds NULL either way).
enum class CellKind { kInteger, kText };

struct SavedColumn {
  const char* variable;
  CellKind kind;
};

// An Oracle error a row answers with a status of its own and no protocol entry.
struct RowRefusal {
  int oracle_error;
  int32_t status;
  bool ends_call;  // the rows after it, of every list, are not applied
};

struct SaveListDef {
  int argument;                      // the list's place among the operation's lists, from 0
  const char* statement;             // the entry of the statement set a row runs
  std::vector<SavedColumn> columns;  // cell i of a row binds columns[i]
  Binds fixed;                       // bound the same for every row
  const char* message;               // the protocol entry's text before the error
  std::vector<RowRefusal> refusals = {};
  bool error_number = false;  // the entry ends with " код возврата: " and the Oracle error number
};

struct ListSaveDef {
  std::vector<SaveListDef> lists;  // in the order applied
  int32_t row_failure;
  bool code_name_checked;  // a code name taken (ORA-20020) answers -20020 for its row
  int32_t failure;         // a list that cannot be read: the status, and the entry's text
  const char* message;
};

// Applies `lists` (in the operation's argument order) as `save` says.
int32_t SaveLists(const OperationRunner& ops, const ListSaveDef& save,
                  const std::vector<const Variant*>& lists);

struct ReplaceDef {
  const char* delete_statement;  // binds `owner`
  const char* insert_statement;  // binds `owner` and `linked`
  const char* owner;
  const char* linked;
  bool commit;  // each statement is committed as it went through; else all stays pending
  int32_t success;
  int32_t failure;
  const char* message;
};

// Replaces the links of `owner` by the rows of `list` as `def` says.
int32_t ReplaceLinks(const OperationRunner& ops, const ReplaceDef& def, int32_t owner,
                     const Variant& list);

}  // namespace talvex::directory
