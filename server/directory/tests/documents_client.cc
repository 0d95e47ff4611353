#include "server/directory/tests/documents_client.h"

#include "server/directory/doc_glossary.h"

namespace talvex::directory::testing {

using kernel::testing::KernelServer;

void DocumentsTest::SetUp() {
  DirectoryTest::SetUp();
  docs_ = Documents(admin_, kAdminContact);
}

std::unique_ptr<remote::TDocumentsStub> DocumentsTest::NewDocuments() {
  std::unique_ptr<orb::Stub> stub =
      KernelServer::Get().NewObject("Documents", remote::kDocumentsIid);
  return std::unique_ptr<remote::TDocumentsStub>(
      dynamic_cast<remote::TDocumentsStub*>(stub.release()));
}

std::unique_ptr<remote::TDocumentsStub> DocumentsTest::Documents(const Client& client,
                                                                 int32_t contact_id) {
  std::unique_ptr<remote::TDocumentsStub> documents = NewDocuments();
  int32_t result = 1;
  documents->Call<&remote::IDocuments::RegisterUser>(client.usernum, contact_id, 0, result);
  EXPECT_EQ(result, 0);
  return documents;
}

bool DocumentsTest::Runs(const Client& client, const std::string& purpose,
                         const std::string& sql) {
  std::string error;
  int32_t result = -5;
  server_.Control().Call<&kernel::testing::IKernelControl::Exec>(client.usernum, purpose, sql,
                                                                 error, result);
  return result == 0;
}

fulltext::PackedText DocumentsTest::Packed(const std::string& text) {
  db::Session& db = KernelServer::Get().Db();
  // The test process's session outlives the glossary: not the glossary's to end.
  DocGlossary glossary(std::shared_ptr<db::Session>(&db, [](db::Session*) {}));
  fulltext::TextPacker packer(glossary, [](const std::string& line) { ADD_FAILURE() << line; });
  return packer.GetPackedText(text);
}

}  // namespace talvex::directory::testing
