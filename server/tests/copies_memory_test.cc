// talvex-server's memory as a process under calls that decode or copy what they carry: the
// documents object's Search whose folder list is a packed table of a few kilobytes that
// inflates to a text of 60 MiB, and GetFileContent of a 60 MB file, many of four users at once.
// What each call inflates and copies is charged to its user's share (ContactMemoryPercent) and
// the total (ResultMemoryBytes) before it is made: past them a call answers its failure with
// ORA-04030 in its user's protocol, the others their results, and the server's memory stays
// within the budget and a margin; a user's table or file past the share alone is refused at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/session.h"
#include "platform/testing/owner_session.h"
#include "server/core/tables/any_array.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using core::akDateTime;
using core::akInteger;
using core::akString;
using core::TAnyArray;
using remote::IDocuments;
using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kBudget = 256 * kMiB;  // ResultMemoryBytes
// What the server may hold past its budget: its own working memory, the allocator's slack.
constexpr int64_t kMargin = 256 * kMiB;
constexpr int32_t kFile = 48100;
constexpr int64_t kFileBytes = 60000000;
constexpr size_t kFolderText = size_t{60} << 20;  // inflated from about 60 KB
constexpr int kUsers = 4, kSearchesEach = 10, kFetchesEach = 4;
constexpr int32_t kSearchRefused = -9995, kFetchRefused = -201;
const std::string kRefusal = "ORA-04030: ";

// Search parameters: the user's inbox and the archive, all dates, a word in descriptions.
Variant SearchParams(int32_t contact) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akInteger, akInteger, akDateTime, akDateTime, akString,
                                            akInteger, akInteger, akInteger, akInteger, akInteger, akInteger,
                                            akInteger, akInteger},
                                           core::NullAware::kOn);
  table.AddRow({1, 0, 0, 1.0, 100000.0, std::string("отчет"), contact, 1, 0, 0, 1, 0, 0, 0});
  return table.SaveToVariant(true);
}

Variant IdList(int32_t id, size_t text_bytes = 0) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akString}, core::NullAware::kOn);
  table.AddRow({id, std::string(text_bytes, 'x')});
  return table.SaveToVariant(true);
}

// One user's logins: a kernel for each fetch, and documents objects for the searches, joined
// to the first login.
struct User {
  int32_t contact = 0;
  std::vector<std::unique_ptr<remote::TKernelStub>> kernels;
  std::vector<int32_t> usernums;
  std::vector<std::unique_ptr<remote::TDocumentsStub>> documents;
};

struct Answer {
  int32_t status = 1;
  size_t bytes = 0;  // the content fetched, or the search's rows table
  bool protocol_refusal = false;
};

class CopiesMemoryTest : public ServerClientTest {
 protected:
  ConnectionPerCall connection_per_call_;

  void Start(int share_percent) {
    WriteClientSettings(DwordSetting("ResultMemoryBytes", kBudget) + DwordSetting("ContactMemoryPercent", share_percent));
    Run("insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_content) values (" +
        std::to_string(kFile) + ", 0, 'big.bin', 'big', convert_to(repeat('x', " + std::to_string(kFileBytes) +
        "), 'UTF8'))");
    StartServer();
  }

  User NewUser(int32_t contact, int kernels, int documents) {
    AddContact(contact, "user" + std::to_string(contact));
    User user;
    user.contact = contact;
    for (int i = 0; i < std::max(kernels, 1); ++i) {
      kernel::testing::Registration registration;
      user.kernels.push_back(LogIn("user" + std::to_string(contact), "secret", &registration));
      EXPECT_EQ(registration.result, 0);
      user.usernums.push_back(registration.usernum);
    }
    for (int i = 0; i < documents; ++i) {
      std::unique_ptr<orb::Stub> object = NewObject("Documents", remote::kDocumentsIid);
      user.documents.emplace_back(dynamic_cast<remote::TDocumentsStub*>(object.release()));
      int32_t result = -5;
      user.documents.back()->Call<&IDocuments::RegisterUser>(user.usernums[0], contact, 0, result);
      EXPECT_EQ(result, 0);
    }
    return user;
  }

