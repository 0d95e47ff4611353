#pragma once
// TDocProvider: the data access of the report document model (doc_model.h). TDocProviderOra
// (doc_provider_ora.h) reads it from the database on the client's session.
//
// Values queries: a values query holds the value rows of one document: its plain values first
// (ref -1), then its references (value empty, ref the target, multi and plural -1), each part
// ordered by property id, plural and multi. A null query names the provider's shared one. The
// level stack keeps one values query per reference depth, so that a document's rows stay open
// while the documents it references are read; a level once made keeps its query.
//
// Errors of the database pass to the caller but where an operation says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inflate/charged_inflate.h"

namespace talvex::db {
class Query;
}

namespace talvex::reports {

struct TDocProperty;
using TDocProperties = std::vector<TDocProperty>;

class TDocProvider {
 public:
  virtual ~TDocProvider() = default;

  // The kind id of a document and the kind's name cut to 255 characters; the database's
  // no-data error for a document without a kind.
  virtual void GetDocKind(int32_t document_id, int32_t& kind_id, std::string& kind_name) = 0;
  // Appends the properties of a kind, ordered by id, their names trimmed and upper-cased.
  virtual void LoadKindProperties(int32_t kind_id, TDocProperties& props) = 0;
  // The inflated stored content of the document whose id `document_id` holds as text: empty
  // for an empty id, no such document or an empty content. It holds its bytes charged to the
  // call that read it (platform/inflate) while it lives.
  virtual inflate::Inflated GetDocContent(const std::string& document_id) = 0;
  // The value that a computed property's block finds for `id`: empty for an id that is blank,
  // "!!! Не найдено значение" for any failure.
  virtual std::string GetValueBySql(const std::string& block, const std::string& id) = 0;
  // The value of code `code` in the vocabulary `vocabulary` (upper-cased): empty when either is
  // blank.
  virtual std::string GetVocabValueByName(const std::string& vocabulary,
                                          const std::string& code) = 0;
  // The current status of a document: its value and name; the database's no-data error when
  // the document has no current event.
  virtual void GetDocStatus(int32_t document_id, std::string& status_name,
                            std::string& status_value) = 0;

  // Frees every level and makes level 0 the current one.
  virtual void ResetLevels() = 0;
  virtual db::Query* LevelQuery() = 0;
  // The values query of the next level, which becomes the current one.
  virtual db::Query* PushLevel() = 0;
  // Closes the current level's query and steps back (level 0 stays).
  virtual db::Query* PopLevel() = 0;

  virtual void OpenValues(int32_t document_id, db::Query* query) = 0;
  virtual void Next(db::Query* query) = 0;
  virtual bool Eof(db::Query* query) = 0;
  // The property id and referenced document (-1 for a plain value) of the current row.
  virtual int32_t ValueId(db::Query* query) = 0;
  virtual int32_t ValueRef(db::Query* query) = 0;
  virtual void ValueData(db::Query* query, std::string& value, int32_t& plural,
                         int32_t& multi) = 0;
};

}  // namespace talvex::reports
