#pragma once
// TResources: the resources object (measurement units and rules, resource trees, zones,
// processes, roles), one per client; RegisterUser binds it to the client's "Kernel" session.
//
// Every operation answers -202 before registration and runs on the client's session, shared
// with the client's other objects: a commit or rollback here decides their pending work too.
// Most are one statement each, a row of resources_operations.cc run by OperationRunner
// (resources_operation.h); a failure answers the operation's status and writes one protocol
// entry numbered -1. Outputs an operation does not reach keep the values they came with.
// Threads: one call at a time (the broker's rule for the object).
#include <memory>

#include "server/directory/resources_operation.h"
#include "server/provider/generic_provider.h"
#include "server/registration/registered_object.h"
#include "server/remote/resources_interface.h"

namespace talvex::core {
class TDocumentsPackage;
class TPkgHierarchy;
class TResourcesPkg;
}
namespace talvex::resource_lookups {
struct Answer;
}

namespace talvex::directory {

class TResources final : public registration::RegisteredObject<remote::IResources> {
 public:
  TResources();
  ~TResources() override;

  // Measurement units (resources_units.cc). GetMUList: rows [mu_id, mu_name, pattern, the
  // pattern's text], RCode their number. AddMU: an empty unit, RCode its id. DeleteMU,
  // UpdateMU (a packed row: mu_name, pattern, mu_id, parent, mu_descr): RCode the unit's id.
  // GetSortedMUList: the tree down to Level. All but the lists commit.
  int32_t GetMUList(Variant& list) override;
  int32_t AddMU() override;
  int32_t DeleteMU(int32_t mu_id) override;
  int32_t UpdateMU(const Variant& OleParam) override;
  int32_t GetSortedMUList(Variant& list, int32_t Level) override;
  // Conversion rules, -1 on any failure. GetMURules, GetBackMURules: the rules from and (turned
  // round, rates rounded) into a unit. GetAvailableMUList: the units of parent's subtree that a
  // new rule of mu_id may join. AddMURule leaves the rule pending; UpdateMURule adds or
  // changes one and commits; DeleteMURule refuses a rule into the unit's own child.
  int32_t GetMURules(int32_t mu_id, Variant& list) override;
  int32_t GetBackMURules(int32_t mu_id, Variant& list) override;
  int32_t GetAvailableMUList(int32_t mu_id, int32_t parent, Variant& list) override;
  int32_t AddMURule(int32_t mu_id_from, int32_t mu_id_to, float rate_from,
                    float rate_to) override;
  int32_t UpdateMURule(int32_t mu_id_from, int32_t old_mu_id_to, int32_t mu_id_to,
                       double rate_from, double rate_to) override;
  int32_t DeleteMURule(int32_t mu_id_from, int32_t mu_id_to) override;

  // Resources (resources_tree.cc). GetResourceList, GetResourceCheckList: the tree, RCode its
  // rows. AddResource (pending): RCode the id, descr the system name the database gave.
  // UpdateResource (a row: rs_parent, name, enterprise_group, descr, rs_id; commits),
  // DeleteResource (pending): RCode the id. GetCheckResources: the rows [rs_id] of a group.
  // GetResourceIDByDescr: 0, or -1 and resource_id -1 when none, -1102 after a failure.
  // ChangeResName: RESOURCES_PKG.CHANGE_NAME_PARAMS, committed when it answers no message,
  // rolled back else (-1).
  int32_t GetResourceList(const std::string& start_parent, Variant& list) override;
  int32_t GetResourceCheckList(Variant& list, int32_t ent_grp, int32_t pg_id) override;
  int32_t AddResource(int32_t parent, int32_t enterprise_group, std::string& descr,
                      std::string& emsg) override;
  int32_t UpdateResource(const Variant& OleParam, std::string& emsg) override;
  int32_t DeleteResource(int32_t rs_id, std::string& emsg) override;
  int32_t GetCheckResources(int32_t gp_id, Variant& list) override;
  int32_t GetResourceIDByDescr(const std::string& descr, int32_t& resource_id) override;
  int32_t ChangeResName(const std::string& rs_name) override;
  // Tree display names (resources_display.cc). GetResTreeDisplayValue: the text of a format
  // 100 to 999 (hundreds unused, tens the name, units the path; others as 010), -201 for a
  // three-character format that is not all digits; a loop of parents ends the path.
  // GetResTreeMaskedDisplayValue: PKG_HIERARCHY's path, -1 on a failure (no entry).
  int32_t GetResTreeDisplayValue(const std::string& rs_namevar, int32_t rs_format,
                                 std::string& rs_display) override;
  int32_t GetResTreeMaskedDisplayValue(const std::string& descr, const std::string& tdescr,
                                       int32_t binary_mask, std::string& display) override;

  // Parameters (resources_parameters.cc). GetEntGroup: rows [class_id, descr]. LoadParameters:
  // the resource's own parameters and its ancestors', RCode the first list's rows.
  // NewResourceParameter (commits): RCode the id, code_name the one the database gave.
  // SaveParameters: below. AddCanValue (RCode the new value's id), DeleteCanValue,
  // UpdateCanValue: the permitted values, pending.
  int32_t GetEntGroup(int32_t eg_id, Variant& list) override;
  int32_t LoadParameters(int32_t rs_id, Variant& list, Variant& listparent) override;
  int32_t NewResourceParameter(int32_t rs_id, int32_t Parameter_Type_id, std::string& code_name,
                               std::string& emsg) override;
  // Applies the rows of `list` in order (element 0 of a row: 1 insert, 2 update, 3 delete, 4 a
  // name row; others skipped) and answers 1; the first failing row ends the call: -20020 or
  // -20021 for a code name another type of parameter has, -1114 else, with emsg. Inserts,
  // updates and name rows commit; deletions stay pending.
  int32_t SaveParameters(const Variant& list, std::string& emsg) override;
  int32_t AddCanValue(int32_t param_id) override;
  int32_t DeleteCanValue(int32_t valueid) override;
  int32_t UpdateCanValue(int32_t value_id, const std::string& value, const std::string& base,
                         const std::string& up, const std::string& down) override;

  // The provider on the object's session. -202 with both outs Empty before registration.
  // Failures write no log line.
  int32_t Provider_Generic(const Variant& inparam, Variant& outparam, const Variant& inparam1,
                           Variant& outparam1) override;

 private:
  // PKG_HIERARCHY, RESOURCES_PKG and DOCUMENTS on the session, the user registered in
  // DOCUMENTS (regime 2).
  void Registering() override;
  // The client's session; null while the object is not registered.
  db::Session* Session();
  // A protocol entry of the client, numbered -1.
  void WriteUserProtocol(const std::string& text);
  // A lookup shared with the kernel: -202 before registration; its failure line goes into the
  // protocol.
  int32_t SharedLookup(const std::function<resource_lookups::Answer(db::Session&)>& lookup);

  std::unique_ptr<core::TPkgHierarchy> hierarchy_;
  std::unique_ptr<core::TResourcesPkg> resources_;
  std::unique_ptr<core::TDocumentsPackage> documents_;
  provider::GenericProvider provider_;
  OperationRunner ops_;
};

}  // namespace talvex::directory
