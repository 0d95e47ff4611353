#include "server/remote/report_xls_interface.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "server/remote/variant_caps.h"

namespace talvex::remote {
namespace {

using namespace orb::decl;
using namespace caps;
using orb::Bind;
using orb::CancelsRunning;
using orb::Op;

// The operations in the interface's order; the names are the dispatch names, letter for letter.
// Every result is the HRESULT; the [out,retval] values (long RCode of SetFilter, HRESULT-typed
// RCode and res of the others) are declared last among the outs, as they travel.
constexpr orb::Operation kOperations[] = {
    Op("CreateReport", Bind<&IReportXls::CreateReport>, {}, ret(hresult)),
    Op("GetBodyDoc", Bind<&IReportXls::GetBodyDoc>, {in(i32), out(var)}, ret(hresult)),
    Op("GetIndex", Bind<&IReportXls::GetIndex>, {out(var)}, ret(hresult)),
    Op("SetConfig", Bind<&IReportXls::SetConfig>, {in(i32), in(chr)}, ret(hresult)),
    Op("SetDefaultHead", Bind<&IReportXls::SetDefaultHead>, {in(i32)}, ret(hresult)),
    Op("DestroyReport", Bind<&IReportXls::DestroyReport>, {}, ret(hresult)),
    Op("SetFilter", Bind<&IReportXls::SetFilter>, {in(var, kPackedTable), out(i32)}, ret(hresult)),
    Op("GetRepBySql", Bind<&IReportXls::GetRepBySql>,
       {in(wstr), out(var), out(var), in(var, kPackedTable), out(hresult)}, ret(hresult)),
    Op("GetRepHtml", Bind<&IReportXls::GetRepHtml>,
       {in(var, kPackedTable), in(wstr), out(var), out(wstr), out(hresult)}, ret(hresult)),
    Op("RegisterUser", Bind<&IReportXls::RegisterUser>, {in(i32), in(i32), in(i32), out(hresult)},
       ret(hresult)),
    Op("UnregisterUser", Bind<&IReportXls::UnregisterUser>, {}, ret(hresult)),
    Op("GetRepBySqlAccess", Bind<&IReportXls::GetRepBySqlAccess>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable), out(var), out(wstr), out(hresult)},
       ret(hresult)),
    CancelsRunning(Op("DisconnectUser", Bind<&IReportXls::DisconnectUser>, {}, ret(hresult))),
};

[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

const orb::InterfaceDecl& ReportXlsInterface() {
  static const orb::InterfaceDecl decl{
      "IReportXls", kReportXlsRepositoryId, kReportXlsIid, false, kOperations, nullptr};
  return decl;
}

int32_t IReportXls::CreateReport() { NotBuilt("CreateReport"); }
int32_t IReportXls::GetBodyDoc(int32_t, Variant&) { NotBuilt("GetBodyDoc"); }
int32_t IReportXls::GetIndex(Variant&) { NotBuilt("GetIndex"); }
int32_t IReportXls::SetConfig(int32_t, char) { NotBuilt("SetConfig"); }
int32_t IReportXls::SetDefaultHead(int32_t) { NotBuilt("SetDefaultHead"); }
int32_t IReportXls::DestroyReport() { NotBuilt("DestroyReport"); }
int32_t IReportXls::SetFilter(const Variant&, int32_t&) { NotBuilt("SetFilter"); }
int32_t IReportXls::GetRepBySql(const std::string&, Variant&, Variant&, const Variant&, int32_t&) {
  NotBuilt("GetRepBySql");
}
int32_t IReportXls::GetRepHtml(const Variant&, const std::string&, Variant&, std::string&,
                               int32_t&) {
  NotBuilt("GetRepHtml");
}
int32_t IReportXls::RegisterUser(int32_t, int32_t, int32_t, int32_t&) { NotBuilt("RegisterUser"); }
int32_t IReportXls::UnregisterUser() { NotBuilt("UnregisterUser"); }
int32_t IReportXls::GetRepBySqlAccess(int32_t, const Variant&, const Variant&, Variant&,
                                      std::string&, int32_t&) {
  NotBuilt("GetRepBySqlAccess");
}
int32_t IReportXls::DisconnectUser() { NotBuilt("DisconnectUser"); }

}  // namespace talvex::remote
