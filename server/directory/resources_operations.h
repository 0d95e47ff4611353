#pragma once
// The resources object's operations that are one statement each, as the rows of one table
// (resources_operations.cc) read by OperationRunner::Run.
#include "server/directory/resources_operation.h"

namespace talvex::directory::ops {

// Measurement units and conversion rules.
extern const OperationDef kGetMUList;
extern const OperationDef kAddMU;
extern const OperationDef kDeleteMU;
extern const OperationDef kUpdateMU;
extern const OperationDef kGetMURules;
extern const OperationDef kGetBackMURules;
extern const OperationDef kGetAvailableMUList;
extern const OperationDef kAddMURule;
extern const OperationDef kUpdateMURule;
extern const OperationDef kDeleteMURule;
// Resources.
extern const OperationDef kGetResourceCheckList;
extern const OperationDef kAddResource;
extern const OperationDef kUpdateResource;
extern const OperationDef kDeleteResource;
extern const OperationDef kGetCheckResources;
// Parameters and their permitted values.
extern const OperationDef kGetEntGroup;
extern const OperationDef kNewResourceParameter;
extern const OperationDef kAddCanValue;
extern const OperationDef kDeleteCanValue;
extern const OperationDef kUpdateCanValue;
// Zones.
extern const OperationDef kGetZones;
extern const OperationDef kInsertZone;
extern const OperationDef kUpdateZone;
extern const OperationDef kDeleteZone;
// Processes and their parameters.
extern const OperationDef kGetProcesses;
extern const OperationDef kSwapProcesses;
extern const OperationDef kUpdateProcessOrder;
extern const OperationDef kLoadParametersPP;
extern const OperationDef kSwapProcParams;
extern const OperationDef kUpdateProcParamsOrder;
// Resource groups of processes and their parameters.
extern const OperationDef kGetResList;
extern const OperationDef kInsertResourse;
extern const OperationDef kLoadResParams;
// Roles of parameters ('a') and processes ('r'), and their changes.
extern const OperationDef kGetParamRoles;
extern const OperationDef kGetProcessRoles;
extern const OperationDef kInsertProcessRole;
extern const OperationDef kInsertParamRole;
extern const OperationDef kUpdateProcessRole;
extern const OperationDef kUpdateParamRole;
extern const OperationDef kUpdateParamCanEditRole;
extern const OperationDef kDeleteProcessRole;
extern const OperationDef kDeleteParamRole;
// Parameter kinds and the clean-up of nameless parameters.
extern const OperationDef kInsertParamKind;
extern const OperationDef kDeleteParmKind;
extern const OperationDef kClearBlankParams;
// Routes of processes.
extern const OperationDef kGetTraceProcesses;

}  // namespace talvex::directory::ops
