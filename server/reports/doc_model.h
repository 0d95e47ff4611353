#pragma once
// The report document model: the documents a report walks (TDoc), their kinds with their
// properties (TDocHead, TDocProperty) and the run's cache of kinds (TDocHeads). Everything is
// read through a TDocProvider; names are numbered through the run's TDocTableNames.
//
// Calling order for one document: LoadHead, AssignNameIndexes of an unindexed head,
// SetFieldFilter, OpenValues, LoadStatus, then NextValue until it answers -1. OpenValues may
// run again to read the values a second time.
//
// Names of kinds and properties are loaded trimmed, upper-cased and cut to 255 characters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/reports/doc_provider.h"
#include "server/reports/doc_table_names.h"

namespace talvex::db {
class Query;
}

namespace talvex::reports {

// The type letter of a name of property kind `kind`: the character of code page 1251 code
// 65 + kind ('A' for kind 0 ... 'H' for kind 7), as UTF-8.
std::string TypeLetter(int32_t kind);

// One property of a kind (property_kinds.h for the kind and subtype codes).
struct TDocProperty {
  uint8_t FIndex = 0;     // position in its kind
  int32_t FId = 0;        // docprop_id
  std::string FName;      // docprop_descr
  uint8_t FKind = 0;      // property kind
  uint8_t FSubtype = 0;   // 0 or 11-15 (kind 1)
  int32_t FPattern = 0;   // pattern code (kind 1), else 0
  int32_t FUnitId = 0;    // doc_mu_kind
  std::string FUnitName;  // measuring unit name
  // Kind 4: the vocabulary's name; kind 5: the lookup block; otherwise docprop_sql as read.
  std::string FSql;
  uint16_t FNameIndex = 0;    // of TypeLetter(FKind) + FName
  uint16_t FFormatIndex = 0;  // of the format name, 0 for none
};

// A document kind with its properties, ordered by id (at most 255).
struct TDocHead {
  int32_t FKindId = -1;
  std::string FKindName;
  int32_t FNameIndex = -1;  // of "-" + FKindName; -1 until assigned
  TDocProperties FProperties;

  // Loads the kind's properties anew. std::range_error for more than 255.
  void Load(TDocProvider& provider, int32_t kind_id, std::string_view kind_name);
  // The ids, in property order, of the properties whose ":" + name + ":" occurs in the
  // upper-cased `list`.
  std::vector<int32_t> FindProperties(std::string_view list) const;
  // Numbers the names of the properties (a nameless one "**EMPTY_FLD"), their formats ("+" +
  // unit name, or "+Date_format" for a date of kind 1 without a unit, else 0) and the kind
  // ("-" + name, a nameless one "**EMPTY_DOC"), in that order.
  void AssignNameIndexes(TDocTableNames& names);
  bool IsUnindexed() const { return FNameIndex == -1; }
};

// The kinds of one report run, each loaded once.
class TDocHeads {
 public:
  TDocHead* Find(int32_t kind_id);
  // The cached head of the kind, loaded first when absent.
  TDocHead& GetHead(TDocProvider& provider, int32_t kind_id, std::string_view kind_name);

 private:
  std::unordered_map<int32_t, std::unique_ptr<TDocHead>> heads_;
};

// What TDoc::NextValue delivers.
struct TDocValue {
  bool more = false;     // the next row belongs to the same property
  int32_t ref = -1;      // the referenced document of a reference
  int32_t multi = 0;     // the value part (0 the value, 1 its upper, 2 its lower value)
  int32_t plural = 0;    // the value's number among the property's values
  std::string text;      // the value text (vocabulary and computed values looked up)
  inflate::Inflated content;  // a content property's inflated content, when asked for
};

// One document being read, reused for many.
class TDoc {
 public:
  // Reads through `query` (null: the provider's shared values query) and takes kinds from
  // `heads` (null: the reader keeps a head of its own).
  TDoc(TDocProvider& provider, db::Query* query, TDocHeads* heads);

  void SetQuery(db::Query* query) { FQuery = query; }
  // The document's kind becomes the reader's; every property's state becomes pending, unless
  // the kind is the cached one already read (its states are kept).
  void LoadHead(int32_t document_id);
  // Properties whose id `ids` holds become pending, the others excluded; null: all pending.
  // The reader keeps the pointer.
  void SetFieldFilter(const std::vector<int32_t>* ids);
  void OpenValues(int32_t document_id);
  // Reads the document's current status and numbers "F*Status".
  void LoadStatus(int32_t document_id, TDocTableNames& names);
  std::vector<int32_t> SelectFields(std::string_view list) const;

  // Reads rows until one to deliver: a row of a property that is not excluded and whose kind
  // is reported (a reference with its target; a content property, whose content is read only
  // with `load_content`). Answers the first position of the property's id in the field filter
  // (0 when none), or -1 once the rows are exhausted. cur_prop() is the row's property.
  int NextValue(bool load_content, TDocValue& value);

  bool IsExcluded(size_t index) const { return FStates[index] == -2; }
  bool IsPending(size_t index) const { return FStates[index] == -1; }

  TDocHead& head() const { return *FHead; }
  const TDocProperty* cur_prop() const { return FCurProp; }
  const std::string& status_value() const { return FStatusValue; }
  const std::string& status_name() const { return FStatusName; }
  uint16_t status_index() const { return FStatusIndex; }

 private:
  // The property of a row of property `id`, searched from `from` on; false for an unknown one.
  bool Select(int32_t id, size_t from, int32_t& last);

  TDocProvider& FProvider;
  std::vector<int16_t> FStates;     // per property: -1 pending, -2 excluded, 0 a value read
  std::vector<int32_t> FPositions;  // per property: first position of its id in the filter
  const std::vector<int32_t>* FFieldFilter = nullptr;
  TDocHead* FHead = nullptr;
  std::unique_ptr<TDocHead> FOwnHead;  // the head of a reader without a cache
  TDocHeads* FHeads;
  db::Query* FQuery;
  int32_t FCurIndex = 0;
  int32_t FLastValueIndex = -1;
  int32_t FLastRefIndex = -1;
  const TDocProperty* FCurProp = nullptr;
  std::string FStatusValue;
  std::string FStatusName;
  uint16_t FStatusIndex = 0;
};

}  // namespace talvex::reports
