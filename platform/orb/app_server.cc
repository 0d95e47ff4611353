#include "platform/orb/app_server.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "platform/text/format.h"

namespace talvex::orb {
namespace {

[[noreturn]] void NotExported(const std::string& provider) {
  throw Error(text::Format("Provider not exported: %s", {provider}));
}

// Every operation fails for want of a provider without looking at its variants, and a data
// packet travels in one byte array: a few elements each.
constexpr uint32_t kUnread = kFewElements;

using namespace decl;
constexpr Operation kOperations[] = {
    Op("AS_ApplyUpdates", Bind<&IAppServer::AS_ApplyUpdates>,
       {in(wstr), in(var, kUnread), in(i32), out(i32), inout(var, kUnread)}, ret(var)),
    Op("AS_GetRecords", Bind<&IAppServer::AS_GetRecords>,
       {in(wstr), in(i32), out(i32), in(i32), in(wstr), inout(var, kUnread), inout(var, kUnread)},
       ret(var)),
    Op("AS_DataRequest", Bind<&IAppServer::AS_DataRequest>, {in(wstr), in(var, kUnread)}, ret(var)),
    Op("AS_GetProviderNames", Bind<&IAppServer::AS_GetProviderNames>, {}, ret(var)),
    Op("AS_GetParams", Bind<&IAppServer::AS_GetParams>, {in(wstr), inout(var, kUnread)}, ret(var)),
    Op("AS_RowRequest", Bind<&IAppServer::AS_RowRequest>,
       {in(wstr), in(var, kUnread), in(i32), inout(var, kUnread)}, ret(var)),
    Op("AS_Execute", Bind<&IAppServer::AS_Execute>,
       {in(wstr), in(wstr), inout(var, kUnread), inout(var, kUnread)}, none),
};

}  // namespace

Variant IAppServer::AS_ApplyUpdates(const std::string& ProviderName, const Variant&, int32_t,
                                    int32_t&, Variant&) {
  NotExported(ProviderName);
}

Variant IAppServer::AS_GetRecords(const std::string& ProviderName, int32_t, int32_t&, int32_t,
                                  const std::string&, Variant&, Variant&) {
  NotExported(ProviderName);
}

Variant IAppServer::AS_DataRequest(const std::string& ProviderName, const Variant&) {
  NotExported(ProviderName);
}

Variant IAppServer::AS_GetProviderNames() { return Variant::Null(); }

Variant IAppServer::AS_GetParams(const std::string& ProviderName, Variant&) {
  NotExported(ProviderName);
}

Variant IAppServer::AS_RowRequest(const std::string& ProviderName, const Variant&, int32_t,
                                  Variant&) {
  NotExported(ProviderName);
}

void IAppServer::AS_Execute(const std::string& ProviderName, const std::string&, Variant&,
                            Variant&) {
  NotExported(ProviderName);
}

const InterfaceDecl& AppServerInterface() {
  static const InterfaceDecl decl{"IAppServer",
                                  "IDL:Project1/IAppServer:1.0",
                                  "1AEFCC20-7A24-11D2-98B0-C69BEB4B5B6D",
                                  true,
                                  kOperations,
                                  nullptr};
  return decl;
}

}  // namespace talvex::orb
