#pragma once
// Kinds and documents for the kernel's own formalized document operations: document trees
// linked through reference properties of each tree kind, a mandatory plan and status colours,
// a resource field's view path, documents to copy and to search by their targets' texts, an
// ordinary document with its formalized one. Ids from 48000 keep clear of the other suites.
#include <cstdint>
#include <string>

#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel::testing {

namespace forms {
inline constexpr int32_t kUpTree = 48001;    // one tree reference, tree kind 2 (child -> parent)
inline constexpr int32_t kDownTree = 48002;  // one tree reference, tree kind 1 (parent -> child)
inline constexpr int32_t kTwoTrees = 48003;  // two tree references: the tree kind 1 one links
inline constexpr int32_t kNoTree = 48004;    // no tree reference at all
// Holds the property RS_VIEW; a suite makes it the resource kind ('Doc_Kind' value 'RESOURCE$')
// on its own session, as other suites have a resource kind of their own.
inline constexpr int32_t kResourceKind = 48009;

inline constexpr int32_t kUpLink = 48101;
inline constexpr int32_t kDownLink = 48102;
inline constexpr int32_t kTwoTreesDown = 48103;
inline constexpr int32_t kTwoTreesUp = 48104;
inline constexpr int32_t kTitle = 48105;   // kUpTree, ordinary, mandatory when created
inline constexpr int32_t kAnnex = 48106;   // kUpTree, kind 9: the search's references

inline constexpr int32_t kSource = 48201;  // kUpTree: values, references to the three below
inline constexpr int32_t kReconcile = 48202;  // "Акт сверки"
inline constexpr int32_t kAcceptance = 48203;  // "АКТ приёмки"
inline constexpr int32_t kInvoice = 48204;     // "Счёт"
inline constexpr int32_t kChild = 48205;       // to link under kParent
inline constexpr int32_t kParent = 48206;
inline constexpr int32_t kOrdinary = 48210;  // an ordinary document whose formalized one is kSource
}  // namespace forms

// A logged-in client's suite over the document fixture and this one.
class FormsTest : public DocumentsTest {
 protected:
  static void SetUpTestSuite();

  // Whether `condition` holds on the client's session of `purpose` ("Kernel", "DocFormz1").
  bool Holds(const std::string& purpose, const std::string& condition) {
    return Exec(purpose, "select 1 / (case when " + condition + " then 1 else 0 end)") == 0;
  }
};

}  // namespace talvex::kernel::testing
