#pragma once
// The document forms object's kind design operations over IIOP, as DocFormzTest's client, on
// rows of their own (ids from 53000): kinds with properties and per-status settings, units in
// a family of patterns, reference kinds with a resource tree whose resources carry a
// reference property's system name, a display-name rule, tables and a DOCF_ function of the
// schema. Properties whose name is "СБОЙ" and settings whose script is "СБОЙ" fail to be
// written (a trigger of the suite), for the failures of the steps that write them.
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/docformz/tests/docformz_fixture.h"

namespace talvex::docformz::testing {

namespace kinds {
inline constexpr int32_t kContract = 53001;  // properties read one way and another
inline constexpr int32_t kRequest = 53002;   // refers to kInvoice; its flow-chart list
inline constexpr int32_t kInvoice = 53003;   // what kRequest's reference allows
inline constexpr int32_t kStore = 53004;     // a resource property naming the rack's hall, kind 21
inline constexpr int32_t kEmpty = 53005;     // nothing refers to it
// The same resource property without kind 21, and a reference to 53008 whose system name a
// resource with a loop of parents carries.
inline constexpr int32_t kShop = 53006;
inline constexpr int32_t kSaved = 53010;     // saved whole by DocPInsertProperties
inline constexpr int32_t kStatuses = 53030;  // statuses, their protection and colours
}  // namespace kinds

namespace props {
inline constexpr int32_t kWeight = 53101;   // kContract: unit 53701, settings in 3853 and 3854
inline constexpr int32_t kNote = 53102;     // kContract: no unit, tree kind and validity NULL
inline constexpr int32_t kHidden = 53103;   // kContract: no settings row of 3853 and repeat 0
inline constexpr int32_t kInvoices = 53201;  // kRequest: kind 9 allowing kInvoice
inline constexpr int32_t kBack = 53202;     // kRequest: kind 12 naming kContract
inline constexpr int32_t kOrphan = 53203;   // kRequest: kind 9 without a 'Doc_RefKind' entry
inline constexpr int32_t kPlain = 53204;    // kRequest: kind 1
}  // namespace props

namespace units {
inline constexpr int32_t kKilogram = 53701;  // pattern kGross
inline constexpr int32_t kGram = 53702;      // pattern kNet
inline constexpr int32_t kMetre = 53703;     // pattern kLength
inline constexpr int32_t kNameless = 53704;  // no name, of a pattern no family holds
inline constexpr int32_t kGross = 53802;     // 'Pub_Pattern' codes: kGross and kNet are
inline constexpr int32_t kNet = 53803;       // one family (parent 53801), kLength stands at
inline constexpr int32_t kLength = 53804;    // the top
}  // namespace units

class KindDesignTest : public DocFormzTest {
 protected:
  static void SetUpTestSuite();
  // Rolls back what a test left open on the client's sessions.
  void TearDown() override;

  // The audit rows of this client's registration so far, "action@object" in order.
  std::vector<std::string> Audit() const;
  // A packed table of `kinds` with `rows`.
  static Variant Table(const std::vector<uint8_t>& kinds,
                       const std::vector<std::vector<core::AnyArrayArg>>& rows,
                       bool compressed = true);
};

}  // namespace talvex::docformz::testing
