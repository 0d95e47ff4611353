#pragma once
// The formalized documents that the navigator, property list, status, value, creation and
// permission suites read: a few kinds with ordinary, reference (9) and back-reference (12)
// properties, permissions of the administrators' role (847) by status, documents with
// values, references and events. Ids from 31000 keep clear of the other suites' rows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {

namespace fixture {
// Statuses of the seed.
inline constexpr int32_t kCreated = 3853, kSaved = 3854, kDeleted = 3855;

// Kinds ('Doc_Kind' entries: value id = kind id, code = kind code).
inline constexpr int32_t kContract = 31001;  // P1 and the reference P2 (A, B, C)
inline constexpr int32_t kAct = 31002;       // A: readable
inline constexpr int32_t kBill = 31003;      // B: readable; its back reference blocks links
inline constexpr int32_t kHidden = 31004;    // name starts with CHR(4); readable
inline constexpr int32_t kFull = 31005;      // C: every bit 254 set
inline constexpr int32_t kMixed = 31006;     // back references, a nameless and a broken ref
inline constexpr int32_t kClosed = 31007;    // D: no permission at all
inline constexpr int32_t kSimple = 31008;    // read and unread properties, dependencies
inline constexpr int32_t kWide = 31009;      // a permission value above 255

// Properties.
inline constexpr int32_t kP1 = 31101;           // kContract, ordinary (kind 1), object "OBJ"
inline constexpr int32_t kP2 = 31102;           // kContract, kind 9: A, B and C listed
inline constexpr int32_t kNameless = 31110;     // kMixed, kind 1, empty name, first
inline constexpr int32_t kBackNumber = 31111;   // kMixed, kind 12, object " 31002 "
inline constexpr int32_t kBackEmpty = 31112;    // kMixed, kind 12, object ""
inline constexpr int32_t kBackText = 31113;     // kMixed, kind 12, object "abc"
inline constexpr int32_t kRefListed = 31114;    // kMixed, kind 9: A, the hidden kind and D
inline constexpr int32_t kRefUnlisted = 31115;  // kMixed, kind 9 without entry, last
inline constexpr int32_t kRead = 31121;         // kSimple, readable, depends on kUnread
inline constexpr int32_t kUnread = 31122;       // kSimple, no read bit; depends on kRead
inline constexpr int32_t kBackToAct = 31123;    // kSimple, kind 12 to A; depends on kRead
inline constexpr int32_t kBillBack = 31131;     // kBill: mandatory single back reference
inline constexpr int32_t kResourceProp = 31141;  // system name RS_NAV, object kContract

// Documents.
inline constexpr int32_t kDoc = 31201;          // a contract, status created
inline constexpr int32_t kActDoc = 31202;       // referenced by kDoc through P2, first
inline constexpr int32_t kNamelessAct = 31203;  // referenced second, empty name
inline constexpr int32_t kDeletedAct = 31204;   // referenced, status deleted
inline constexpr int32_t kClosedDoc = 31205;    // referenced, of the unreadable kind
inline constexpr int32_t kBareDoc = 31206;      // a simple document without any event
inline constexpr int32_t kStatuslessDoc = 31207;  // a contract without any event
inline constexpr int32_t kManyRefs = 31208;     // 70 references through P2 to 40001..40070
}  // namespace fixture

// The table kernel_status_faults(dockind_id, document_id, message) makes a status change of
// that kind or document fail with that message.

// Puts the rows into the test server's database, once per process.
void InstallDocumentFixture();

// A logged-in client's suite over the fixture.
class DocumentsTest : public LoggedInTest {
 protected:
  static void SetUpTestSuite() { InstallDocumentFixture(); }

  // Runs `sql` on the client's session purpose ("Kernel", "DocFormz1"...) without committing:
  // 0, or -1 with the error text in `error`.
  int32_t Exec(const std::string& purpose, const std::string& sql, std::string* error = nullptr);
};

}  // namespace talvex::kernel::testing
