#pragma once
// TDocProviderOra: the report model's data access on one database session (the client's
// "Kernel" session). One per report run: it holds the run's statements, prepared once and run
// per document, its values queries and its pattern vocabulary id.
//
// Threads: one call at a time (the report object's); the session serialises its round trips.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/reports/doc_provider.h"

namespace talvex::db {
class Session;
}

namespace talvex::reports {

class TDocProviderOra final : public TDocProvider {
 public:
  // Looks the pattern vocabulary "Pub_Pattern" up on `session` (the database's no-data error
  // when it has none). Stored contents inflate to at most `max_content` bytes. `session` must
  // outlive the provider; the provider's destruction does not use it.
  TDocProviderOra(db::Session& session, size_t max_content);
  ~TDocProviderOra() override;

  // Pushing beyond this level fails with std::overflow_error.
  static constexpr int kMaxLevel = 127;

  void GetDocKind(int32_t document_id, int32_t& kind_id, std::string& kind_name) override;
  void LoadKindProperties(int32_t kind_id, TDocProperties& props) override;
  // std::invalid_argument for an id that is not a 32-bit integer; core::PackError for a
  // content that is no zlib stream or inflates beyond the bound; ORA-04030 when the stored
  // content or its inflation passes the user's share or the total.
  inflate::Inflated GetDocContent(const std::string& document_id) override;
  std::string GetValueBySql(const std::string& block, const std::string& id) override;
  std::string GetVocabValueByName(const std::string& vocabulary, const std::string& code) override;
  void GetDocStatus(int32_t document_id, std::string& status_name,
                    std::string& status_value) override;

  void ResetLevels() override;
  db::Query* LevelQuery() override;
  db::Query* PushLevel() override;
  db::Query* PopLevel() override;

  void OpenValues(int32_t document_id, db::Query* query) override;
  void Next(db::Query* query) override;
  bool Eof(db::Query* query) override;
  int32_t ValueId(db::Query* query) override;
  int32_t ValueRef(db::Query* query) override;
  void ValueData(db::Query* query, std::string& value, int32_t& plural, int32_t& multi) override;

  int32_t pattern_vocabulary() const { return pattern_vocabulary_; }

 private:
  db::Query& Values(db::Query* query) { return query != nullptr ? *query : shared_values_; }
  std::unique_ptr<db::Query> NewValuesQuery();

  db::Session& session_;
  const size_t max_content_;
  int32_t pattern_vocabulary_ = 0;
  db::Query kind_;
  db::Query properties_;
  db::Query status_;
  db::Query vocab_value_;
  db::Query shared_values_;
  // The lookup blocks of computed properties by their text, each made once per run.
  std::map<std::string, std::unique_ptr<db::Query>, std::less<>> blocks_;
  std::vector<std::unique_ptr<db::Query>> levels_;
  int level_ = -1;
};

}  // namespace talvex::reports
