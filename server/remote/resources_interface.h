#pragma once
// IResources: the interface of the resources object (measurement units and their conversion
// rules, the resource tree with its parameters and their possible values, parameter kinds,
// zones, processes with their parameters, resource groups, routes and roles, display names of
// resource tree rows, the generic SQL provider, registration and keep-alive). Dual, on
// IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// resources_interface.cc). Every method fails with NotImplemented (the client gets NO_IMPLEMENT)
// until the implementing object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kResourcesIid[] = "155AA091-C13A-11D5-ABD3-00C0265C6E31";
inline constexpr char kResourcesRepositoryId[] = "IDL:TalvexServer/IResources:1.0";

class IResources : public orb::IAppServer {
 public:
  // Lists the measurement units. Returns RCode.
  virtual int32_t GetMUList(Variant& list);
  // Creates an empty measurement unit. Returns RCode, its id on success.
  virtual int32_t AddMU();
  // Deletes a measurement unit. Returns RCode.
  virtual int32_t DeleteMU(int32_t mu_id);
  // Changes a measurement unit from the values in OleParam. Returns RCode.
  virtual int32_t UpdateMU(const Variant& OleParam);
  // The resources of enterprise group ent_grp, each marked whether it belongs to resource group
  // pg_id. Returns RCode.
  virtual int32_t GetResourceCheckList(Variant& list, int32_t ent_grp, int32_t pg_id);
  // Adds a resource under a parent; answers its system name in descr, the error text of a failure
  // in emsg. Returns RCode, its id on success.
  virtual int32_t AddResource(int32_t parent, int32_t enterprise_group, std::string& descr,
                              std::string& emsg);
  // Changes a resource from the values in OleParam. Returns RCode.
  virtual int32_t UpdateResource(const Variant& OleParam, std::string& emsg);
  // Deletes a resource. Returns RCode.
  virtual int32_t DeleteResource(int32_t rs_id, std::string& emsg);
  // The parameter groups (parameter kinds) of enterprise group eg_id. Returns RCode.
  virtual int32_t GetEntGroup(int32_t eg_id, Variant& list);
  // Saves the parameters of a resource sent in list. Returns RCode.
  virtual int32_t SaveParameters(const Variant& list, std::string& emsg);
  // The parameters of a resource (list) and those of its parents (listparent). Returns RCode.
  virtual int32_t LoadParameters(int32_t rs_id, Variant& list, Variant& listparent);
  // Lists the zones. Returns result.
  virtual int32_t GetZones(Variant& list);
  // Lists the processes of a zone. Returns result.
  virtual int32_t GetProcesses(int32_t zone, Variant& list);
  // Swaps the execution order of two processes. Returns result.
  virtual int32_t SwapProcesses(int32_t id1, int32_t id2);
  // Lists the parameters of a process. Returns RCode.
  virtual int32_t LoadParametersPP(int32_t process_id, Variant& list);
  // Lists the resources of a resource group. Returns RCode.
  virtual int32_t GetCheckResources(int32_t gp_id, Variant& list);
  // Adds a possible value to a parameter. Returns RCode, its id on success.
  virtual int32_t AddCanValue(int32_t param_id);
  // Deletes a possible value of a parameter. Returns RCode.
  virtual int32_t DeleteCanValue(int32_t valueid);
  // Changes a possible value of a parameter. Returns RCode.
  virtual int32_t UpdateCanValue(int32_t value_id, const std::string& value,
                                 const std::string& base, const std::string& up,
                                 const std::string& down);
  // Swaps the display order of two process parameters. Returns res.
  virtual int32_t SwapProcParams(int32_t id1, int32_t id2);
  // Sets the display order of a process parameter. Returns res.
  virtual int32_t UpdateProcParamsOrder(int32_t ID, int32_t order);
  // Sets the execution order of a process. Returns res.
  virtual int32_t UpdateProcessOrder(int32_t ID, int32_t order);
  // Saves the inserted, modified and deleted parameters of a process. Returns res.
  virtual int32_t SaveProcParams(const Variant& inserted, const Variant& modified,
                                 const Variant& deleted);
  // Lists the resource groups of a process. Returns res.
  virtual int32_t GetResList(Variant& data, int32_t proc_id, int32_t ent_grp);
  // Saves the actual resources of a resource group. Returns res.
  virtual int32_t SaveRealGroupRes(int32_t pg_id, const Variant& data);
  // Saves the deleted and modified resource groups. Returns res.
  virtual int32_t SaveResources(const Variant& deleted, const Variant& modified);
  // Adds a resource group to a process; answers its id. Returns res.
  virtual int32_t InsertResourse(int32_t process_id, const std::string& descr, int32_t& pg_id);
  // Lists the parameters of a resource group. Returns res.
  virtual int32_t LoadResParams(int32_t pg_id, Variant& data);
  // Saves the inserted, modified and deleted parameters of resource groups. Returns res.
  virtual int32_t SaveResParams(const Variant& inserted, const Variant& modified,
                                const Variant& deleted);
  // Creates a zone; answers its id. Returns res.
  virtual int32_t InsertZone(const std::string& zname, const std::string& descr, int32_t& ID);
  // Deletes a zone. Returns res.
  virtual int32_t DeleteZone(int32_t ID);
  // Renames a zone and changes its description. Returns res.
  virtual int32_t UpdateZone(const std::string& zname, const std::string& descr, int32_t ID);
  // The roles of a process (rolecase 'r') or of a parameter (rolecase 'a'). Returns res.
  virtual int32_t GetRoles(int32_t ID, char rolecase, Variant& data);
  // Gives a role to a process. Returns res.
  virtual int32_t InsertProcessRole(int32_t proc_id, int32_t role_code);
  // Gives a role to a parameter, with its edit right. Returns res.
  virtual int32_t InsertParamRole(int32_t param_id, int32_t role_code, int32_t canedit);
  // Replaces a role of a process. Returns res.
  virtual int32_t UpdateProcessRole(int32_t proc_id, int32_t role_code, int32_t new_rolecode);
  // Replaces a role of a parameter. Returns res.
  virtual int32_t UpdateParamRole(int32_t param_id, int32_t role_code, int32_t new_rolecode);
  // Sets whether a role may edit a parameter. Returns res.
  virtual int32_t UpdateParamCanEditRole(int32_t role_code, int32_t param_id, int32_t canedit);
  // Removes a role from a process. Returns res.
  virtual int32_t DeleteProcessRole(int32_t proc_id, int32_t role_code);
  // Removes a role from a parameter. Returns res.
  virtual int32_t DeleteParamRole(int32_t param_id, int32_t role_code);
  // Adds a parameter of the given type to a resource; answers its code name and an error text.
  // Returns RCode.
  virtual int32_t NewResourceParameter(int32_t rs_id, int32_t Parameter_Type_id,
                                       std::string& code_name, std::string& emsg);
  // Lists the resource tree from the root, or from the resource whose system name is start_parent
  // when that is not empty. Returns RCode.
  virtual int32_t GetResourceList(const std::string& start_parent, Variant& list);
  // Creates a parameter kind (parameter group) in the enterprise group of resource rs_id; answers
  // its id. Returns res.
  virtual int32_t InsertParamKind(int32_t rs_id, const std::string& descr, int32_t& ID);
  // Deletes the unused parameters of a parameter kind, and the kind when none of its parameters is
  // in use. Returns res.
  virtual int32_t DeleteParmKind(int32_t class_id);
  // Saves the inserted, deleted and modified processes. Returns res.
  virtual int32_t SaveProcesses(const Variant& inserted, const Variant& deleted,
                                const Variant& modified);
  // Deletes the parameters that have no name. Returns res.
  virtual int32_t ClearBlankParams();
  // The processes of zone zone_id, each marked whether it follows process proc_id in the route.
  // Returns res.
  virtual int32_t GetTraceProcesses(int32_t zone_id, int32_t proc_id, Variant& vProc);
  // Sets the route (following processes) of a process. Returns res.
  virtual int32_t UpdateProcTrace(int32_t proc_id, const Variant& vProc);
  // The generic SQL provider on the client's session. Returns RCode.
  virtual int32_t Provider_Generic(const Variant& inparam, Variant& outparam,
                                   const Variant& inparam1, Variant& outparam1);
  // Display name of a resource tree row from its system name and format. Returns err.
  virtual int32_t GetResTreeDisplayValue(const std::string& rs_namevar, int32_t rs_format,
                                         std::string& rs_display);
  // Binds this object to the client's user number, contact id and connection and to the client's
  // "Kernel" session. Returns result.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection);
  // Display name from the system name, with a binary mask. Returns res.
  virtual int32_t GetResTreeMaskedDisplayValue(const std::string& descr, const std::string& tdescr,
                                               int32_t binary_mask, std::string& display);
  // Resource id by system name. Returns res.
  virtual int32_t GetResourceIDByDescr(const std::string& descr, int32_t& resource_id);
  // Lists the tree of measurement units down to depth Level. Returns res.
  virtual int32_t GetSortedMUList(Variant& list, int32_t Level);
  // Lists the conversion rules of a unit. Returns res.
  virtual int32_t GetMURules(int32_t mu_id, Variant& list);
  // Adds a conversion rule. Returns res.
  virtual int32_t AddMURule(int32_t mu_id_from, int32_t mu_id_to, float rate_from, float rate_to);
  // Deletes a conversion rule. Returns res.
  virtual int32_t DeleteMURule(int32_t mu_id_from, int32_t mu_id_to);
  // Changes a conversion rule. Returns res.
  virtual int32_t UpdateMURule(int32_t mu_id_from, int32_t old_mu_id_to, int32_t mu_id_to,
                               double rate_from, double rate_to);
  // Lists the units available for a new conversion rule. Returns res.
  virtual int32_t GetAvailableMUList(int32_t mu_id, int32_t parent, Variant& list);
  // Lists the reverse conversion rules of a unit. Returns res.
  virtual int32_t GetBackMURules(int32_t mu_id, Variant& list);
  // Applies a changed resource name (RESOURCES_PKG.CHANGE_NAME_PARAMS for system name rs_name).
  // Returns RCode.
  virtual int32_t ChangeResName(const std::string& rs_name);
  // Ends the client's registration.
  virtual void DisconnectUser();
  // Keep-alive notification: the state of the client's entry in the users registry. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
};

// The declaration of IResources' 63 operations, on IAppServer's.
const orb::InterfaceDecl& ResourcesInterface();

}  // namespace talvex::remote
