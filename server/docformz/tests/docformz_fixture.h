#pragma once
// A document forms object of a fresh client of the administrator, logged in through a kernel
// object of its own and registered with the kernel's numbers, as a client does; over IIOP
// against the kernel's test server. The rows: a kind with a text, a numeric, a reference, a
// back-reference, a calculated and an unknown kind of property, documents to refer to (one
// deleted, one without events) and one with 1,200 references. Ids from 52000 keep clear of the
// other suites.
//
// The schema's DOCUMENTS.REGISTER_USER is wrapped for the whole program: it counts the
// registrations that passed (docformz_test_registrations), fails once with ORA-04068 when the
// next value of docformz_test_fault is 1, and fails with the text of docformz_test_faults while
// that table holds a row. The warm sessions' rehearsal of a login (user 0) passes untouched.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::docformz::testing {

namespace ids {
inline constexpr int32_t kKind = 52001;
inline constexpr int32_t kText = 52101;        // kind 1
inline constexpr int32_t kNumber = 52102;      // kind 10
inline constexpr int32_t kRefs = 52103;        // kind 9
inline constexpr int32_t kBack = 52104;        // kind 12
inline constexpr int32_t kCalculated = 52105;  // kind 1 with a calculation script
inline constexpr int32_t kOther = 52106;       // kind 5, which no value operation knows
inline constexpr int32_t kMissing = 52199;     // no such property

inline constexpr int32_t kSource = 52201;   // the document whose values the tests write
inline constexpr int32_t kFirst = 52202;    // created
inline constexpr int32_t kSecond = 52203;   // saved
inline constexpr int32_t kDeleted = 52204;  // deleted
inline constexpr int32_t kSilent = 52205;   // no event at all
inline constexpr int32_t kMany = 52210;     // 1,200 references through kRefs to 600001..601200
}  // namespace ids

class DocFormzTest : public kernel::testing::LoggedInTest {
 protected:
  static void SetUpTestSuite();
  // A fresh client with its document forms object; kSource's values and references cleared.
  void SetUp() override;

  // A document forms object registered with the client's numbers (its status in `result`).
  std::unique_ptr<remote::TDocFormzStub> NewDocFormz(int32_t usernum, int32_t contact_id,
                                                     int32_t* result = nullptr);
  // Runs `sql` on the client's session `purpose` ("Kernel", "DocFormz1") without committing:
  // 0, -1 with the error in `error`, -2 when the client has no such session.
  int32_t Exec(const std::string& purpose, const std::string& sql, std::string* error = nullptr);
  // Whether `condition` holds on the client's session of `purpose`.
  bool Holds(const std::string& purpose, const std::string& condition);
  // The client's protocol lines as mark + "|" + text.
  std::vector<std::string> Protocol() const;
  // The registrations in DOCUMENTS that passed so far.
  static int Registrations();

  std::unique_ptr<remote::TDocFormzStub> docformz_;
};

// A packed table of texts, each row of `width` cells.
Variant Texts(const std::vector<std::vector<std::string>>& rows, std::size_t width = 3);

}  // namespace talvex::docformz::testing
