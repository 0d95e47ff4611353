// The three-list saves of processes, process parameters, resource-group parameters and
// resource groups: each a table of the shape in resources_list_save.h.
#include "server/directory/resources.h"
#include "server/directory/resources_list_save.h"

namespace talvex::directory {
namespace {

constexpr CellKind kInt = CellKind::kInteger;
constexpr CellKind kText = CellKind::kText;

// The database's refusals: a delete refused ends the call, a group another session holds is
// answered for its row.
constexpr RowRefusal kDeleteRefused{20001, -20001, true};
constexpr RowRefusal kGroupBusy{54, -541, false};

// Parameter types of the code-name check.
constexpr int32_t kProcessParameter = 2;
constexpr int32_t kGroupParameter = 3;

// Lists of SaveProcesses: inserted, deleted, modified.
const ListSaveDef kSaveProcesses{
    {{1, "QDeleteProcess", {{"PROCESS_ID", kInt}}, {},
      "Ошибка при сохранении технологической операции. Ошибка удаления : ", {kDeleteRefused}},
     {0, "QInsertProcess",
      {{"ZONE_ID", kInt}, {"EXECUTION_ORDER", kInt}, {"PROCESS_DESCR", kText},
       {"PROCESS_NOTES", kText}, {"INTYPE", kInt}, {"OUTTYPE", kInt}},
      {}, "Ошибка при сохранении технологической операции. Ошибка вставки : "},
     {2, "QUpdateProcess",
      {{"PROCESS_ID", kInt}, {"PROCESS_DESCR", kText}, {"PROCESS_NOTES", kText},
       {"INTYPE", kInt}, {"OUTTYPE", kInt}},
      {}, "Ошибка при сохранении технологической операции. Ошибка модифицирования : "}},
    -8881, false, -8881, "Сбой в процедуре сохранения технологических операций : "};

// A parameter's row of SaveProcParams and SaveResParams after its owner's cell.
const std::vector<SavedColumn> kInsertedParameter = {
    {"NAME", kText}, {"DESCR", kText}, {"MU_ID", kInt}, {"SHOW_ORDER", kInt},
    {"CODE_NAME", kText}};
const std::vector<SavedColumn> kModifiedParameter = {
    {"PARAM_ID", kInt}, {"NAME", kText}, {"DESCR", kText}, {"MU_ID", kInt}, {"CODE_NAME", kText}};

std::vector<SavedColumn> OwnedBy(const char* owner) {
  std::vector<SavedColumn> columns = {{owner, kInt}};
  columns.insert(columns.end(), kInsertedParameter.begin(), kInsertedParameter.end());
  return columns;
}

// Lists of SaveProcParams: inserted, modified, deleted. ("тенологической" is the system's own
// spelling.)
const ListSaveDef kSaveProcParams{
    {{0, "QInsertParameterPP", OwnedBy("PROCESS_ID"), {},
      "Ошибка при сохранении параметров тенологической операции. Ошибка вставки : "},
     {2, "qDeleteProcParams", {{"PARAM_ID", kInt}}, {},
      "Ошибка при сохранении параметров тенологической операции. Ошибка удаления : "},
     {1, "qUpdateProcParams", kModifiedParameter, {{"PARAM_TYPE", kProcessParameter}},
      "Ошибка при сохранении параметров тенологической операции. Ошибка модифицирования : "}},
    -8885, true, -8885,
    "Сбой в процедуре сохранения параметров технологической операции : "};

// Lists of SaveResParams: inserted, modified, deleted.
const ListSaveDef kSaveResParams{
    {{0, "qInsertResParams", OwnedBy("PG_ID"), {},
      "Ошибка сохранения параметров ресурсов. Ошибка вставки : "},
     {2, "qDeleteResParams", {{"PARAM_ID", kInt}}, {},
      "Ошибка сохранения параметров ресурсов. Ошибка удаления : "},
     {1, "qUpdateProcParams", kModifiedParameter, {{"PARAM_TYPE", kGroupParameter}},
      "Ошибка сохранения параметров ресурсов. Ошибка модифицирования : "}},
    -88811, true, -88811, "Сбой в процедуре сохранения параметров ресурсов. : "};

// Lists of SaveResources: deleted, modified. A rename's entry ends with the error's number.
const ListSaveDef kSaveResources{
    {{0, "QDeleteGPR", {{"PG_ID", kInt}}, {},
      "Ошибка сохранения модификаций групп ресурсов. Ошибка удаления : ", {kDeleteRefused}},
     {1, "QChangeGPR", {{"PG_ID", kInt}, {"DESCR", kText}}, {},
      "Ошибка сохранения модификаций групп ресурсов. Ошибка модифицирования : ", {kGroupBusy},
      true}},
    -8888, false, -8888, "Сбой в процедуре сохранения модификаций групп ресурсов. : "};

}  // namespace

int32_t TResources::SaveProcesses(const Variant& inserted, const Variant& deleted,
                                  const Variant& modified) {
  return SaveLists(ops_, kSaveProcesses, {&inserted, &deleted, &modified});
}

int32_t TResources::SaveProcParams(const Variant& inserted, const Variant& modified,
                                   const Variant& deleted) {
  return SaveLists(ops_, kSaveProcParams, {&inserted, &modified, &deleted});
}

int32_t TResources::SaveResParams(const Variant& inserted, const Variant& modified,
                                  const Variant& deleted) {
  return SaveLists(ops_, kSaveResParams, {&inserted, &modified, &deleted});
}

int32_t TResources::SaveResources(const Variant& deleted, const Variant& modified) {
  return SaveLists(ops_, kSaveResources, {&deleted, &modified});
}

}  // namespace talvex::directory
