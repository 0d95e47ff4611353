#pragma once
// The statements of the kernel's own formalized document operations: kind settings, links
// and copies, reference search, history, routine sources and the document forms twins. They
// belong to the object's statements (KernelStatements::forms) and follow its current session.
// Made from the statement table "kernel forms".
#include <vector>

#include "platform/db/query.h"

namespace talvex::kernel {

struct FormStatements {
  FormStatements();

  // Every statement, in the table's order.
  std::vector<db::Query*> All();

  // Mandatory flags of each property and status of DOCKIND_ID.
  db::Query qDocFGetNotNullListPlan;
  db::Query QUpdateEventColor;  // sets the colour ECOLOR of (TYPE_ID, EVENT_ID)
  db::Query QColorList;         // the status colours of TYPE_ID
  db::Query QGetScriptSource;   // the lines of the routine NAME
  // The view path of the resource directory's property DESCR.
  db::Query qGetResourceFpath;
  // The targets of (SOURCE_ID, PROPSOURCE_ID) whose description matches CONTEXT.
  db::Query QGetRefListByContext;
  db::Query qDocFInsertParentLink;  // links DOC_ID under PARENT_ID in KIND_ID's tree
  // The value and reference changes of DOCUMENT_ID (of DOCPROP_ID: QGetDocPropHist).
  db::Query QGetDocHist;
  db::Query QGetDocPropHist;
};

}  // namespace talvex::kernel
