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

}  // namespace talvex::directory::ops
