#pragma once
// The technological model as the resources object's tests start from it: every test of these
// suites begins with the same rows (Reset), over IIOP through a client of its own
// (ResourcesTest).
//
// Zone 401 "Литейная": processes 411 "Плавка" (order 1), 412 "Заливка" (2), 413 "Охлаждение"
// (3); the route 411 -> 412, 413 and 412 -> 413. Zone 402 "Механическая": process 414. Zone
// 403 "Склад": process -401, which the database keeps (a delete refused with ORA-20001).
// Process parameters of 411: 4101 "Температура" (TEMP, unit 410, order 2, permitted values
// under head 44100), 4102 "Без единицы" (no unit), 4103 "Время" (TIME, unit 410, order 1,
// in use). Resource 430 (group 5) has the parameter 4301 with the code name RESCODE.
// Resource groups of 411: 421 "Печи" (resources 431, 432 of enterprise group 5; its parameter
// 4201, unit 410) and 422 "Ковши" (resource 433 of group 6); of -401: -421 "Краны", kept by
// the database. Roles of 411: 10, 20; of 4101: 10 (may edit), 30. Parameter kind 441 of
// enterprise group 5: 4401 (unused) and 4402 (in use).
#include <initializer_list>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/directory/tests/resources_client.h"

namespace talvex::directory::testing {

// A compressed packed table of `kinds` with `rows`, as a client sends its lists.
Variant Packed(const std::vector<uint8_t>& kinds,
               const std::vector<std::vector<core::AnyArrayArg>>& rows);
// A packed table of one integer column, one row per id.
Variant Ids(std::initializer_list<int32_t> ids);

class ProcessModelTest : public ResourcesTest {
 protected:
  void SetUp() override;

  // The rows of the list above, anew (the tables of the model emptied first).
  static void Reset();
  // The database's committed rows of `sql` (one text column), joined by ",".
  static std::string Committed(const std::string& sql);
  // The server log's lines written since the test began.
  std::vector<std::string> NewLogLines() const;

 private:
  std::size_t log_start_ = 0;
};

}  // namespace talvex::directory::testing
