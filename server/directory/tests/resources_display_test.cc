// The display names of resource tree rows through the resources object, over IIOP, and the
// answer of every operation before registration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/directory/tests/resources_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IResources;

// Group 1 below the top 400: 401 > 402 > 403 (blank name, blanks around its system name) and
// 401 > 404 (a quote in its system name); 410 and 411 each other's parent.
class ResourceDisplayTest : public ResourcesTest {
 protected:
  // The rows are inserted once per suite and committed, and nothing here removes them, so every
  // test reads the same tree. Rows 410 and 411 name each other as parent in one statement, which
  // makes the loop that the display cases walk.
  static void SetUpTestSuite() {
    Prepare({
        "insert into resources (rs_id, rs_parent, name, enterprise_group, descr) values"
        " (400, 0, 'Верх', 1, 'TOP'), (401, 400, 'Цех', 1, 'WS'), (402, 401, 'Участок', 1, 'AREA'),"
        " (403, 402, '  ', 1, ' NONAME '), (404, 401, 'Кавычка', 1, 'O''X'),"
        " (410, 411, 'Петля А', 1, 'LOOPA'), (411, 410, 'Петля Б', 1, 'LOOPB')",
    });
  }
};

// For a three-digit format, the tens digit adds the name and the units digit adds the parent path.
// With 101 the units digit is 1 and the tens digit is 0, so the path "Цех/" and the system name
// alone give "Цех/AREA". An unknown or top system name still yields the separators: " ()" when the
// name digit is set, "" when only the path digit is.
TEST_F(ResourceDisplayTest, FormatDigitsChooseTheNameAndThePath) {
  struct Case {
    const char* rs_namevar;
    int32_t rs_format;
    const char* display;
  };
  for (const Case& c : {
           Case{"AREA", 10, "Участок (AREA)"},  // not three digits: the name
           Case{"AREA", 5, "Участок (AREA)"},
           Case{"AREA", 1000, "Участок (AREA)"},
           Case{"AREA", 110, "Участок (AREA)"},
           // The path is the highest ancestor the statement finds (the top 400 has parent 0).
           Case{"AREA", 111, "Цех/Участок (AREA)"},
           Case{"AREA", 101, "Цех/AREA"},
           Case{"AREA", 100, "AREA"},
           Case{"AREA", 911, "Цех/Участок (AREA)"},  // the hundreds change nothing
           Case{" NONAME ", 110, "[без названия] (NONAME)"},
           Case{"O'X", 110, "Кавычка (O'X)"},  // bound: the quote is text
           Case{"x' or r.descr = 'AREA", 110, " ()"},
           Case{"NOPE", 110, " ()"},
           Case{"NOPE", 101, ""},
           Case{"TOP", 110, " ()"},  // a tree's top is no row of the display
           // A loop of parents ends the path where a resource comes again.
           Case{"LOOPA", 111, "Петля Б/Петля А (LOOPA)"},
       }) {
    // display starts as "x" and err as -5, so a call that writes neither fails both checks.
    std::string display = "x";
    int32_t err = -5;
    resources_->Call<&IResources::GetResTreeDisplayValue>(c.rs_namevar, c.rs_format, display,
                                                          err);
    EXPECT_EQ(err, 0) << c.rs_namevar << " " << c.rs_format;
    EXPECT_EQ(display, c.display) << c.rs_namevar << " " << c.rs_format;
  }
}

// -12 is three characters, so it is taken as a digit format. The '-' fails the integer conversion,
// the call answers -201 with an empty display, and the protocol records the SQL error text.
TEST_F(ResourceDisplayTest, AThreeCharacterFormatThatIsNotDigitsFails) {
  std::string display;
  int32_t err = -5;
  resources_->Call<&IResources::GetResTreeDisplayValue>("AREA", -12, display, err);
  EXPECT_EQ(err, -201);
  EXPECT_EQ(display, "");
  EXPECT_TRUE(ProtocolHas("1132. SQL Ошибка при формировании наименования реквизита"
                          " \"Дерево ресурсов\" : '-' is not a valid integer value"));
}

// An empty tdescr gives the whole path, here with "Корень" above the top 400. tdescr "WS" starts
// the path at that resource. The loop 410/411 ends once a resource comes again.
TEST_F(ResourceDisplayTest, MaskedDisplayIsThePackagesPathAndEndsOnALoop) {
  struct Case {
    const char* descr;
    const char* tdescr;
    const char* display;
  };
  for (const Case& c : {Case{"AREA", "", "Корень/Верх/Цех/Участок"},
                        Case{"AREA", "WS", "Цех/Участок"}, Case{"LOOPA", "", "Петля Б/Петля А"}}) {
    std::string display;
    int32_t res = -5;
    resources_->Call<&IResources::GetResTreeMaskedDisplayValue>(c.descr, c.tdescr, 1, display,
                                                                res);
    EXPECT_EQ(res, 0) << c.descr;
    EXPECT_EQ(display, c.display) << c.descr;
  }
}

