#pragma once
// The configuration lookups that the kernel and the document forms object both offer: a
// measurement unit's name, the unit names of a family of patterns, the vocabularies, the
// schema's tables and a table's columns, a document kind's names. One statement each, in the
// table "kind lookups" that both objects embed in their own statements (so the lookups run on
// the object's current session), and one read into the outputs. Each object adds its own
// registration check and writes the failure line its own way, with its own failure steps.
// None commits or rolls back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/variant/variant.h"

namespace talvex::forms {

struct LookupStatements {
  LookupStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  db::Query qDocPGetMUname;           // a unit by id (MU_ID)
  db::Query qDocPGetMUList;           // the unit names of the patterns beside PATTERN
  db::Query qDocPGetVocabsList;       // the vocabularies
  db::Query qDocPGetAllTablesList;    // the schema's tables with a one-column primary key
  db::Query qDocPGetTableFieldsList;  // a table's columns (TABLE_NAME), 'P' on the key
  db::Query qDocCGetKindInfo;         // a document kind's names (DOC_TYPE)
};

// What a lookup answers: its status (0; -202 when it found nothing; -201 after a failure)
// and, after a failure, the database's error text and the line for the caller's protocol (the
// lookup's numbered message followed by that text).
struct LookupAnswer {
  int32_t status = 0;
  std::string error;
  std::string failure;
};

// The name of the unit mu_id; -202 and an empty name when there is none ("763.").
LookupAnswer GetMU(LookupStatements& s, int32_t mu_id, std::string& mu_name);
// The distinct unit names whose pattern is a 'Pub_Pattern' code of the family (the entries of
// one parent) of the entry of code `pattern`, as a compressed table [MU_NAME] ("757.").
LookupAnswer GetMUList(LookupStatements& s, int32_t pattern, Variant& list);
// The vocabularies above 0 by name, [VOCAB_NAME, VOCAB_DESCR] ("759.").
LookupAnswer GetVocabsList(LookupStatements& s, Variant& list);
// The schema's tables whose names hold no "$" and whose primary key is one column, by name,
// [TABLE_NAME, COMMENTS] ("758.").
LookupAnswer GetAllTablesList(LookupStatements& s, Variant& list);
// The columns of a table (none for names holding "$") by name, [COLUMN_NAME, COMMENTS,
// COLUMN_TYPE] with "P" on the primary key's columns ("762.").
LookupAnswer GetTableFieldsList(LookupStatements& s, const std::string& table_name,
                                Variant& list);
// The 'Doc_Kind' entry dockind_id: its name and its value (the kind's system name); -202 and
// both empty when there is none ("77780.").
LookupAnswer GetKindInfo(LookupStatements& s, int32_t dockind_id, std::string& name,
                         std::string& name_var);

}  // namespace talvex::forms
