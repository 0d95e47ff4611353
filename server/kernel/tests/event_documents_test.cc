// Renaming and deleting a report folder document through its event, as a registered client
// does it over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/folder_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using namespace testing;  // the fixture's ids

class EventDocumentsTest : public FolderTest {
 protected:
  // A document as committed: "name|description|kind", "" when there is none.
  static std::string Document(int32_t id) {
    return Run("select doc_name || '|' || doc_descr || '|' || doc_kind from documents_tree"
               " where document_id = " + std::to_string(id));
  }
  // The events that follow `event`: kind|document|doc kind|folder|user|settled|history.
  static std::string Following(int32_t event) {
    return Run("select coalesce(string_agg(doceventkind_id || '|' || document_id || '|' ||"
               " dockind_id || '|' || docfolder_id || '|' || event_user || '|' || settled ||"
               " '|' || history, ','), '') from doc_events where previous_event = " +
               std::to_string(event));
  }
  static std::string EventCount() { return Run("select count(*) from doc_events"); }
  static Variant Info(std::vector<Variant> elements) {
    return Variant::VariantArray(std::move(elements));
  }
};

TEST_F(EventDocumentsTest, RenameUpdatesTheDocumentAndAddsARenamedHistoryEvent) {
  int32_t res = -5;
  kernel_->Call<&IKernel::DocRename>(kRenamedEvent, Info({"new", "Новое имя", 4}), res);
  ASSERT_EQ(res, 0);
  // Both committed: the test's own session sees them. The old event stays current.
  EXPECT_EQ(Document(kRenamed), "new|Новое имя|4");
  EXPECT_EQ(Following(kRenamedEvent), "3859|23344|7|23205|1002|0|1");
  EXPECT_EQ(Run("select history from doc_events where docevent_id = " +
                std::to_string(kRenamedEvent)),
            "0");
}

TEST_F(EventDocumentsTest, FailedRenameAnswersTheFailingStepAndAddsNoEvent) {
  // A renaming the update refuses answers the update's own status and line; an unknown event
  // never reaches the update.
  struct Case {
    int32_t event;
    Variant info;
    const char* line;
  } cases[] = {
      {kDoomedEvent, Info({"a", "b"}), "Error during UpdateFile : "},
      {kDoomedEvent, Variant("a"), "Error during UpdateFile : "},
      {999999, Info({"a", "b", 1}), "Error during DocRename : "},
  };
  const std::string events = EventCount();
  for (const Case& c : cases) {
    int32_t res = -5;
    kernel_->Call<&IKernel::DocRename>(c.event, c.info, res);
    EXPECT_EQ(res, -201) << c.line;
    EXPECT_TRUE(ProtocolHas(c.line)) << c.line;
  }
  EXPECT_EQ(EventCount(), events);
  EXPECT_EQ(Following(kDoomedEvent), "");
}

TEST_F(EventDocumentsTest, DeleteRemovesTheDocumentWithoutAnEvent) {
  const std::string events = EventCount();
  int32_t res = -5;
  kernel_->Call<&IKernel::DocDelete>(kDoomedEvent, res);
  ASSERT_EQ(res, 0);
  EXPECT_EQ(Document(kDoomed), "");  // committed
  EXPECT_EQ(EventCount(), events);

  kernel_->Call<&IKernel::DocDelete>(999999, res);
  EXPECT_EQ(res, -201);
  EXPECT_TRUE(ProtocolHas("Error during DocDelete : "));
}

}  // namespace
}  // namespace talvex::kernel
