#include "server/docformz/xml_search/criteria_predicate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvex::docformz {
namespace {

TEST(CriteriaPredicate, TurnsEachCriterionIntoAPositiveCount) {
  struct Case {
    const char* condition;
    int32_t count;
    const char* predicate;
  };
  const std::vector<Case> cases = {
      {"5d>='01.01.2000^00:00:00' AND 7s LIKE '%a%'", 2,
       "((SELECT COUNT(*) FROM doc_properties dp WHERE dp.document_id=dt.document_id AND "
       "dp.docprop_id=5 AND TO_DATE(dp.doc_prop_value, 'dd.mm.yyyy^hh24:mi:ss') >= "
       "TO_DATE('01.01.2000^00:00:00', 'dd.mm.yyyy^hh24:mi:ss'))>0) AND ((SELECT COUNT(*) FROM "
       "doc_properties dp WHERE dp.document_id=dt.document_id AND dp.docprop_id=7 AND "
       "dp.doc_prop_value LIKE '%a%')>0)"},
      // Multi, a number without its quotes, quoted strings in a row kept as one literal.
      {"(12.2n<>'-1.5E3' OR 3s='it''s')", 2,
       "(((SELECT COUNT(*) FROM doc_properties dp WHERE dp.document_id=dt.document_id AND "
       "dp.docprop_id=12 AND dp.multi=2 AND TO_NUMBER(dp.doc_prop_value) <> -1.5E3)>0) OR "
       "((SELECT COUNT(*) FROM doc_properties dp WHERE dp.document_id=dt.document_id AND "
       "dp.docprop_id=3 AND dp.doc_prop_value = 'it''s')>0))"},
      {"9r = '100'", 1,
       "((SELECT COUNT(*) FROM doc_references dr WHERE dr.docsource_id=dt.document_id AND "
       "dr.docpropsource_id=9 AND dr.doctarget_id = 100)>0)"},
      // A multi of 3 is no multi: "3" is not taken, "4.3" does not match, "3n" does.
      {"4.3n='1'", 1,
       "4.((SELECT COUNT(*) FROM doc_properties dp WHERE dp.document_id=dt.document_id AND "
       "dp.docprop_id=3 AND TO_NUMBER(dp.doc_prop_value) = 1)>0)"},
      {"no criteria", 0, "no criteria"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CriteriaPredicate(c.condition, c.count), c.predicate) << c.condition;
  }
}

TEST(CriteriaPredicate, RefusesWrongCountsAndNumbersThatAreNotAndBearsLongTexts) {
  EXPECT_THROW(
      {
        try {
          CriteriaPredicate("5d>='01.01.2000^00:00:00' AND 7s LIKE '%a%'", 3);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "parsed criteries count not equals requested criteries count");
          throw;
        }
      },
      std::runtime_error);
  for (const char* condition : {"1n='1--'", "1n='1) OR (1=1'", "1r='x'", "1n='+'", "1r='1''2'"}) {
    EXPECT_THROW(CriteriaPredicate(condition, 1), std::invalid_argument) << condition;
  }
  // A text of the most bytes, all quotes, neither exhausts the stack nor runs for ever: their
  // pairs are the value, the last one stays after it. One byte more is refused unread.
  const std::string quotes = "1s=" + std::string(kMaxCriteriaBytes - 3, '\'');
  const std::string predicate = CriteriaPredicate(quotes, 1);
  EXPECT_EQ(predicate.substr(predicate.size() - 7), "'')>0)'");
  try {
    CriteriaPredicate(quotes + "'", 1);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "criteria text of 65537 bytes is longer than 65536");
  }
}

}  // namespace
}  // namespace talvex::docformz
