// Read-only lookups of resources, measurement units, vocabularies, the schema's tables and
// document kinds for the client's configuration screens. They run on the current session and
// never end a transaction; those of resources and units are the resources object's too
// (server/resource_lookups), those of units, the schema and kinds the document forms
// object's (server/forms).
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/kernel.h"
#include "server/forms/kind_lookups.h"
#include "server/kernel/kernel_status.h"
#include "server/resource_lookups/resource_lookups.h"

namespace talvex::kernel {
namespace {

constexpr int32_t kNoResource = -1;

// The session the lookups run on: where the kernel's statements point (the current session;
// "Kernel" on the plug-in road, which sets no current session).
db::Session* LookupSession(const KernelStatements& statements) {
  return statements.lookups.qDocPGetMUname.GetSession();
}

}  // namespace

int32_t TKernel::SharedLookup(const resource_lookups::Answer& answer) {
  if (!answer.failure.empty()) WriteUserProtocol(answer.failure);
  return answer.status;
}

int32_t TKernel::GetResourceIDByDescr(const std::string& descr, int32_t& resource_id) {
  resource_id = kNoResource;
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return SharedLookup(
      resource_lookups::GetResourceIDByDescr(LookupSession(statements_), descr, resource_id));
}

int32_t TKernel::GetResTreeMaskedDisplayValue(const std::string& descr, const std::string& tdescr,
                                              int32_t binary_mask, std::string& display) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return SharedLookup(resource_lookups::GetResTreeMaskedDisplayValue(
      pkgHierarchy.get(), descr, tdescr, binary_mask, display));
}

int32_t TKernel::GetSortedMUList(Variant& list, int32_t Level) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return SharedLookup(resource_lookups::GetSortedMUList(LookupSession(statements_), Level, list));
}

int32_t TKernel::GetResourceList(const std::string& start_parent, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return SharedLookup(
      resource_lookups::GetResourceList(LookupSession(statements_), start_parent, list));
}

int32_t TKernel::Lookup(db::Query& query, Variant& list, const char* failure) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    core::QueryToAnyArray(query, list);
    query.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string(failure) + e.what());
    return kSqlError;
  }
}

int32_t TKernel::FormsLookup(const forms::LookupAnswer& answer) {
  if (!answer.failure.empty()) WriteUserProtocol(answer.failure);
  return answer.status;
}

int32_t TKernel::DocPGetMU(int32_t /*pattern: a unit's id says it all*/, int32_t mu_id,
                           std::string& mu_name) {
  mu_name.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(forms::GetMU(statements_.lookups, mu_id, mu_name));
}

int32_t TKernel::DocPGetMUList(int32_t pattern, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(forms::GetMUList(statements_.lookups, pattern, list));
}

int32_t TKernel::DocPGetVocabsList(Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(forms::GetVocabsList(statements_.lookups, list));
}

int32_t TKernel::DocPGetAllTablesList(Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(forms::GetAllTablesList(statements_.lookups, list));
}

int32_t TKernel::DocPGetTableFieldsList(const std::string& table_name, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(forms::GetTableFieldsList(statements_.lookups, table_name, list));
}

int32_t TKernel::DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                                 std::string& DockindNameVar) {
  DockindName.clear();
  DockindNameVar.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  return FormsLookup(
      forms::GetKindInfo(statements_.lookups, dockind_id, DockindName, DockindNameVar));
}

}  // namespace talvex::kernel