  // Whether the protocol of the registration `usernum` holds a line with `text`.
  bool ProtocolHas(int32_t usernum, const std::string& text) {
    db::Session db;
    LogOnAsOwner(db, database_.conninfo());
    for (const std::string& line : kernel::testing::LogLines(kernel::testing::ProtocolFile(db, usernum))) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  static Answer Search(remote::TDocumentsStub& documents, int32_t contact, const Variant& folders) {
    Answer a;
    Variant params = SearchParams(contact), found;
    documents.Call<&IDocuments::Search>(Variant(), folders, IdList(contact), params, found, a.status);
    if (!found.IsEmpty()) a.bytes = found.Bytes().size();
    return a;
  }

  static Answer Fetch(remote::TKernelStub& kernel) {
    Answer a;
    Variant content;
    kernel.Call<&IKernel::GetFileContent>(kFile, -1, content, a.status);
    if (content.IsByteArray()) a.bytes = content.Bytes().size();
    return a;
  }
};

TEST_F(CopiesMemoryTest, InflatingSearchesAndFileFetchesOfFourUsersStayWithinTheBudget) {
  Start(50);  // a user's share: 128 MiB, a search's table or a fetched file and a half
  std::vector<User> users;
  for (int u = 0; u < kUsers; ++u) users.push_back(NewUser(3931 + u, kFetchesEach, kSearchesEach));
  const Variant folders = IdList(1, kFolderText);
  ASSERT_LT(folders.Bytes().size(), size_t{1} << 20);
  const int64_t idle = ResidentBytes();
  ResetPeak();

  struct Call {
    const User* user;
    bool search;
    std::future<Answer> answer;
  };
  std::vector<Call> calls;
  std::promise<void> go;
  const std::shared_future<void> started = go.get_future().share();
  for (User& user : users) {
    for (auto& documents : user.documents) {
      calls.push_back({&user, true, std::async(std::launch::async, [&, started, d = documents.get()] {
                         started.wait();
                         return Search(*d, user.contact, folders);
                       })});
    }
    for (auto& kernel : user.kernels) {
      calls.push_back({&user, false, std::async(std::launch::async, [started, k = kernel.get()] {
                         started.wait();
                         return Fetch(*k);
                       })});
    }
  }
  go.set_value();

  int refused = 0, answered = 0;
  for (Call& call : calls) {
    const Answer a = call.answer.get();
    if (a.status == (call.search ? kSearchRefused : kFetchRefused)) {
      ++refused;
      continue;
    }
    ++answered;
    if (call.search) {
      EXPECT_GE(a.status, 0);
      EXPECT_GT(a.bytes, 0u);  // the table of what was found
    } else {
      EXPECT_EQ(a.status, 0);
      EXPECT_EQ(a.bytes, static_cast<size_t>(kFileBytes));
    }
  }
  EXPECT_EQ(refused + answered, kUsers * (kSearchesEach + kFetchesEach));
  // Fifty-six calls of 60 to 124 MiB each against a budget of 256 MiB: most wait for none.
  EXPECT_GT(refused, 0);
  // The refusals say why in their users' protocols.
  int protocols = 0;
  for (const User& user : users) {
    for (const int32_t usernum : user.usernums) protocols += ProtocolHas(usernum, kRefusal) ? 1 : 0;
  }
  EXPECT_GT(protocols, 0);
  const int64_t peak = PeakResidentBytes() - idle;
  RecordProperty("refused", refused);
  RecordProperty("peak_mib", static_cast<int>(peak / kMiB));
  EXPECT_LT(peak, kBudget + kMargin);
  EXPECT_TRUE(Running());

  // Alone, each fits its user's share: the results come.
  const Answer search = Search(*users[0].documents[0], users[0].contact, folders);
  EXPECT_GE(search.status, 0);
  const Answer fetch = Fetch(*users[1].kernels[0]);
  EXPECT_EQ(fetch.status, 0);
  EXPECT_EQ(fetch.bytes, static_cast<size_t>(kFileBytes));
}

// With a share of 64 MiB the same table (60 MiB inflated, as much again as a cell) and the same
// file (57 MiB and a piece on its way) are refused on their own, before they are made whole:
// the server's memory grows by less than the share, and smaller ones are answered after them.
TEST_F(CopiesMemoryTest, ATableOrAFileLargerThanTheUsersShareIsRefusedAtOnce) {
  Start(25);
  User user = NewUser(3941, 1, 1);
  const int64_t idle = ResidentBytes();
  ResetPeak();

  const Answer search = Search(*user.documents[0], user.contact, IdList(1, kFolderText));
  EXPECT_EQ(search.status, kSearchRefused);
  EXPECT_EQ(search.bytes, 0u);
  EXPECT_TRUE(ProtocolHas(user.usernums[0], "ORA-04030: the memory one user's calls may hold at once"));
  const Answer fetch = Fetch(*user.kernels[0]);
  EXPECT_EQ(fetch.status, kFetchRefused);
  EXPECT_EQ(fetch.bytes, 0u);
  EXPECT_TRUE(ProtocolHas(user.usernums[0], "Error during GetFileContent : ORA-04030: the memory one user's calls"));
  const int64_t peak = PeakResidentBytes() - idle;
  RecordProperty("peak_mib", static_cast<int>(peak / kMiB));
  EXPECT_LT(peak, kBudget / 4 + kMargin);

  const Answer small = Search(*user.documents[0], user.contact, IdList(1, size_t{12} << 20));
  EXPECT_GE(small.status, 0);
  EXPECT_TRUE(Running());
}

}  // namespace
}  // namespace talvex::testing
