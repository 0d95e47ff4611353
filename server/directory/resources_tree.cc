// The resource tree: lists, changes and the resource names of document properties.
#include <exception>

#include "platform/db/session.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/tables/row_array.h"
#include "server/directory/directory_steps.h"
#include "server/directory/resources.h"
#include "server/directory/resources_operations.h"
#include "server/resource_lookups/resource_lookups.h"

namespace talvex::directory {
namespace {

constexpr int32_t kNameChangeFailed = -1;

}  // namespace

int32_t TResources::GetResourceList(const std::string& start_parent, Variant& list) {
  return SharedLookup([&](db::Session& session) {
    return resource_lookups::GetResourceList(&session, start_parent, list);
  });
}

int32_t TResources::GetResourceCheckList(Variant& list, int32_t ent_grp, int32_t pg_id) {
  return ops_.Run(ops::kGetResourceCheckList, {{"ENT_GRP", ent_grp}, {"PG_ID", pg_id}},
                  {&list});
}

// The enterprise group is the client's to set afterwards (UpdateResource).
int32_t TResources::AddResource(int32_t parent, int32_t /*enterprise_group*/, std::string& descr,
                                std::string& emsg) {
  return ops_.Run(ops::kAddResource, {{"RS_PARENT", parent}}, {nullptr, &descr, &emsg});
}

// A row of five values: rs_parent, name, enterprise_group, descr, rs_id.
int32_t TResources::UpdateResource(const Variant& OleParam, std::string& emsg) {
  return ops_.RunReading(
      ops::kUpdateResource,
      [&OleParam] {
        auto value = [&OleParam](int32_t index) {
          return core::BindValue(core::RowElement(OleParam, index));
        };
        return Binds{{"RS_PARENT", value(0)}, {"NAME", value(1)}, {"ENTERPRISE_GROUP", value(2)},
                     {"DESCR", value(3)},     {"RS_ID", value(4)}};
      },
      {nullptr, nullptr, &emsg});
}

int32_t TResources::DeleteResource(int32_t rs_id, std::string& emsg) {
  return ops_.Run(ops::kDeleteResource, {{"RS_ID", rs_id}}, {nullptr, nullptr, &emsg});
}

int32_t TResources::GetCheckResources(int32_t gp_id, Variant& list) {
  return ops_.Run(ops::kGetCheckResources, {{"PG_ID", gp_id}}, {&list});
}

int32_t TResources::GetResourceIDByDescr(const std::string& descr, int32_t& resource_id) {
  return SharedLookup([&](db::Session& session) {
    return resource_lookups::GetResourceIDByDescr(&session, descr, resource_id);
  });
}

// RESOURCES_PKG.CHANGE_NAME_PARAMS: committed when it answers no message, rolled back with the
// message in the protocol otherwise, and after a failure.
int32_t TResources::ChangeResName(const std::string& rs_name) {
  return ops_.Guarded(kNameChangeFailed, nullptr, nullptr, [&](db::Session& session) {
    try {
      std::string errm;
      resources_->ChangeNameParams(rs_name, errm);
      if (errm.empty()) {
        session.Commit();
        return 0;
      }
      WriteUserProtocol("Ошибка при обновлении наименования: " + errm);
      RollBack(session);
      return kNameChangeFailed;
    } catch (const std::exception&) {
      RollBack(session);
      throw;
    }
  });
}

}  // namespace talvex::directory
