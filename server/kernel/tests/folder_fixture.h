#pragma once
// The rows the report folder suites work on, loaded once per test program, and the helpers
// they share. The administrator (contact 1002, role 847) owns the top folder kTopFolder:
//
//   kTopFolder (usercode 1002)      role 847 allows all bits
//     kReports "Отчеты" (kind 1)    contact 1002 allows 3
//       kQuarter "Квартал" (kind 1) queries, reports, documents and files
//     kHidden "Скрытая" (kind 1)    role 847 denies bit 1: the administrator cannot see it
//     kArchive "Архив" (kind 0)     events that tests change
//   kOtherTop (usercode kOtherUser)
//     kOtherReports (kind 1)        nobody gave the administrator anything here
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/variant/variant.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {

inline constexpr int32_t kAdmin = 1002;        // the administrator's contact
inline constexpr int32_t kAdminRole = 847;     // and role
inline constexpr int32_t kOtherUser = 23101;   // a second contact, role kOtherRole
inline constexpr int32_t kOtherRole = 23011;   // a second role
inline constexpr int32_t kSpareRole = 23012;   // a role that only copies fill

inline constexpr int32_t kTopFolder = 23201;
inline constexpr int32_t kReports = 23202;
inline constexpr int32_t kHidden = 23203;
inline constexpr int32_t kQuarter = 23204;
inline constexpr int32_t kArchive = 23205;
inline constexpr int32_t kOtherTop = 23211;
inline constexpr int32_t kOtherReports = 23212;

// Query documents (kind DOCQUERY): one the administrator may use, one he may not, one in no
// folder. Reports (kind REPORTS): group '1' with and without him, and one of group '2'.
inline constexpr int32_t kQueryAllowed = 23301;
inline constexpr int32_t kQueryDenied = 23302;
inline constexpr int32_t kQueryLoose = 23303;
inline constexpr int32_t kReportAllowed = 23311;
inline constexpr int32_t kReportDenied = 23312;
inline constexpr int32_t kReportOtherGroup = 23313;

// Current events in kQuarter: a plain document, a document with two files and a '::' mark,
// a document with only a '::' mark. Beside them a deleted event and an old one.
inline constexpr int32_t kLetterEvent = 23401;
inline constexpr int32_t kContractEvent = 23402;
inline constexpr int32_t kNoteEvent = 23403;
// Events in kArchive that tests change: one to delete, one of a document with a known date.
inline constexpr int32_t kDraft = 23341;
inline constexpr int32_t kDraftEvent = 23411;
inline constexpr int32_t kDated = 23342;  // its one event: 2025-05-06 07:08:09
inline constexpr int32_t kUndated = 23343;  // no event
// Events in kArchive of a document that tests rename and of one that they delete.
inline constexpr int32_t kRenamed = 23344;
inline constexpr int32_t kRenamedEvent = 23413;
inline constexpr int32_t kDoomed = 23345;
inline constexpr int32_t kDoomedEvent = 23414;

class FolderTest : public LoggedInTest {
 protected:
  // Loads the rows (once per program).
  static void SetUpTestSuite();

  // A list's rows, each as its cells' texts joined by "|", sorted.
  static std::vector<std::string> Rows(const Variant& list);
  // A compressed two-column (id, allow) list of `rows`; the ids are texts when one of them is.
  static Variant PermissionList(const std::vector<std::pair<Variant, Variant>>& rows);
  // A statement on the client's session `purpose` ("Kernel", "DocFormz1"), not committed: ""
  // or the error.
  std::string Exec(const std::string& purpose, const std::string& sql);
};

}  // namespace talvex::kernel::testing
