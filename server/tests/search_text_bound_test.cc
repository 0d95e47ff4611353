// talvex-server against search texts of 30 MB: the documents object's Search refuses one at
// once as a query too large (-9993, the parameters unchanged), the document forms object's XML
// search one that travels as a wide string (-201), while the server's peak memory grows by
// less than three times the request; an ordinary search is answered after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "platform/text/utf.h"
#include "server/core/tables/any_array.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using core::akDateTime;
using core::akInteger;
using core::akString;
using core::TAnyArray;
using remote::IDocuments;

constexpr int32_t kAdminContact = 1002;
constexpr std::size_t kTextBytes = std::size_t{30} << 20;

// Words of small letters from a fixed generator: a text that compresses to about 60%, so that
// the request is as large as a client's real text would make it.
std::string LongText(std::size_t bytes) {
  std::mt19937 letters(78);
  std::string text(bytes, ' ');
  for (char& c : text) {
    const unsigned v = letters() % 27;
    if (v < 26) c = static_cast<char>('a' + v);
  }
  return text;
}

// The search parameters: the inbox of the user, all dates, the text in descriptions and contents.
Variant Params(const std::string& text) {
  TAnyArray table = TAnyArray::CreateTyped({akInteger, akInteger, akInteger, akDateTime, akDateTime, akString,
                                            akInteger, akInteger, akInteger, akInteger, akInteger, akInteger,
                                            akInteger, akInteger},
                                           core::NullAware::kOn);
  table.AddRow({1, 0, 0, 1.0, 100000.0, text, kAdminContact, 0, 0, 0, 1, 1, 0, 0});
  return table.SaveToVariant(true);
}

Variant Users() {
  TAnyArray table = TAnyArray::CreateTyped({akInteger}, core::NullAware::kOn);
  table.AddRow({kAdminContact});
  return table.SaveToVariant(true);
}

class SearchTextBoundTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    StartServer();
  }

  // A new object of `instance`, registered as the admin's through a login on a new kernel.
  template <class Stub, class Interface>
  std::unique_ptr<Stub> AdminObject(const std::string& instance, const char* iid) {
    kernel_ = NewKernel();
    const kernel::testing::Registration login =
        kernel::testing::LogIn(*kernel_, "admin", kernel::testing::kAdminPassword);
    EXPECT_EQ(login.result, 0);
    std::unique_ptr<Stub> object(dynamic_cast<Stub*>(NewObject(instance, iid).release()));
    int32_t result = -5;
    object->template Call<&Interface::RegisterUser>(login.usernum, kAdminContact, 0, result);
    EXPECT_EQ(result, 0);
    return object;
  }

  std::unique_ptr<remote::TKernelStub> kernel_;
};

TEST_F(SearchTextBoundTest, AThirtyMegabyteTextIsRefusedAtOnceWithinThreeTimesTheRequest) {
  const auto docs = AdminObject<remote::TDocumentsStub, IDocuments>("Documents", remote::kDocumentsIid);
  const Variant params = Params(LongText(kTextBytes));
  const int64_t request = static_cast<int64_t>(params.Bytes().size());
  ASSERT_GT(request, int64_t{15} << 20);

  const int64_t resident = ResidentBytes();
  ResetPeak();
  Variant sent = params, found;
  int32_t result = -5;
  docs->Call<&IDocuments::Search>(Variant(), Variant(), Users(), sent, found, result);
  EXPECT_EQ(result, -9993);
  EXPECT_TRUE(found.IsEmpty());
  EXPECT_TRUE(std::ranges::equal(sent.Bytes(), params.Bytes()));  // the parameters unchanged
  EXPECT_LT(PeakResidentBytes() - resident, 3 * request);

  // An ordinary text is searched after it.
  Variant ordinary = Params("отчет и план");
  docs->Call<&IDocuments::Search>(Variant(), Variant(), Users(), ordinary, found, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Running());
}

// The request travels as UTF-16, two bytes a character of these texts: read as UTF-8 as it
// comes, it costs about its own size, not its units and a wide copy besides.
TEST_F(SearchTextBoundTest, AThirtyMegabyteXmlSearchIsRefusedAtOnceWithinThreeTimesTheRequest) {
  const auto forms = AdminObject<remote::TDocFormzStub, remote::IDocFormz>("DocFormz", remote::kDocFormzIid);
  int32_t result = -5;
  for (const std::string& character : {std::string("x"), std::string("ж")}) {
    SCOPED_TRACE(character);
    std::string text = "<q a=\"";
    while (text.size() < kTextBytes) text += character;
    text += "\"/>";
    const int64_t request = 2 * static_cast<int64_t>(text::Utf8Length(text));
    const int64_t resident = ResidentBytes();
    ResetPeak();
    Variant list;
    forms->Call<&remote::IDocFormz::DocFSearchXML>(text, list, result);
    EXPECT_EQ(result, -201);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_LT(PeakResidentBytes() - resident, 3 * request);
  }
  Variant list;
  forms->Call<&remote::IDocFormz::DocFSearchXML>("<q><formal dockind_id=\"5\"/></q>", list, result);
  EXPECT_EQ(result, -202);  // searched: no document of the kind
}

}  // namespace
}  // namespace talvex::testing
