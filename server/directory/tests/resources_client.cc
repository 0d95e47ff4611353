/*
 * Drives the server's resources object as a test client. SetUp logs in through the kernel base
 * class, opens a resources object and registers it as the seed's administrator; the test fails
 * unless registration answers 0. The other helpers run setup SQL and commit or roll back the
 * client's kernel transaction. They also turn returned lists into "|"-joined strings for
 * comparison and make a raw call with one chosen parameter to learn which CORBA exception rejects
 * it.
 */
#include "server/directory/tests/resources_client.h"

#include <algorithm>

#include <array>

#include "platform/db/query.h"
#include "platform/orb/errors.h"
#include "platform/orb/operation.h"
#include "server/remote/resources_interface.h"

namespace talvex::directory::testing {
namespace {

constexpr int32_t kAdminContact = 1002;  // the seed's administrator

}  // namespace

void ResourcesTest::SetUp() {
  LoggedInTest::SetUp();
  resources_ = NewResources();
  // The sentinel is not 0, so a call that never writes result fails the assertion.
  int32_t result = -5;
  resources_->Call<&remote::IResources::RegisterUser>(usernum_, kAdminContact, 0, result);
  ASSERT_EQ(result, 0);
}

std::unique_ptr<remote::TResourcesStub> ResourcesTest::NewResources() {
  std::unique_ptr<orb::Stub> stub = server_.NewObject("Resources", remote::kResourcesIid);
  // The generic stub is released and cast to the resources stub type, so the caller owns it under
  // that type.
  return std::unique_ptr<remote::TResourcesStub>(
      dynamic_cast<remote::TResourcesStub*>(stub.release()));
}

void ResourcesTest::Prepare(std::initializer_list<const char*> statements) {
  // Statements run in list order, so a later statement may rely on rows that an earlier one
  // inserted.
  for (const char* sql : statements) Run(sql);
}

void ResourcesTest::Commit() { kernel_->Call<&remote::IKernel::Commit>(); }
void ResourcesTest::Rollback() { kernel_->Call<&remote::IKernel::Rollback>(); }

std::vector<std::string> ResourcesTest::Rows(const Variant& list) {
  return kernel::testing::TableRows(list);
}

std::vector<std::string> ResourcesTest::ArrayRows(const Variant& list) {
  std::vector<std::string> rows;
  for (const Variant& row : list.Elements()) {
    std::string text;
    for (std::size_t i = 0; i < row.Elements().size(); ++i) {
      const Variant& cell = row.Elements()[i];
      // The separator is written before every cell but the first. For example, the cells 1,
      // unassigned and "A" give "1|~|A".
      text += (i ? "|" : "") + (cell.IsEmpty() ? std::string("~") : VarToStr(cell));
    }
    rows.push_back(text);
  }
  return rows;
}

std::string ResourcesTest::CallFailure(const char* operation, std::size_t param,
                                       const Variant& value) {
  const orb::Operation* op = orb::FindOperation(remote::ResourcesInterface(), operation);
  // An unknown name comes back as text instead of an exception, so the test fails at its
  // comparison with a readable message.
  if (op == nullptr) return std::string("no operation ") + operation;
  std::array<orb::Value, orb::kMaxParams + 1> slots;
  // InitSlots gives every slot the neutral value for the operation, and then only slot `param` is
  // overwritten. The call therefore differs from a neutral call in that one parameter.
  orb::InitSlots(*op, slots.data());
  slots[param] = value;
  std::size_t read = 0;
  try {
    resources_->Invoke(*op, slots.data(), read);
  } catch (const orb::Error& e) {
    // "CORBA call <operation> failed: <exception>"
    const std::string text = e.what();
    // The exception name is the text after the last space: "CORBA call X failed: BAD_PARAM" gives
    // "BAD_PARAM".
    return text.substr(text.rfind(' ') + 1);
  }
  // Returning "" means the server answered, whatever status the operation wrote.
  return "";
}

std::vector<std::string> ResourcesTest::Only(const std::vector<std::string>& rows,
                                             std::initializer_list<int> ids) {
  std::vector<std::string> kept;
  for (const std::string& row : rows) {
    // The first cell is the text before the first "|", or the whole row when there is none. It is
    // compared as decimal text, so "4101|x" matches 4101 but not 41. An id listed twice keeps its
    // rows twice.
    const std::string first = row.substr(0, row.find('|'));
    for (int id : ids) {
      if (first == std::to_string(id)) kept.push_back(row);
    }
  }
  return kept;
}

}  // namespace talvex::directory::testing
