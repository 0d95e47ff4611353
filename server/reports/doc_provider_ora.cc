/*
 * Runs the report model's lookups on one session. The constructor binds each statement of
 * kProvider to a member query, and each call sets that query's variables and runs it again;
 * computed-property blocks are prepared on first use and kept in blocks_ by their text. A null
 * values query means shared_values_. Otherwise the query comes from the level stack, whose entries
 * are made on demand and kept after a pop, so a referencing document's cursor stays open while a
 * referenced one is read. Stored contents come through the archive and are inflated within
 * max_content_.
 */
#include "server/reports/doc_provider_ora.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include "platform/db/statement_set.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"
#include "server/archive/file_rows.h"
#include "server/core/settings/pack_stream.h"
#include "server/reports/doc_model.h"
#include "server/reports/property_kinds.h"

namespace talvex::reports {
namespace {

using db::otInteger;
using db::otString;

// The lookups that fail as SELECT INTO does are schema functions (schema/functions/
// report_lookups.sql): a document without a kind or a current event fails its call.
const db::StatementSet kProvider("report provider", {
    {"DocKind", "SELECT typeid, typename FROM report_doc_kind(:ID)", {{"ID", otInteger}}},
    // The plain properties with their unit, then those of kind 1 with their pattern's group
    // code as subtype (a kind-1 property whose pattern is not in the vocabulary is left out).
    {"KindProperties",
     "SELECT dpk.docprop_id AS id, dpk.docprop_kind AS kind, dpk.docprop_descr AS descr,"
     " dpk.docprop_object AS object, dpk.docprop_sql AS sql, dpk.doc_mu_kind AS mu,"
     " TRIM(me.mu_name) AS mu_name, 0 AS subtype"
     " FROM doc_kind_properties dpk LEFT JOIN measuring_unit me ON me.mu_id = dpk.doc_mu_kind"
     " WHERE dpk.dockind_id = :ID AND dpk.docprop_kind <> 1"
     " UNION"
     " SELECT dpk.docprop_id, dpk.docprop_kind, dpk.docprop_descr, dpk.docprop_object, '',"
     " dpk.doc_mu_kind, TRIM(me.mu_name), v1.code"
     " FROM doc_kind_properties dpk LEFT JOIN measuring_unit me ON me.mu_id = dpk.doc_mu_kind,"
     " vocabs v1, vocabs v2"
     " WHERE dpk.dockind_id = :ID AND dpk.docprop_kind = 1"
     " AND v1.vocab_id = :PUB_PATTERN AND v2.vocab_id = :PUB_PATTERN"
     " AND v1.value_id = v2.parent AND dpk.docprop_object = v2.code::text"
     " ORDER BY id",
     {{"ID", otInteger}, {"PUB_PATTERN", otInteger}}},
    // Plain values first (ref -1), then references (split 1).
    {"Values",
     "SELECT dp.docprop_id AS id, dp.doc_prop_value AS value, -1 AS ref, dp.multi, dp.plural,"
     " 0 AS split FROM doc_properties dp WHERE dp.document_id = :ID"
     " UNION"
     " SELECT dr.docpropsource_id, '', dr.doctarget_id, -1, -1, 1"
     " FROM doc_references dr WHERE dr.docsource_id = :ID"
     " ORDER BY split, id, plural, multi",
     {{"ID", otInteger}}},
    {"DocStatus", "SELECT status_value, status_name FROM report_doc_status(:DOC_ID)",
     {{"DOC_ID", otInteger}}},
    {"VocabValue", "SELECT report_vocab_value(:NAME, :ID) AS value",
     {{"NAME", otString}, {"ID", otInteger}}},
    {"VocabularyId", "SELECT report_vocab_id(:NAME) AS id", {{"NAME", otString}}},
});

// GetValueBySql returns this text in place of any error its block raises.
constexpr char kNotFound[] = "!!! Не найдено значение";

std::string Field(const db::Query& q, const char* name) { return q.Field(name).AsString(); }
int32_t IntField(const db::Query& q, const char* name) {
  return static_cast<int32_t>(q.Field(name).AsInteger());
}

// A stored content id: decimal digits with an optional sign, blanks around them allowed.
int32_t ContentId(const std::string& text) {
  const std::string_view digits = text::Trim(text);
  int32_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw std::invalid_argument("Идентификатор содержимого документа '" + text +
                                "' не является целым числом");
  }
  return id;
}

}  // namespace

