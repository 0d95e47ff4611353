#pragma once
// The rows that the calculation, deletion, information and export suites read: kinds under
// kinds with calculation functions (kind 19), formalized documents saved and unsaved with
// values, a reference and events by two users, and job rows. Ids from 37000 keep clear of
// the other suites' rows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel::testing {

namespace calc {
// Kinds: kTop > kMiddle > kLeaf in 'Doc_Kind', and kOther beside them. The administrators may
// read all functions but kHiddenCalc; they may delete documents of kMiddle only.
inline constexpr int32_t kTop = 37001, kMiddle = 37002, kLeaf = 37003, kOther = 37004;
// Functions: kTotal (kTop, "calc_total|arg1"), kSum (kMiddle, "calc_sum"), kDeep (kLeaf,
// "calc_deep|a|b"); kOtherCalc under kOther. Not listed: a kind 19 without script, one the
// administrators may not read (kHiddenCalc) and a script of kind 1.
inline constexpr int32_t kTotal = 37101, kSum = 37102, kHiddenCalc = 37104, kOtherCalc = 37105,
                         kDeep = 37107;
// Properties of kMiddle: kValue (object "CalcUnits", tree kind 1), kSecond (tree kind 2).
inline constexpr int32_t kValue = 37110, kSecond = 37111;

// Documents of kMiddle. kCard: saved by the second user after the administrator created it,
// values "своё" and "второе" (and calculated ones of repeat -1), a reference through kValue to
// kTarget (value "чужое", upper part "верх").
inline constexpr int32_t kCard = 37201, kTarget = 37202;
// Deleted by the suites: unsaved formalized (one with a 'created' event, one without any),
// a saved one, a file (not formalized) and an unsaved one left out of the lists.
inline constexpr int32_t kUnsavedCreated = 37211, kUnsavedBare = 37212, kSavedDoc = 37213,
                         kFileDoc = 37214, kUnlisted = 37215;
// Deleted one at a time: immediately, by a status, failing with a user message, of kLeaf,
// for the second user, on a numbered session.
inline constexpr int32_t kDropNow = 37221, kDropByStatus = 37222, kBusyDoc = 37223,
                         kLeafDoc = 37224, kForeignDoc = 37225, kNumberedDoc = 37226;

// The second user: role kOperatorRole, no permission on any kind.
inline constexpr int32_t kOperator = 37501, kOperatorRole = 37801;
inline constexpr char kOperatorLogin[] = "calc_user";
inline constexpr char kOperatorPassword[] = "Пароль-7";

// Job kJob has two traced rows and two running ones, one of them the same as a traced one.
inline constexpr int32_t kJob = 37077;
}  // namespace calc

// A packed list of ids in column 0.
Variant IdList(const std::vector<int32_t>& ids);

// Puts both fixtures' rows into the test server's database, once per process (for the
// document forms object's suites too).
void InstallCalcFixture();

// A logged-in client's suite over both fixtures.
class CalcDocumentsTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite() { InstallCalcFixture(); }
  // Whether `condition` holds on the client's session `purpose`.
  bool Holds(const std::string& purpose, const std::string& condition) {
    return Exec(purpose, "select 1 / (case when " + condition + " then 1 else 0 end)") == 0;
  }
};

}  // namespace talvex::kernel::testing
