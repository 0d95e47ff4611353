#pragma once
// The document forms object's suites of formalized documents and calculations, on the kernel
// suites' rows (server/kernel/tests: document_fixture.h and calc_fixture.h): kinds with
// calculation functions, statuses and permitted transfers, documents with events, and
// kernel_status_faults to make a status change fail.
#include <cstdint>
#include <string>

#include "server/docformz/tests/docformz_fixture.h"
#include "server/kernel/tests/calc_fixture.h"

namespace talvex::docformz::testing {

class FormalizedDocumentsTest : public DocFormzTest {
 protected:
  static void SetUpTestSuite() {
    DocFormzTest::SetUpTestSuite();
    kernel::testing::InstallCalcFixture();
  }
  // Rolls back what a test left open on the main session; the numbered ones go with the client.
  void TearDown() override {
    docformz_->Call<&remote::IDocFormz::Rollback>();
    DocFormzTest::TearDown();
  }

  // A numbered session of the object (made current until the next call with a session number).
  int32_t NumSession() {
    int32_t number = -5;
    docformz_->Call<&remote::IDocFormz::DocFGetNumSession>(number);
    return number;
  }
  // A committed document of a kind, without events.
  static int32_t NewDocument(int32_t dockind_id) {
    return std::stoi(Run("insert into documents_tree (parent, doc_kind, doc_name, dockind_id)"
                         " values (0, 0, '/\\', " + std::to_string(dockind_id) +
                         ") returning document_id"));
  }
  // The status of a document as the client's session `purpose` sees it (NULL: none).
  static std::string StatusOf(int32_t document_id) {
    return "documents.docf_current_status(" + std::to_string(document_id) + ")";
  }
};

}  // namespace talvex::docformz::testing
