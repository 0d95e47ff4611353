/*
 * Defines the operation table that the resources object runs through OperationRunner, one
 * OperationDef per client call. Each row names the statement, how its rows are listed, how its
 * status is derived, which variables feed the text and integer out-parameters, and whether it
 * commits. It also gives the failure status and the protocol message. Rows that set only the
 * leading fields are written positionally, in OperationDef's field order. Rows that need a success
 * code, an integer output, refusals, the empty-list rule or the server log use designated
 * initializers.
 */
#include "server/directory/resources_operations.h"

#include "server/core/tables/any_array.h"

namespace talvex::directory::ops {
namespace {

using core::akFloat;
using core::akInteger;
using core::akString;
// Short names for the list shapes and status rules, so each positional row reads in the column
// order given above kGetMUList.
constexpr ListShape kNone = ListShape::kNone;
constexpr ListShape kTable = ListShape::kPackedTable;
constexpr ListShape kRows = ListShape::kRowArray;
constexpr StatusRule kZero = StatusRule::kZero;
constexpr StatusRule kCount = StatusRule::kRowCount;
constexpr StatusRule kVar = StatusRule::kVariable;
constexpr StatusRule kFixed = StatusRule::kFixed;
// The commit column. kCommit commits the session after the statement and its out-variable reads
// went through; kPending leaves the work uncommitted on the session.
constexpr bool kCommit = true;
constexpr bool kPending = false;
constexpr const char* kErrorOnly = nullptr;  // the protocol entry is the error's text alone

// The database's refusals: a row another session holds (NOWAIT), a delete refused.
constexpr int kResourceBusy = 54;
// Matched against the OracleError's code in Guarded; the rows below that list them answer the
// negated number.
constexpr int kDeleteRefused = 20001;

// A parameter list of a process or of a resource group.
const std::vector<uint8_t> kProcessParameterKinds = {akInteger, akInteger, akString, akString,
                                                     akString,  akInteger, akInteger, akString,
                                                     akInteger, akString};

}  // namespace

// Each row: statement, list shape and kinds, status rule (its variable), the variable of the
// text out-parameter, commit; then the failure status and the protocol message; then, where a
// row has them, its success code, the variable of the integer out-parameter, its refusals,
// -202 for an empty list and the server log line of a failure.
const OperationDef kGetMUList{"QGetMUList", kRows, {}, kCount, nullptr, nullptr, kPending, -1101,
    "1101. SQL Не могу получить список единиц измерения : "};
// The status is whatever MU_ID holds after the statement, read before the commit. It is the same
// rule for the insert, the delete and the update of a unit.
const OperationDef kAddMU{"QInsertMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1102,
    "1102. SQL Не могу добавить единицу измерения : "};
const OperationDef kDeleteMU{"QDeleteMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1103,
    "1103. SQL Не могу удалить единицу измерения : "};
const OperationDef kUpdateMU{"QUpdateMU", kNone, {}, kVar, "MU_ID", nullptr, kCommit, -1104,
    "1104. SQL Не могу изменить единицу измерения : "};
// The rules come back as a packed table of an integer, a text and two float rates. kZero keeps the
// status 0 however many rows are listed, and kErrorOnly makes the protocol entry the bare error
// text.
const OperationDef kGetMURules{"qGetMURules", kTable, {akInteger, akString, akFloat, akFloat},
    kZero, nullptr, nullptr, kPending, -1, kErrorOnly};
// The rules turned round: their rates travel as integers, rounded half away from zero.
const OperationDef kGetBackMURules{"qGetBackMURules", kTable,
    {akInteger, akString, akInteger, akInteger}, kZero, nullptr, nullptr, kPending, -1, kErrorOnly};
const OperationDef kGetAvailableMUList{"qGetAvailableMUList", kTable,
    {akInteger, akString, akInteger, akInteger, akString}, kZero, nullptr, nullptr, kPending, -1,
    kErrorOnly};
// Unlike the update and the delete of a rule, the insert does not commit and stays pending on the
// session.
const OperationDef kAddMURule{"QInsertMURule", kNone, {}, kZero, nullptr, nullptr, kPending, -1,
    kErrorOnly};
const OperationDef kUpdateMURule{"qUpdateMURule", kNone, {}, kZero, nullptr, nullptr, kCommit, -1,
    kErrorOnly};
const OperationDef kDeleteMURule{"qDeleteMURule", kNone, {}, kZero, nullptr, nullptr, kCommit, -1,
    kErrorOnly};
// kCount makes the status the number of rows listed, so an empty check list answers 0, not
// kNotFound.
const OperationDef kGetResourceCheckList{"QGetResourceCheckList", kTable,
    {akInteger, akInteger, akString, akInteger}, kCount, nullptr, nullptr, kPending, -1105,
    "1105. SQL Не могу получить список ресурсов : "};
// The new resource's RS_ID becomes the status and DESCR fills the text out-parameter, both read
// after the statement; the insert stays pending.
const OperationDef kAddResource{"QInsertResource", kNone, {}, kVar, "RS_ID", "DESCR", kPending,
    -1106, "1106. SQL Не могу добавить ресурс : "};
// Updating a resource commits at once, while adding and deleting one stay pending.
const OperationDef kUpdateResource{"QUpdateResource", kNone, {}, kVar, "RS_ID", nullptr, kCommit,
    -1112, "1112. SQL Не могу изменить параметр ресурса : "};
const OperationDef kDeleteResource{"QDeleteResource", kNone, {}, kVar, "RS_ID", nullptr, kPending,
    -1107, "1107. SQL Не могу удалить ресурс : "};
// Several rows share -201 as their failure status, so only the protocol message tells which of
// them failed.
const OperationDef kGetCheckResources{"QGetGPResources", kRows, {}, kCount, nullptr, nullptr,
    kPending, -201, "1124. SQL Не могу получить список ресурсов для операции : "};
const OperationDef kGetEntGroup{"QGetEntGroups", kRows, {}, kCount, nullptr, nullptr, kPending,
    -1113, "1113. SQL Не могу получить группы параметров : "};
// PARAM_ID becomes the status and CODE_NAME the text out-parameter. The row commits at once,
// unlike the possible-value rows after it.
const OperationDef kNewResourceParameter{"QInsertNewParameter", kNone, {}, kVar, "PARAM_ID",
    "CODE_NAME", kCommit, -201, "1125. SQL Не могу добавить новый параметр ресурса : "};
// VALUE_ID becomes the status. This row and the next two leave their work pending.
const OperationDef kAddCanValue{"QAddCanValue", kNone, {}, kVar, "VALUE_ID", nullptr, kPending,
    -201, "1126. SQL Не могу добавить возможное значение для параметра : "};
const OperationDef kDeleteCanValue{"QDeleteCanValue", kNone, {}, kZero, nullptr, nullptr, kPending,
    -201, "1127. SQL Не могу удалить возможное значение для параметра : "};
const OperationDef kUpdateCanValue{"QUpdateCanValue", kNone, {}, kZero, nullptr, nullptr, kPending,
    -201, "1128. SQL Не могу изменить возможное значение для параметра : "};

// empty_not_found turns a zone list of no rows into kNotFound, although kCount alone would give 0.
const OperationDef kGetZones{.statement = "QGetZones", .list = kTable,
    .kinds = {akInteger, akString, akString}, .status = kCount, .commit = kPending,
    .failure = -1116, .message = "1116. SQL Ошибка при получении списка зон : ",
    .empty_not_found = true};
// kZero keeps the status 0, so the new zone's id reaches the caller only through the integer
// out-parameter, read from ZONE_ID.
const OperationDef kInsertZone{.statement = "QInsertZone", .list = kNone, .status = kZero,
    .commit = kCommit, .failure = -88812, .message = "Ошибка добавления зоны. : ",
    .integer_variable = "ZONE_ID"};
// A zone row held by another session answers -54 with no protocol entry, instead of -88814.
const OperationDef kUpdateZone{.statement = "QUpdateZone", .list = kNone, .status = kZero,
    .commit = kCommit, .failure = -88814, .message = "Ошибка обновления зоны. : ",
    .refusals = {{kResourceBusy, -54}}};
// The two refusals are checked in order. Any other error answers -88813 and, with server_log, also
// writes its entry to the server log marked '?'.
const OperationDef kDeleteZone{.statement = "QDeleteZone", .list = kNone, .status = kZero,
    .commit = kCommit, .failure = -88813, .message = "Ошибка удаления зоны. : ",
    .refusals = {{kDeleteRefused, -20001}, {kResourceBusy, -54}}, .server_log = true};

// Seven columns per process; kCount makes an empty zone answer 0.
const OperationDef kGetProcesses{"QGetProcesses", kTable,
    {akInteger, akInteger, akString, akString, akInteger, akInteger, akString}, kCount, nullptr,
    nullptr, kPending, -201, "Ошибка получения списка процессов зоны : "};
// Swapping two processes commits at once and fails with the shared -201.
const OperationDef kSwapProcesses{"QSwapProcesses", kNone, {}, kZero, nullptr, nullptr, kCommit,
    -201, "1118. SQL Ошибка при изменении порядка следования двух процессов : "};
const OperationDef kUpdateProcessOrder{"qUpdateProcessOrder", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -8884, "Ошибка обновления порядка следования процессов : "};
// Uses the same ten column kinds as a resource group's parameters in kLoadResParams.
const OperationDef kLoadParametersPP{"QGetParametersPP", kTable, kProcessParameterKinds, kCount,
    nullptr, nullptr, kPending, -1119, "1119. SQL Не могу получить список параметров процесса : "};
const OperationDef kSwapProcParams{"qSwapProcParams", kNone, {}, kZero, nullptr, nullptr, kCommit,
    -8882, "Ошибка при изменении порядка отображения параметров процесса : "};
const OperationDef kUpdateProcParamsOrder{"qUpdateProcParamOrder", kNone, {}, kZero, nullptr,
    nullptr, kCommit, -8883, "Ошибка обновления порядка отображения параметров процесса : "};

// kFixed answers 8886 on success however many groups are listed; a failure answers -8886.
const OperationDef kGetResList{.statement = "qGetResList", .list = kTable,
    .kinds = {akInteger, akString, akString}, .status = kFixed, .commit = kPending,
    .failure = -8886, .message = "Ошибка при получении групп ресурсов процесса. : ",
    .success = 8886};
// Answers 8888 on success and commits. The new group's id comes back from PG_ID into the integer
// out-parameter.
const OperationDef kInsertResourse{.statement = "QAddGPR", .list = kNone, .status = kFixed,
    .commit = kCommit, .failure = -8888,
    .message = "Ошибка сохранения модификаций групп ресурсов. Ошибка вставки : ",
    .success = 8888, .integer_variable = "PG_ID"};
const OperationDef kLoadResParams{"qGetResParams", kTable, kProcessParameterKinds, kCount, nullptr,
    nullptr, kPending, -88810, "Ошибка выборки параметров ресурса : "};

// Both role lists answer 88815 on success and share -88815 on failure, so only the message tells
// them apart.
const OperationDef kGetParamRoles{.statement = "qGetParamRoles", .list = kTable,
    .kinds = {akInteger, akInteger}, .status = kFixed, .commit = kPending, .failure = -88815,
    .message = "Ошибка загрузки ролей параметра. : ", .success = 88815};
const OperationDef kGetProcessRoles{.statement = "qGetProcessRoles", .list = kTable,
    .kinds = {akInteger}, .status = kFixed, .commit = kPending, .failure = -88815,
    .message = "Ошибка загрузки ролей процесса. : ", .success = 88815};
// Each role insert, update and delete commits at once and has its own failure status, from -88816
// to -88822.
const OperationDef kInsertProcessRole{"qInsertProcessRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88816, "Ошибка добавления новой роли для процесса. : "};
const OperationDef kInsertParamRole{"qInsertParamRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88817, "Ошибка добавления новой роли для параметра. : "};
const OperationDef kUpdateProcessRole{"qUpdateProcessRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88818, "Ошибка изменения роли для процесса : "};
const OperationDef kUpdateParamRole{"qUpdateParamRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88819, "Ошибка изменения роли для параметра : "};
const OperationDef kUpdateParamCanEditRole{"qUpdateCanEditRole", kNone, {}, kZero, nullptr,
    nullptr, kCommit, -88820, "Ошибка возможности редактирования параметра для роли : "};
const OperationDef kDeleteProcessRole{"qDeleteProcessRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88821, "Ошибка удаления роли для процесса : "};
const OperationDef kDeleteParamRole{"qDeleteParamRole", kNone, {}, kZero, nullptr, nullptr,
    kCommit, -88822, "Ошибка удаления роли для параметра : "};

// Answers 1129 on success, with the class id returned through CLASS_ID. The insert stays pending,
// as does the delete after it.
const OperationDef kInsertParamKind{.statement = "qInsertParameterKind", .list = kNone,
    .status = kFixed, .commit = kPending, .failure = -1129,
    .message = "Ошибка вставки групп ресурсов (parameter_kind) : ", .success = 1129,
    .integer_variable = "CLASS_ID"};
const OperationDef kDeleteParmKind{"qDeleteParameterKind", kNone, {}, kZero, nullptr, nullptr,
    kPending, -1130, "Ошибка удаления групп ресурсов (parameter_kind) : "};
// Commits at once and answers 1131 on success.
const OperationDef kClearBlankParams{.statement = "qClearBlankParams", .list = kNone,
    .status = kFixed, .commit = kCommit, .failure = -1131,
    .message = "1131. SQL Ошибка очистки пустых параметров : ", .success = 1131};

// The trace comes back as a packed table of three columns and answers 8823 on success.
const OperationDef kGetTraceProcesses{.statement = "qGetTraceProcesses", .list = kTable,
    .kinds = {akInteger, akString, akInteger}, .status = kFixed, .commit = kPending,
    .failure = -8823, .message = "Ошибка получения маршрута процесса : ", .success = 8823};

}  // namespace talvex::directory::ops
