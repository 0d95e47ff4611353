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

  // Zones (resources_zones.cc). GetZones: the zones by name, result their number, -202 with
  // an empty list when there are none. InsertZone: ID the new zone's. UpdateZone, DeleteZone
  // (with the parameters of the zone's processes and of their groups): -54 at once for a zone
  // another session holds, DeleteZone -20001 for a zone the database keeps; a failed deletion
  // goes into the server log too. All commit.
  int32_t GetZones(Variant& list) override;
  int32_t InsertZone(const std::string& zname, const std::string& descr, int32_t& ID) override;
  int32_t UpdateZone(const std::string& zname, const std::string& descr, int32_t ID) override;
  int32_t DeleteZone(int32_t ID) override;
  // Processes of a zone in execution order with their route texts, result their number;
  // SwapProcesses, UpdateProcessOrder change the order and commit.
  int32_t GetProcesses(int32_t zone, Variant& list) override;
  int32_t SwapProcesses(int32_t id1, int32_t id2) override;
  int32_t UpdateProcessOrder(int32_t ID, int32_t order) override;
  // A process's parameters that have a unit, by display order, RCode their number;
  // SwapProcParams, UpdateProcParamsOrder change the order and commit.
  int32_t LoadParametersPP(int32_t process_id, Variant& list) override;
  int32_t SwapProcParams(int32_t id1, int32_t id2) override;
  int32_t UpdateProcParamsOrder(int32_t ID, int32_t order) override;

  // The three-list saves (resources_saves.cc, the shape in resources_list_save.h): each row
  // committed as it went through; 0, or the status of the last failing row. SaveProcesses and
  // SaveResources stop at a deletion the database refuses (-20001); SaveProcParams and
  // SaveResParams answer -20020 for a code name a parameter of another type has;
  // SaveResources -541 for a group another session holds.
  int32_t SaveProcesses(const Variant& inserted, const Variant& deleted,
                        const Variant& modified) override;
  int32_t SaveProcParams(const Variant& inserted, const Variant& modified,
                         const Variant& deleted) override;
  int32_t SaveResParams(const Variant& inserted, const Variant& modified,
                        const Variant& deleted) override;
  int32_t SaveResources(const Variant& deleted, const Variant& modified) override;

  // Resource groups of processes (resources_groups.cc). GetResList: the process's groups that
  // hold a resource of the enterprise group, 8886. InsertResourse: pg_id the new group's, 8888.
  // SaveRealGroupRes: the group's resources replaced, each step committed, 8887. LoadResParams:
  // the group's parameters as LoadParametersPP lists a process's.
  int32_t GetResList(Variant& data, int32_t proc_id, int32_t ent_grp) override;
  int32_t InsertResourse(int32_t process_id, const std::string& descr, int32_t& pg_id) override;
  int32_t SaveRealGroupRes(int32_t pg_id, const Variant& data) override;
  int32_t LoadResParams(int32_t pg_id, Variant& data) override;

  // Roles (resources_roles.cc). GetRoles: a parameter's ('a': role_code, canedit) or a
  // process's ('r': role_code), an empty one-column list for any other case; 88815. The
  // changes commit.
  int32_t GetRoles(int32_t ID, char rolecase, Variant& data) override;
  int32_t InsertProcessRole(int32_t proc_id, int32_t role_code) override;
  int32_t InsertParamRole(int32_t param_id, int32_t role_code, int32_t canedit) override;
  int32_t UpdateProcessRole(int32_t proc_id, int32_t role_code, int32_t new_rolecode) override;
  int32_t UpdateParamRole(int32_t param_id, int32_t role_code, int32_t new_rolecode) override;
  int32_t UpdateParamCanEditRole(int32_t role_code, int32_t param_id, int32_t canedit) override;
  int32_t DeleteProcessRole(int32_t proc_id, int32_t role_code) override;
  int32_t DeleteParamRole(int32_t param_id, int32_t role_code) override;

  // Parameter kinds (resources_parameters.cc), pending: InsertParamKind (in the enterprise
  // group of rs_id; ID the new kind's, 1129), DeleteParmKind (its unused parameters, and the
  // kind once none is in use). ClearBlankParams: the nameless parameters deleted, committed,
  // 1131.
  int32_t InsertParamKind(int32_t rs_id, const std::string& descr, int32_t& ID) override;
  int32_t DeleteParmKind(int32_t class_id) override;
  int32_t ClearBlankParams() override;

  // Routes (resources_routes.cc). GetTraceProcesses: the zone's processes, is_set the id of
  // each that follows proc_id, 8823. UpdateProcTrace: proc_id's route replaced by the ids of
  // vProc's rows, pending, 8824.
  int32_t GetTraceProcesses(int32_t zone_id, int32_t proc_id, Variant& vProc) override;
  int32_t UpdateProcTrace(int32_t proc_id, const Variant& vProc) override;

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