// Every operation of this object but the provider and the registration's own: -202, outputs
// as the client sent them (the stub sends them empty).
TEST_F(ResourceDisplayTest, EveryOperationAnswersNotRegisteredBeforeRegistration) {
  // This is a fresh object rather than the registered resources_, so every call below reaches an
  // object that has not been registered.
  std::unique_ptr<remote::TResourcesStub> fresh = NewResources();
  const remote::TResourcesStub& r = *fresh;
  Variant list, list2;
  std::string text, emsg;
  int32_t id = 0, status = 0;
  // A one-cell row array, only so that UpdateResource gets an argument of its shape.
  const Variant row = Variant::VariantArray({Variant(1)});
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetMUList", [&] { r.Call<&IResources::GetMUList>(list, status); }},
      {"AddMU", [&] { r.Call<&IResources::AddMU>(status); }},
      {"DeleteMU", [&] { r.Call<&IResources::DeleteMU>(1, status); }},
      {"UpdateMU", [&] { r.Call<&IResources::UpdateMU>(Variant(), status); }},
      {"GetSortedMUList", [&] { r.Call<&IResources::GetSortedMUList>(list, 3, status); }},
      {"GetMURules", [&] { r.Call<&IResources::GetMURules>(1, list, status); }},
      {"GetBackMURules", [&] { r.Call<&IResources::GetBackMURules>(1, list, status); }},
      {"GetAvailableMUList", [&] { r.Call<&IResources::GetAvailableMUList>(1, 1, list, status); }},
      {"AddMURule", [&] { r.Call<&IResources::AddMURule>(1, 2, 1.0f, 1.0f, status); }},
      {"UpdateMURule", [&] { r.Call<&IResources::UpdateMURule>(1, 2, 3, 1.0, 1.0, status); }},
      {"DeleteMURule", [&] { r.Call<&IResources::DeleteMURule>(1, 2, status); }},
      {"GetResourceList", [&] { r.Call<&IResources::GetResourceList>("", list, status); }},
      {"GetResourceCheckList",
       [&] { r.Call<&IResources::GetResourceCheckList>(list, 1, 1, status); }},
      {"AddResource", [&] { r.Call<&IResources::AddResource>(0, 1, text, emsg, status); }},
      {"UpdateResource", [&] { r.Call<&IResources::UpdateResource>(row, emsg, status); }},
      {"DeleteResource", [&] { r.Call<&IResources::DeleteResource>(1, emsg, status); }},
      {"GetCheckResources", [&] { r.Call<&IResources::GetCheckResources>(1, list, status); }},
      {"GetResourceIDByDescr", [&] { r.Call<&IResources::GetResourceIDByDescr>("A", id, status); }},
      {"ChangeResName", [&] { r.Call<&IResources::ChangeResName>("A", status); }},
      {"GetEntGroup", [&] { r.Call<&IResources::GetEntGroup>(1, list, status); }},
      {"LoadParameters", [&] { r.Call<&IResources::LoadParameters>(1, list, list2, status); }},
      {"NewResourceParameter",
       [&] { r.Call<&IResources::NewResourceParameter>(1, 1, text, emsg, status); }},
      {"SaveParameters",
       [&] { r.Call<&IResources::SaveParameters>(Variant::VariantArray({}), emsg, status); }},
      {"AddCanValue", [&] { r.Call<&IResources::AddCanValue>(1, status); }},
      {"DeleteCanValue", [&] { r.Call<&IResources::DeleteCanValue>(1, status); }},
      {"UpdateCanValue",
       [&] { r.Call<&IResources::UpdateCanValue>(1, "a", "b", "c", "d", status); }},
      {"GetResTreeDisplayValue",
       [&] { r.Call<&IResources::GetResTreeDisplayValue>("AREA", 111, text, status); }},
      {"GetResTreeMaskedDisplayValue",
       [&] { r.Call<&IResources::GetResTreeMaskedDisplayValue>("AREA", "", 1, text, status); }},
  };
  // Pins the list to the 28 operations the comment above covers, so adding or dropping an entry
  // shows up here.
  EXPECT_EQ(calls.size(), 28u);
  for (const auto& [name, call] : calls) {
    // status is set to 5 before each call, so a -202 cannot be left over from the previous call.
    status = 5;
    call();
    EXPECT_EQ(status, -202) << name;
    // The outputs are shared by all the calls, so the first call that fills one is named, and
    // every later call fails too.
    EXPECT_TRUE(list.IsEmpty() && list2.IsEmpty()) << name;
    EXPECT_EQ(text + emsg, "") << name;
    EXPECT_EQ(id, 0) << name;
  }
}

}  // namespace
}  // namespace talvex::directory::testing
