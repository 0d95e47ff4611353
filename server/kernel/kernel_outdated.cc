// Operations that clients of old versions still call: they only say so in the protocol. And
// the reserved CanWork.
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFUpdateValueList(int32_t, int32_t, int32_t, const Variant&) {
  if (!Registered()) return kSqlEof;
  WriteUserProtocol("Используется старая функция DocFUpdateValueList");
  return kOk;
}

int32_t TKernel::DocFUpdateRefValuesList(int32_t, int32_t, int32_t, const Variant&) {
  if (!Registered()) return kSqlEof;
  WriteUserProtocol("Используется старая функция DocFUpdateRefValuesList");
  return kOk;
}

// res and docprop_kind go back as the remote layer starts them.
int32_t TKernel::DocFGetValueList(int32_t, int32_t, int32_t, Variant& list, int32_t&) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  WriteUserProtocol("Используется старая функция DocFGetValueList");
  return kOk;
}

// Reserved: no client relies on more than the answer.
int32_t TKernel::CanWork(std::string& sidname) {
  sidname.clear();
  return Registered() ? kOk : kSqlEof;
}

}  // namespace talvex::kernel
