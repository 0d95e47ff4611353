#include "server/directory/resources_operations.h"

#include "server/core/tables/any_array.h"

namespace talvex::directory::ops {
namespace {

using core::akFloat;
using core::akInteger;
using core::akString;
constexpr ListShape kNone = ListShape::kNone;
constexpr ListShape kTable = ListShape::kPackedTable;
constexpr ListShape kRows = ListShape::kRowArray;
constexpr StatusRule kZero = StatusRule::kZero;
constexpr StatusRule kCount = StatusRule::kRowCount;
constexpr StatusRule kVar = StatusRule::kVariable;
constexpr bool kCommit = true;
constexpr bool kPending = false;
constexpr const char* kErrorOnly = nullptr;  // the protocol entry is the error's text alone

}  // namespace

// Each row: statement, list shape and kinds, status rule (its variable), the variable of the
// text out-parameter, commit; then the failure status and the protocol message.
const OperationDef kGetMUList{"QGetMUList", kRows, {}, kCount, nullptr, nullptr, kPending, -1101,
    "1101. SQL Не могу получить список единиц измерения : "};
const OperationDef kAddMU{"QInsertMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1102,
    "1102. SQL Не могу добавить единицу измерения : "};
const OperationDef kDeleteMU{"QDeleteMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1103,
    "1103. SQL Не могу удалить единицу измерения : "};
const OperationDef kUpdateMU{"QUpdateMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1104,
    "1104. SQL Не могу изменить единицу измерения : "};
const OperationDef kGetMURules{"qGetMURules", kTable, {akInteger, akString, akFloat, akFloat},
    kZero, nullptr, nullptr, kPending, -1, kErrorOnly};
// The rules turned round: their rates travel as integers, rounded half away from zero.
const OperationDef kGetBackMURules{"qGetBackMURules", kTable,
    {akInteger, akString, akInteger, akInteger}, kZero, nullptr, nullptr, kPending, -1, kErrorOnly};
const OperationDef kGetAvailableMUList{"qGetAvailableMUList", kTable,
    {akInteger, akString, akInteger, akInteger, akString}, kZero, nullptr, nullptr, kPending, -1,
    kErrorOnly};
const OperationDef kAddMURule{"QInsertMURule", kNone, {}, kZero, nullptr, nullptr, kPending, -1,
    kErrorOnly};
const OperationDef kUpdateMURule{"qUpdateMURule", kNone, {}, kZero, nullptr, nullptr, kCommit, -1,
    kErrorOnly};
const OperationDef kDeleteMURule{"qDeleteMURule", kNone, {}, kZero, nullptr, nullptr, kCommit, -1,
    kErrorOnly};
const OperationDef kGetResourceCheckList{"QGetResourceCheckList", kTable,
    {akInteger, akInteger, akString, akInteger}, kCount, nullptr, nullptr, kPending, -1105,
    "1105. SQL Не могу получить список ресурсов : "};
const OperationDef kAddResource{"QInsertResource", kNone, {}, kVar, "RS_ID", "DESCR", kPending,
    -1106, "1106. SQL Не могу добавить ресурс : "};
const OperationDef kUpdateResource{"QUpdateResource", kNone, {}, kVar, "RS_ID", nullptr, kCommit,
    -1112, "1112. SQL Не могу изменить параметр ресурса : "};
const OperationDef kDeleteResource{"QDeleteResource", kNone, {}, kVar, "RS_ID", nullptr, kPending,
    -1107, "1107. SQL Не могу удалить ресурс : "};
const OperationDef kGetCheckResources{"QGetGPResources", kRows, {}, kCount, nullptr, nullptr,
    kPending, -201, "1124. SQL Не могу получить список ресурсов для операции : "};
const OperationDef kGetEntGroup{"QGetEntGroups", kRows, {}, kCount, nullptr, nullptr, kPending,
    -1113, "1113. SQL Не могу получить группы параметров : "};
const OperationDef kNewResourceParameter{"QInsertNewParameter", kNone, {}, kVar, "PARAM_ID",
    "CODE_NAME", kCommit, -201, "1125. SQL Не могу добавить новый параметр ресурса : "};
const OperationDef kAddCanValue{"QAddCanValue", kNone, {}, kVar, "VALUE_ID", nullptr, kPending,
    -201, "1126. SQL Не могу добавить возможное значение для параметра : "};
const OperationDef kDeleteCanValue{"QDeleteCanValue", kNone, {}, kZero, nullptr, nullptr, kPending,
    -201, "1127. SQL Не могу удалить возможное значение для параметра : "};
const OperationDef kUpdateCanValue{"QUpdateCanValue", kNone, {}, kZero, nullptr, nullptr, kPending,
    -201, "1128. SQL Не могу изменить возможное значение для параметра : "};

}  // namespace talvex::directory::ops
