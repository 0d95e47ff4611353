#pragma once
// The document forms object's statements on the design of document kinds: statuses,
// properties and their per-status settings, display-name rules, units, reference kinds and
// the schema's functions, from the statement table "docformz kinds"
// (docformz_kind_statements.cc). Part of the object's statements, so they follow its current
// session.
#include <vector>

#include "platform/db/query.h"

namespace talvex::docformz {

struct KindStatements {
  KindStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // Statuses of a kind (TYPE_ID, EVENT_ID; DOCKIND_ID for the standard ones).
  db::Query qDocPInsertEvent;           // returning DOCEVENTKIND_ID, which nothing reads
  db::Query qDocPDeleteEvent;
  db::Query qDocPInsertBasicEvents;     // "created", "deleted", "saved", "running"
  db::Query QDocPGetProtectedList;      // each status's protection flag and colour
  db::Query qDocPUpdateProtectedEvent;  // CHECK_FLAG := PROTECT_EVENT

  // Properties of a kind. The list (DOC_TYPE) holds those with their settings row of status
  // 3853 and repeat 0; qDocPGetPropEvents gives a property's settings in every status.
  db::Query qDocPGetPropertiesList;
  db::Query qDocPGetPropEvents;         // DOCPROP_ID
  // A new property: DOCPROP_REF_ID as its id (0 or NULL: the database gives one), returning
  // DOC_PROP_ID and SHOW_ORDER.
  db::Query qDocPInsertProperty;
  db::Query qDocPSelectNameProperty;    // a property's system name (DOC_PROP_ID)
  db::Query qDocPUpdateProperty;        // every column of DOC_PROP_ID
  db::Query qDocPDeleteProperty;        // DOC_PROP_ID of DOC_TYPE_ID
  // Swaps the display orders of DOCPROP_ID1 and DOCPROP_ID2; an unknown id fails (no data).
  db::Query qDocPExchangeOrder;
  // Moves the orders of DOCKIND_ID from MIN_SHOWORDER on past the kind's largest.
  db::Query qDocPPushShowOrders;
  // Names the 'Doc_RefKind' entry VALUE_ID NAME.
  db::Query qDocPUpdateVocName;

  // Per-status settings one row at a time.
  db::Query qDocFGetPropStatus;         // DOCPROP_ID, DOCKIND_ID, DOCPROP_RUNSCRIPT
  db::Query qDocFSetPropStatus_update;  // the row (DOCPROP_ID, DOCEVENTKIND_ID, DOCKIND_ID)
  db::Query qDocFSetPropStatus_insert;
  db::Query qDocFSetPropStatus_delete;

  // Display-name rules, units, the flow-chart editor's lists, reference kinds, functions.
  db::Query qDocPGetDisplayInfo;        // DOCKIND_ID's rule in its order
  // MU_ID := the unit MU_NAME of PATTERN, added when there is none.
  db::Query qDocPGetMUid;
  db::Query qDocFGetMUallList;          // every named unit by id
  db::Query qDocCGetPropertiesList;     // DOCKIND_ID's properties in display order
  db::Query qDocCGetRefInfo;            // the kinds DOCPROP_ID allows; fails without an entry
  db::Query qDocPGetRefKindList;        // the kinds that may refer to DOCKIND_ID (text)
  db::Query qDocPGetFunctionList;       // the schema's DOCF_ routines, the prefix cut
  db::Query qDocPTestSQL;               // the client's text SQL, as it comes
};

}  // namespace talvex::docformz
