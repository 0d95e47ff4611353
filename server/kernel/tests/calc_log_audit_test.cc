// The kernel's audit rows of a calculation stack's log, on hand-made entries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/kernel/calc_log_audit.h"

namespace talvex::kernel {
namespace {

using Entries = std::vector<std::optional<forms::CalcLogEntry>>;

forms::CalcLogEntry Entry(std::optional<std::string> descr, std::optional<std::string> ora,
                          std::optional<std::string> user, std::optional<int32_t> code) {
  forms::CalcLogEntry entry;
  entry.function_descr = std::move(descr);
  entry.ora_err_mess = std::move(ora);
  entry.user_mess = std::move(user);
  entry.return_code = code;
  return entry;
}

TEST(CalcLogAuditTest, OneRowPerEntryWithTheDocumentItsDescriptionNames) {
  struct Case {
    const char* name;
    Entries entries;
    std::vector<std::pair<int32_t, std::string>> audits;
  };
  const std::vector<Case> cases = {
      {"documents of two descriptions",
       {Entry("f(10,20)", "", "ok", 0), Entry("g(11, 21)", std::nullopt, std::nullopt, 4)},
       {{10, "f(10,20):[empty]:ok:0"}, {11, "g(11, 21):null::4"}}},
      {"no description, no document: -1", {Entry(std::nullopt, "", "", std::nullopt)},
       {{-1, "null:[empty]::null"}}},
      {"an empty log", {}, {}},
      {"the document stays when a description names none; a NULL entry writes nothing",
       {Entry("a( 7 ,1)", "e", "u", -3), std::nullopt, Entry("b(x7,1)", "e", "u", 2),
        Entry("c(1 2,1)", "e", "u", 0), Entry("d(8)", "e", "u", 0)},
       {{7, "a( 7 ,1):e:u:-3"}, {7, "b(x7,1):e:u:2"}, {7, "c(1 2,1):e:u:0"},
        {7, "d(8):e:u:0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, std::string>> audits;
    for (const CalcLogAudit& audit : CalcLogAudits(c.entries)) {
      audits.emplace_back(audit.document_id, audit.object_name);
    }
    EXPECT_EQ(audits, c.audits);
  }
}

}  // namespace
}  // namespace talvex::kernel