// Each pair binds a member query to the session and to its statement by name before any call runs
// it.
TDocProviderOra::TDocProviderOra(db::Session& session, size_t max_content)
    : session_(session), max_content_(max_content) {
  for (auto [query, name] : {std::pair{&kind_, "DocKind"}, {&properties_, "KindProperties"},
                             {&status_, "DocStatus"}, {&vocab_value_, "VocabValue"},
                             {&shared_values_, "Values"}}) {
    query->SetSession(&session_);
    kProvider.Define(*query, name);
  }
  // The vocabulary id is looked up once with a local query, so pattern_vocabulary_ is fixed for
  // the run and fed to every LoadKindProperties.
  db::Query vocabulary(&session_);
  kProvider.Define(vocabulary, "VocabularyId");
  vocabulary.SetVariable("NAME", std::string("Pub_Pattern"));
  vocabulary.Execute();
  pattern_vocabulary_ = IntField(vocabulary, "ID");
}

TDocProviderOra::~TDocProviderOra() = default;

void TDocProviderOra::GetDocKind(int32_t document_id, int32_t& kind_id, std::string& kind_name) {
  kind_.SetVariable("ID", document_id);
  kind_.Execute();
  kind_id = IntField(kind_, "TYPEID");
  kind_name = std::string(text::Utf8Prefix(Field(kind_, "TYPENAME"), 255));
}

void TDocProviderOra::LoadKindProperties(int32_t kind_id, TDocProperties& props) {
  properties_.SetVariable("ID", kind_id);
  properties_.SetVariable("PUB_PATTERN", pattern_vocabulary_);
  properties_.Execute();
  // Rows are appended to whatever props already holds, and FIndex is the entry's position in the
  // whole vector: the third row appended to an empty vector gets 2.
  for (; !properties_.Eof(); properties_.Next()) {
    TDocProperty& p = props.emplace_back();
    p.FIndex = static_cast<uint8_t>(props.size() - 1);
    p.FId = IntField(properties_, "ID");
    p.FName = std::string(
        text::Utf8Prefix(text::UpperCase(text::Trim(Field(properties_, "DESCR"))), 255));
    p.FKind = MapPropertyKind(IntField(properties_, "KIND"));
    p.FUnitId = IntField(properties_, "MU");
    p.FUnitName = std::string(text::Utf8Prefix(text::Trim(Field(properties_, "MU_NAME")), 255));
    p.FSql = Field(properties_, "SQL");
    p.FSubtype = MapPropertySubtype(IntField(properties_, "SUBTYPE"));
    // Kind 1 takes its pattern from OBJECT, the code the query joined on (its SQL column is
    // empty); kind 4 replaces FSql with the upper-cased object; kind 5 rewrites the stored SQL.
    switch (p.FKind) {
      case 1: p.FPattern = text::StrToInt(Field(properties_, "OBJECT")); break;
      case 4: p.FSql = text::UpperCase(text::Trim(Field(properties_, "OBJECT"))); break;
      case 5: p.FSql = RewritePropertySql(p.FSql); break;
      default: break;
    }
  }
  // Closing after every row has been read frees the cursor until the next kind is loaded.
  properties_.Close();
}

inflate::Inflated TDocProviderOra::GetDocContent(const std::string& document_id) {
  // A blank id returns before any database work; any other text that is not an integer throws in
  // ContentId.
  if (text::Trim(document_id).empty()) return {};
  // Declared before stored, so the packed bytes stay charged until stored has been destroyed at
  // the end of the call.
  call::Charge stored_held;  // the packed content, until it is inflated
  std::optional<db::Bytes> stored = archive::ReadFileContent(session_, ContentId(document_id), stored_held);
  // No such document (nullopt) and an empty content both give an empty result.
  if (!stored || stored->empty()) return {};
  return core::UnpackCharged(Variant::ByteArray(std::move(*stored)), max_content_);
}

