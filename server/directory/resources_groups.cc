// The resource groups of processes: lists, new groups, the resources they hold and their
// parameters.
#include "server/directory/resources.h"
#include "server/directory/resources_list_save.h"
#include "server/directory/resources_operations.h"

namespace talvex::directory {
namespace {

// The group's resources deleted, then one inserted per row (cell 0: rs_id), each committed:
// a failure leaves the group half replaced.
const ReplaceDef kSaveRealGroupRes{"qDelRealRes", "qInsertRealRes", "PG_ID", "RS_ID", true, 8887,
    -8887, "Ошибка сохранения фактических ресурсов группы ресурсов : "};

}  // namespace

int32_t TResources::GetResList(Variant& data, int32_t proc_id, int32_t ent_grp) {
  return ops_.Run(ops::kGetResList, {{"PROC_ID", proc_id}, {"ENT_GRP", ent_grp}}, {&data});
}

int32_t TResources::InsertResourse(int32_t process_id, const std::string& descr,
                                   int32_t& pg_id) {
  return ops_.Run(ops::kInsertResourse,
                  {{"PROCESS_ID", process_id}, {"DESCR", descr}, {"PG_ID", db::Value()}},
                  {.integer = &pg_id});
}

int32_t TResources::SaveRealGroupRes(int32_t pg_id, const Variant& data) {
  return ReplaceLinks(ops_, kSaveRealGroupRes, pg_id, data);
}

int32_t TResources::LoadResParams(int32_t pg_id, Variant& data) {
  return ops_.Run(ops::kLoadResParams, {{"PG_ID", pg_id}}, {&data});
}

}  // namespace talvex::directory
