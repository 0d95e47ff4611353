// Document locks over IIOP against the test server: taken without waiting by the session the
// number names, held until that session commits or rolls back or the same number unlocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::KernelServer;
using testing::LogIn;

class LocksTest : public testing::LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    other_ = server_.NewKernel();
    ASSERT_EQ(LogIn(*other_, testing::kAdminLogin, testing::kAdminPassword).result, 0);
  }
  void TearDown() override {
    other_->Call<&IKernel::DisconnectUser>();
    LoggedInTest::TearDown();
  }

  static int32_t Lock(remote::TKernelStub& kernel, int32_t doc_id, int32_t rbn,
                      std::string* status = nullptr) {
    std::string text = "unset";
    int32_t result = -5;
    kernel.Call<&IKernel::LockDocument>(doc_id, 0, text, rbn, result);
    if (status != nullptr) *status = text;
    return result;
  }
  // Whether the other client could take the lock (it lets it go again at once).
  bool OtherGets(int32_t doc_id) {
    const int32_t result = Lock(*other_, doc_id, -1);
    other_->Call<&IKernel::Rollback>();
    return result == 0;
  }

  std::unique_ptr<remote::TKernelStub> other_;
};

TEST_F(LocksTest, SecondRequestsAnswerWithTheHolder) {
  std::string status;
  EXPECT_EQ(Lock(*kernel_, 18700, 4, &status), 0);
  EXPECT_EQ(status, "установлена блокировка");

  EXPECT_EQ(Lock(*kernel_, 18700, 4, &status), 4);  // the same session holds it already
  EXPECT_NE(status.find("Документ 18700 заблокирован пользователем Администратор (admin)"),
            std::string::npos)
      << status;

  // No waiting: the answer names the holder while it still holds the lock (a request that
  // waited for the lock would answer only once the holder let go).
  std::string other_status;
  EXPECT_EQ(Lock(*other_, 18700, 4, &other_status), 1);
  EXPECT_EQ(other_status, status);
}

TEST_F(LocksTest, CommitAndRollbackOfTheHoldingSessionReleaseTheLock) {
  struct Case {
    const char* end;
    void (*run)(remote::TKernelStub&);
  };
  for (const Case& c : {Case{"Commit", [](remote::TKernelStub& k) { k.Call<&IKernel::Commit>(); }},
                        Case{"Rollback",
                             [](remote::TKernelStub& k) { k.Call<&IKernel::Rollback>(); }}}) {
    ASSERT_EQ(Lock(*kernel_, 18701, -1), 0) << c.end;
    EXPECT_FALSE(OtherGets(18701)) << c.end;
    c.run(*kernel_);
    EXPECT_TRUE(OtherGets(18701)) << c.end;
  }

  // A numbered session's own commit.
  int32_t number = 0;
  kernel_->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(Lock(*kernel_, 18702, number), 0);
  kernel_->Call<&IKernel::Commit>();  // "Kernel" is not the holder
  EXPECT_FALSE(OtherGets(18702));
  kernel_->Call<&IKernel::CommitSession>(number);
  EXPECT_TRUE(OtherGets(18702));
}

TEST_F(LocksTest, UnlockReleasesOnlyOnTheSessionThatHolds) {
  ASSERT_EQ(Lock(*kernel_, 18703, 4), 0);
  int32_t result = -5;
  kernel_->Call<&IKernel::UnlockDocument>(18703, 0, 5, result);
  EXPECT_EQ(result, 0);  // not held there: nothing to report
  EXPECT_FALSE(OtherGets(18703));
  kernel_->Call<&IKernel::UnlockDocument>(18703, 0, 4, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(OtherGets(18703));
}

TEST_F(LocksTest, CheckAnswersNothingLockedAndStrangersGetNotFound) {
  ASSERT_EQ(Lock(*kernel_, 18704, -1), 0);
  std::string status = "unset";
  int32_t result = -5;
  other_->Call<&IKernel::LockCheckDocument>(18704, 0, status, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, "");

  auto stranger = server_.NewKernel();
  EXPECT_EQ(Lock(*stranger, 18704, -1), -202);
  stranger->Call<&IKernel::UnlockDocument>(18704, 0, -1, result);
  EXPECT_EQ(result, -202);
  EXPECT_FALSE(OtherGets(18704));
}

}  // namespace
}  // namespace talvex::kernel
