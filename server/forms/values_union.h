#pragma once
// The values of a list of a document's properties in one answer, read through PKG_VALUES:
// value properties whole (a long value joined from its pieces), reference properties a page at
// a time. The kernel and the document forms object read them alike; each adds its own paging,
// labels, audit and protocol lines around the steps.
#include <cstdint>

#include "platform/db/object_value.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
class TPkgValues;
}

namespace talvex::forms {

class ValuesUnion {
 public:
  // `input`: rows of (document id, property id, mode), at least one; all are read as the first
  // row's document's. Modes 1, 4, 5, 6, 7, 10 and 11 ask for values, 2 and 3 for references,
  // the others for nothing. The id lists are made on `session`. Throws what the table and the
  // database throw.
  ValuesUnion(const core::TAnyArray& input, db::Session& session);

  // The document whose properties are read.
  int32_t DocumentId() const { return document_id_; }

  // Reads the values, and the references from the `first`-th (from 1) for `count` of them,
  // through `values`; a kind the list does not ask for is not read. Throws what the database
  // throws.
  void Fetch(core::TPkgValues& values, double first, double count);

  // One row per input row, in input order: document id, property id and a nested table of 3
  // texts: the property's values (value, upper, lower; a missing part empty) or its references
  // (target id, its name, its kind's name); empty for a mode that asks for nothing.
  core::TAnyArray Table() const;

 private:
  const core::TAnyArray& input_;
  int32_t document_id_;
  db::ObjectValue value_ids_, ref_ids_;
  db::ObjectValue values_, pieces_, refs_;
};

}  // namespace talvex::forms
