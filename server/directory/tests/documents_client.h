#pragma once
// The documents object's suites: DirectoryTest's clients (directory_client.h) with a documents
// object made through its factory and registered as a client registers it.
#include <cstdint>
#include <memory>
#include <string>

#include "server/directory/tests/directory_client.h"
#include "server/fulltext/text_packer.h"
#include "server/remote/stubs.h"

namespace talvex::directory::testing {

class DocumentsTest : public DirectoryTest {
 protected:
  // DirectoryTest's administrator, with docs_ registered for it.
  void SetUp() override;

  // A new documents object, not registered; one registered for the client.
  static std::unique_ptr<remote::TDocumentsStub> NewDocuments();
  static std::unique_ptr<remote::TDocumentsStub> Documents(const Client& client,
                                                           int32_t contact_id);

  // Runs `sql` on the client's session `purpose` ("Kernel", "DocFormz3") without committing:
  // whether it ran without an error.
  bool Runs(const Client& client, const std::string& purpose, const std::string& sql);
  // What server/fulltext makes of a text on the server's glossary (in the test process's own
  // session, which it commits).
  static fulltext::PackedText Packed(const std::string& text);

  std::unique_ptr<remote::TDocumentsStub> docs_;
};

}  // namespace talvex::directory::testing
