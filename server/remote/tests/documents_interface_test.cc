/*
 * Checks the documents interface's declared table against totals counted apart from this code,
 * then checks name routing, the wire form of the operations clients depend on, and registration
 * under its IID. Each test reads the same DocumentsInterface() table and judges it through the
 * helpers in interface_tally.h: TallyOf for counts, FirstMisroutedName and FindOperation for
 * routing, WireForm for per-operation text, ExpectRegistered for the registry. The tests share no
 * state and can run in any order.
 */
#include "server/remote/documents_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/orb/app_server.h"
#include "server/remote/stubs.h"
#include "server/remote/tests/interface_tally.h"

namespace talvex::remote {
namespace {

using orb::Direction;
using orb::WireType;

// Totals counted from the interface's published table, independently of this code.
constexpr int kOperations = 55;
// Operations with param_count 0; the cases below show three of them: Get_Light, DisconnectUser and
// UserNotification.
constexpr int kWithoutParameters = 3;
// Set_Light and DisconnectUser, whose wire forms below end in "-> none".
constexpr int kWithoutResult = 2;
// Keyed by direction and type; TallyOf only creates keys it meets, so the maps are equal only when
// the same pairs occur with the same counts. These counts add up to 135 parameters.
const std::map<std::pair<Direction, WireType>, int> kParameters = {
    {{Direction::kIn, WireType::kLong}, 64},       {{Direction::kIn, WireType::kVariant}, 14},
    {{Direction::kIn, WireType::kChar}, 7},        {{Direction::kIn, WireType::kOctet}, 5},
    {{Direction::kIn, WireType::kWideString}, 2},  {{Direction::kIn, WireType::kDate}, 1},
    {{Direction::kInOut, WireType::kDate}, 2},     {{Direction::kInOut, WireType::kVariant}, 1},
    {{Direction::kOut, WireType::kLong}, 17},      {{Direction::kOut, WireType::kVariant}, 18},
    {{Direction::kOut, WireType::kWideString}, 4},
};
// 48 long plus 5 HRESULT results, plus the 2 operations without a result, give the 55 operations.
const std::map<WireType, int> kResults = {{WireType::kLong, 48}, {WireType::kHresult, 5}};

// Throws instead of returning null, so an absent name fails only the test that asked for it, with
// the name in the message.
const orb::Operation& Named(const char* name) {
  const orb::Operation* op = orb::FindOperation(DocumentsInterface(), name);
  if (op == nullptr) throw std::runtime_error(std::string("no operation ") + name);
  return *op;
}

TEST(DocumentsInterface, TableHasTheDeclaredOperationsAndParameters) {
  const orb::InterfaceDecl& documents = DocumentsInterface();
  EXPECT_STREQ(documents.repository_id, "IDL:TalvexServer/IDocuments:1.0");
  EXPECT_STREQ(documents.iid, "9B5A3E43-3665-4628-9F33-53BC87B356B1");
  EXPECT_TRUE(documents.dual);
  // Compared by address, so the base must be the very object AppServerInterface() returns; the
  // tally below counts only this table's own operations, not the base's.
  EXPECT_EQ(documents.base, &orb::AppServerInterface());

  const testing::Tally tally = testing::TallyOf(documents);
  EXPECT_EQ(tally.operations, kOperations);
  EXPECT_EQ(tally.parameters, kParameters);
  EXPECT_EQ(tally.results, kResults);
  EXPECT_EQ(tally.without_parameters, kWithoutParameters);
  EXPECT_EQ(tally.without_result, kWithoutResult);
}

TEST(DocumentsInterface, EveryNameReachesItsOwnOperationInItsPlace) {
  const orb::InterfaceDecl& documents = DocumentsInterface();
  // "" only when each name and its all-capitals form reach that same operation and no two names
  // match once capitalised.
  EXPECT_EQ(testing::FirstMisroutedName(documents), "");
  // ASSERT stops the test here, so the fixed indexes below never read past the end of the table.
  ASSERT_EQ(documents.operations.size(), static_cast<std::size_t>(kOperations));
  // Indexes 49 to 54 are the last six places of the 55.
  const std::pair<std::size_t, const char*> places[] = {
      {0, "RegisterUser"},      {23, "Search"},
      {49, "UpdateDocKind"},    {50, "Get_Light"},
      {51, "Set_Light"},        {52, "DisconnectUser"},
      {53, "UserNotification"}, {54, "DocFUpdateDocument"}};
  for (const auto& [index, name] : places) {
    EXPECT_STREQ(documents.operations[index].name, name) << index;
  }
  // The property travels only through its accessors; other interfaces' names are unknown here.
  for (const char* foreign : {"Light", "GetVocList", "Commit", "UnregisterUser", "CreateReport"}) {
    // A foreign name or the property's bare name "Light" must find nothing.
    EXPECT_EQ(orb::FindOperation(documents, foreign), nullptr) << foreign;
  }
  // Lower-case and all-capitals spellings are expected to reach the accessors, so the look-up must
  // ignore case.
  EXPECT_EQ(orb::FindOperation(documents, "get_light"), &documents.operations[50]);
  EXPECT_EQ(orb::FindOperation(documents, "SET_LIGHT"), &documents.operations[51]);
}

// The declarations whose order or types a client depends on: outs before ins, in,out values,
// char against octet, DATE as a date (not a float or a plain double), the Light accessors.
TEST(DocumentsInterface, DeclarationsThatClientsDependOn) {
  // Text as WireForm builds it: "direction type" per parameter, joined by ", ", then "-> result";
  // with no parameters it starts with "->", as in "-> i32" for Get_Light.
  const std::pair<const char*, const char*> cases[] = {
      {"GetHistory", "out var, in i32 -> hresult"},
      {"GetQueryList", "out var, in i32 -> i32"},
      {"GetInbound", "inout date, out var -> i32"},
      {"GetSent", "inout date, out var -> i32"},
      {"Search", "in var, in var, in var, inout var, out var -> hresult"},
      {"InsertFile", "in i32, in var, out i32, in i32 -> i32"},
      {"GetFiltredUserlist", "in chr, in date, out var -> i32"},
      {"UpdateSettled", "in i32, in chr -> i32"},
      {"GetPermModifiers",
       "in chr, in i32, in chr, in i32, out i32, out i32, out i32 -> i32"},
      {"DocSendNew", "in i32, in i32, in var, in u8, out i32, out i32 -> i32"},
      {"DocSend", "in i32, in var, in u8, in u8, out i32 -> i32"},
      {"DocCopy", "in i32, in i32, in u8, out i32 -> i32"},
      {"DocForward", "in i32, in var, in u8 -> i32"},
      {"GetUserFolder", "out i32, out i32, out i32 -> i32"},
      {"UpdateDocKind", "in i32, in i32 -> hresult"},
      {"Get_Light", "-> i32"},
      {"Set_Light", "in i32 -> none"},
      {"DisconnectUser", "-> none"},
      {"UserNotification", "-> i32"},
  };
  for (const auto& [name, wire] : cases) {
    EXPECT_EQ(testing::WireForm(Named(name)), wire) << name;
  }
}

TEST(DocumentsInterface, RegisteredUnderItsIid) {
  // ExpectRegistered runs RegisterInterfaces() again, then checks the repository id, the
  // skeleton's table and object check, and that the stub created for the IID is a TDocumentsStub.
  testing::ExpectRegistered<IDocuments, TDocumentsStub>(
      kDocumentsIid, "IDL:TalvexServer/IDocuments:1.0", DocumentsInterface());
}

}  // namespace
}  // namespace talvex::remote
