#pragma once
// The kernel object's named statements, each with its SQL and variables, made once per object
// from the statement table "kernel" (kernel_statements.cc; checked against the schema by
// server/tests' statement check).
// Registration points them at the client's session; a numbered-session step re-points those
// whose tag is 0.
#include <memory>
#include <vector>

#include "platform/db/query.h"
#include "server/kernel/folder_statements.h"
#include "server/forms/document_statements.h"
#include "server/forms/kind_lookups.h"
#include "server/forms/navigator_statements.h"
#include "server/forms/value_statements.h"
#include "server/forms/xml_statements.h"
#include "server/kernel/form_statements.h"

namespace talvex::kernel {

// The sources of a vocabulary's entries for QvocGetValueList: the top level; the tree from the
// entry START_ID; the tree from the entry whose code is START_ID.
enum class VocabSource { kTopLevel, kTreeFromId, kTreeFromCode };
const char* VocabSourceText(VocabSource source);

// A copy of `statement` (its SQL and variables, no values) on `session`: for a call that reads
// on another session than the one the statements follow.
std::unique_ptr<db::Query> StatementOn(const db::Query& statement, db::Session& session);

struct KernelStatements {
  KernelStatements();

  // Every statement of the object: the table's, then the folders', the forms', the shared
  // value statements' and the shared lookups'.
  std::vector<db::Query*> All();
  // Points every statement at `session`.
  void PointAt(db::Session* session);
  // Points the statements that point at `session` at none; they let go of what they made for
  // the client (Query::Forget), since a departed client's object waits a while before it goes.
  void Unpoint(const db::Session* session);

  db::Query qGetUserInfo;           // the user by login (LOGIN)
  db::Query qGetUserInfoWin;        // the user by Windows account (WINUSER, WINDOMAIN)
  db::Query qGetUserWSList;         // the user's workstations (CT_ITEM_ID)
  // The registration in DOCUMENTS (USER_ID) with the ids of the statuses 'created' and
  // 'received' (STATUS_CREATED, STATUS_RECEIVED), in one round trip.
  db::Query qLoginRegisterUser;
  db::Query qGetSchemaVersion;      // the installation record's schema version
  db::Query QSetTransaction;        // the session's transaction becomes read-only

  // Vocabularies.
  db::Query QGet_vocab_id;            // a vocabulary's id by name (VOCAB_NAME)
  // A vocabulary's entries (VOCAB_ID) from SOURCE, one of kVocabSources (START_ID), then the
  // client's condition SUBST and tail ENDSQL over alias v.
  db::Query QvocGetValueList;
  // An entry's id or name: FUNC(get_vocab_id(VOCAB_NAME), KEY), FUNC one of the lookup
  // functions; no row when it finds none.
  db::Query QGetValueId;
  db::Query qVocGetDisplayValue;      // an entry's value and parent by code (VOCAB_ID, CODE)
  db::Query qVocGetDisplayParent;     // the same by value id (VALUE_ID)
  // Edits of a vocabulary (VOCAB_NAME) and its entries.
  db::Query QvocInsertValue;          // a new entry under PARENT, returning CODE and VALUE_ID
  db::Query QvocUpdateValue;          // the entry VALUE_ID
  db::Query QvocDeleteValue;          // the entry VALUE_ID
  db::Query qVocExchangeValue;        // swaps the codes CODE_1 and CODE_2
  db::Query QVocCheckCode;            // how many entries have CODE
  db::Query QVocDeleteCode;           // the entries with CODE
  db::Query QVocInsertValueData;      // an imported entry (CODE, PARENT code, VALUE, NAME)
  db::Query QVocEmpty;                // every entry
  // Links from the entry VALUE0_ID of VOCAB0_NAME to entries of VOCAB1_NAME.
  db::Query qVocLnkGetValueList;      // the linked entries' ids
  db::Query qVocLnkDeleteLinks;       // deletes them all
  db::Query qVocLnkInsertLink;        // links VALUE0_ID to VALUE1_ID

  FolderStatements folders;  // report folders, folder documents, events, query permissions
  FormStatements forms;      // the kernel's own formalized document operations and twins
  // Those it shares with the document forms object: qDocFInsertRefValue links a new document
  // under its parent, qDocFDeleteCalcValues.
  talvex::forms::ValueStatements values;
  // The unit, schema and kind lookups it shares with the document forms object.
  talvex::forms::LookupStatements lookups;
  // Creation, the card, the formalized document of a document, the deletion of never-saved
  // documents and the calculation functions, shared with the document forms object.
  talvex::forms::DocumentStatements documents;
  // The navigator, the property lists and the kinds a reference allows, shared with the
  // document forms object.
  talvex::forms::NavigatorStatements navigator;
  // The XML exchange's protocols, shared with the document forms object.
  talvex::forms::XmlStatements xml;

  // Information and history.
  db::Query QDocTreeKind;      // how many properties of DOCKIND_ID build a tree
  db::Query qDocFGetHistory;   // a document's events, oldest first (DOCUMENT_ID)

};

}  // namespace talvex::kernel
