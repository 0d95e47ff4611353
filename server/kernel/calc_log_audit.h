#pragma once
// The kernel's audit rows for a calculation call stack's log: one "Выполнение функции" row per
// entry, with the document its FUNCTION_DESCR "name(document,...)" names (the one before when
// it names none, -1 before the first) and the entry's texts as the object.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/forms/calc_stack_log.h"

namespace talvex::kernel {

struct CalcLogAudit {
  int32_t document_id;
  std::string object_name;
};

// One row per entry that is not NULL, in order.
std::vector<CalcLogAudit> CalcLogAudits(
    const std::vector<std::optional<forms::CalcLogEntry>>& entries);

}  // namespace talvex::kernel