// Any std::exception from preparing or running the block gives kNotFound. A query that was added
// to blocks_ stays there even when its run fails, so the next call with the same text reuses it.
std::string TDocProviderOra::GetValueBySql(const std::string& block, const std::string& id) {
  if (text::Trim(id).empty()) return "";
  try {
    auto found = blocks_.find(block);
    if (found == blocks_.end()) {
      auto query = std::make_unique<db::Query>(&session_);
      query->SetSQL(block);
      // The block reads the ID variable and leaves its answer in VALUE, which is read back after
      // Execute.
      query->DeclareVariable("ID", otString);
      query->DeclareVariable("VALUE", otString);
      found = blocks_.emplace(block, std::move(query)).first;
    }
    db::Query& query = *found->second;
    query.SetVariable("ID", id);
    query.Execute();
    return query.GetVariable("VALUE").AsString();
  } catch (const std::exception&) {
    return kNotFound;
  }
}

std::string TDocProviderOra::GetVocabValueByName(const std::string& vocabulary,
                                                 const std::string& code) {
  // code is tested before vocabulary; either one blank skips the query.
  if (text::Trim(code).empty() || text::Trim(vocabulary).empty()) return "";
  vocab_value_.SetVariable("NAME", vocabulary);
  vocab_value_.SetVariable("ID", code);
  vocab_value_.Execute();
  return Field(vocab_value_, "VALUE");
}

void TDocProviderOra::GetDocStatus(int32_t document_id, std::string& status_name,
                                   std::string& status_value) {
  status_.SetVariable("DOC_ID", document_id);
  status_.Execute();
  // Each output parameter gets its own column; the columns are read in the order status value,
  // then name.
  status_value = Field(status_, "STATUS_VALUE");
  status_name = Field(status_, "STATUS_NAME");
}

// Each level gets its own query on the Values statement, so its cursor is independent of the other
// levels and of shared_values_.
std::unique_ptr<db::Query> TDocProviderOra::NewValuesQuery() {
  auto query = std::make_unique<db::Query>(&session_);
  kProvider.Define(*query, "Values");
  return query;
}

// Destroys every level query, so pointers handed out earlier by LevelQuery or PushLevel no longer
// point to live queries; a fresh level 0 is made.
void TDocProviderOra::ResetLevels() {
  levels_.clear();
  levels_.push_back(NewValuesQuery());
  level_ = 0;
}

// Before the first ResetLevels, level_ is -1, which casts to a huge size, so at throws
// std::out_of_range.
db::Query* TDocProviderOra::LevelQuery() { return levels_.at(static_cast<size_t>(level_)).get(); }

db::Query* TDocProviderOra::PushLevel() {
  // The test runs before the increment, so level_ reaches at most 127 and the stack holds at most
  // 128 queries.
  if (level_ >= kMaxLevel) {
    throw std::overflow_error("Уровень вложенности отчета больше " + std::to_string(kMaxLevel));
  }
  ++level_;
  // A query is made only when this depth has never been reached before; a level used again keeps
  // its query, which OpenValues runs again.
  if (levels_.size() <= static_cast<size_t>(level_)) levels_.push_back(NewValuesQuery());
  return LevelQuery();
}

// Closes the query of the level being left but keeps the object for later pushes; at level 0 it
// only returns level 0's query.
db::Query* TDocProviderOra::PopLevel() {
  if (level_ > 0) {
    levels_[static_cast<size_t>(level_)]->Close();
    --level_;
  }
  return LevelQuery();
}

void TDocProviderOra::OpenValues(int32_t document_id, db::Query* query) {
  db::Query& values = Values(query);
  values.SetVariable("ID", document_id);
  values.Execute();
}

void TDocProviderOra::Next(db::Query* query) { Values(query).Next(); }

bool TDocProviderOra::Eof(db::Query* query) { return Values(query).Eof(); }

// Columns are read by position in the Values select list: 0 id, 1 value, 2 ref, 3 multi, 4 plural.
int32_t TDocProviderOra::ValueId(db::Query* query) {
  return static_cast<int32_t>(Values(query).Field(0).AsInteger());
}

int32_t TDocProviderOra::ValueRef(db::Query* query) {
  return static_cast<int32_t>(Values(query).Field(2).AsInteger());
}

void TDocProviderOra::ValueData(db::Query* query, std::string& value, int32_t& plural,
                                int32_t& multi) {
  const db::Query& values = Values(query);
  value = values.Field(1).AsString();
  // Multi sits in column 3 and plural in column 4, the reverse of the order of ValueData's
  // parameters.
  multi = static_cast<int32_t>(values.Field(3).AsInteger());
  plural = static_cast<int32_t>(values.Field(4).AsInteger());
}

}  // namespace talvex::reports
