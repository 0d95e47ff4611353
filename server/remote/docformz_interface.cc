/*
 * Describes the IDocFormz remote interface to the ORB layer and gives each of its members a body
 * here. The anonymous-namespace table kOperations pairs each dispatch name with a Bind of the
 * matching IDocFormz member, the direction and wire type of each parameter, and the return kind.
 * DocFormzInterface wraps that table, the repository id, the IID and orb::AppServerInterface()
 * into one InterfaceDecl that is built on first use. Each member defined below passes its own
 * dispatch name to NotBuilt, which throws orb::NotImplemented with it, so a request reaching one
 * of these bodies ends in that exception instead of a result.
 */
#include "server/remote/docformz_interface.h"

#include "platform/orb/binding.h"
#include "platform/orb/errors.h"
#include "server/remote/variant_caps.h"

namespace talvex::remote {
namespace {

using namespace orb::decl;
using namespace caps;
using orb::Bind;
using orb::CancelsRunning;
using orb::RunsBeside;
using orb::Op;

// The operations in the interface's order; the names are the dispatch names, letter for letter.
constexpr orb::Operation kOperations[] = {
    Op("DocPInsertEvent", Bind<&IDocFormz::DocPInsertEvent>, {in(i32), in(i32)}, ret(i32)),
    Op("DocPDeleteEvent", Bind<&IDocFormz::DocPDeleteEvent>, {in(i32), in(i32)}, ret(i32)),
    Op("DocPGetPropertiesList", Bind<&IDocFormz::DocPGetPropertiesList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocPInsertProperty", Bind<&IDocFormz::DocPInsertProperty>,
       {in(i32), in(var, kPackedTable), out(i32), out(i32), out(wstr), out(wstr)}, ret(i32)),
    Op("DocPUpdateProperty", Bind<&IDocFormz::DocPUpdateProperty>,
       {in(i32), in(i32), in(var, kPackedTable), out(wstr)}, ret(i32)),
    Op("DocPDeleteProperty", Bind<&IDocFormz::DocPDeleteProperty>, {in(i32), in(i32), out(wstr)},
       ret(i32)),
    Op("DocPGetMUList", Bind<&IDocFormz::DocPGetMUList>, {in(i32), out(var)}, ret(i32)),
    Op("DocPGetAllTablesList", Bind<&IDocFormz::DocPGetAllTablesList>, {out(var)}, ret(i32)),
    Op("DocPGetVocabsList", Bind<&IDocFormz::DocPGetVocabsList>, {out(var)}, ret(i32)),
    Op("DocPInsertBasicEvents", Bind<&IDocFormz::DocPInsertBasicEvents>, {in(i32)}, ret(i32)),
    Op("DocPExchangeKinds", Bind<&IDocFormz::DocPExchangeKinds>, {in(i32), in(i32)}, ret(i32)),
    Op("DocPGetTableFieldsList", Bind<&IDocFormz::DocPGetTableFieldsList>, {in(wstr), out(var)},
       ret(i32)),
    Op("DocPGetMUid", Bind<&IDocFormz::DocPGetMUid>, {in(i32), in(wstr), out(i32)}, ret(i32)),
    Op("DocPGetMU", Bind<&IDocFormz::DocPGetMU>, {in(i32), in(i32), out(wstr)}, ret(i32)),
    Op("DocFGetValueList", Bind<&IDocFormz::DocFGetValueList>,
       {in(i32), in(i32), in(i32), out(var), out(i32)}, ret(i32)),
    Op("DocFInsertValue", Bind<&IDocFormz::DocFInsertValue>, {in(i32), in(i32), in(wstr), in(i32)},
       ret(i32)),
    Op("DocFUpdateValueList", Bind<&IDocFormz::DocFUpdateValueList>,
       {in(i32), in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocFDeleteValues", Bind<&IDocFormz::DocFDeleteValues>, {in(i32), in(i32), in(i32)},
       ret(i32)),
    Op("DocFGetPropertiesList", Bind<&IDocFormz::DocFGetPropertiesList>,
       {in(i32), in(i32), out(var)}, ret(i32)),
    Op("DocFInsertDocument", Bind<&IDocFormz::DocFInsertDocument>, {in(i32), out(i32), in(i32)},
       ret(i32)),
    Op("DocFGetDocumentID", Bind<&IDocFormz::DocFGetDocumentID>, {in(i32), out(i32), out(i32)},
       ret(i32)),
    Op("DocFUpdateDocument", Bind<&IDocFormz::DocFUpdateDocument>, {in(i32), in(i32)}, ret(i32)),
    Op("DocFGetNavList", Bind<&IDocFormz::DocFGetNavList>, {in(i32), in(i32), out(var), in(i32)},
       ret(i32)),
    Op("DocPDeleteDisplayInfo", Bind<&IDocFormz::DocPDeleteDisplayInfo>, {in(i32)}, ret(i32)),
    Op("DocFBrGetDocumentsList", Bind<&IDocFormz::DocFBrGetDocumentsList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocFGetStatus", Bind<&IDocFormz::DocFGetStatus>, {in(i32), out(i32)}, ret(i32)),
    Op("DocFSetStatus", Bind<&IDocFormz::DocFSetStatus>,
       {in(i32), in(i32), out(wstr), in(i32), in(chr), in(i32)}, ret(i32)),
    Op("RegisterUser", Bind<&IDocFormz::RegisterUser>, {in(i32), in(i32), in(i32)}, ret(i32)),
    Op("DocPGetSQLdata", Bind<&IDocFormz::DocPGetSQLdata>, {in(wstr), out(var)}, ret(i32)),
    Op("DocFGetMUAllList", Bind<&IDocFormz::DocFGetMUAllList>, {in(i32), out(var)}, ret(i32)),
    Op("DocIsearch", Bind<&IDocFormz::DocIsearch>, {in(i32), in(i32), in(wstr), out(var)},
       ret(i32)),
    Op("DocFGetDocumentInfo", Bind<&IDocFormz::DocFGetDocumentInfo>,
       {in(i32), inout(i32), out(wstr), out(wstr), out(wstr), out(i32), out(var), out(i32),
        out(i32), out(date), in(i32)},
       ret(i32)),
    Op("DocFPermGetSimpleStructure", Bind<&IDocFormz::DocFPermGetSimpleStructure>,
       {in(i32), out(var), out(var), out(i32)}, ret(i32)),
    Op("DocFPermGetPermissions", Bind<&IDocFormz::DocFPermGetPermissions>,
       {in(i32), in(i32), out(var), out(var)}, ret(i32)),
    Op("DocFPermSetPermissions", Bind<&IDocFormz::DocFPermSetPermissions>,
       {in(i32), in(i32), in(var, kScalar), in(i32), in(i32)}, ret(i32)),
    Op("DocFPermGetRolesList", Bind<&IDocFormz::DocFPermGetRolesList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocFPermDeleteForRole", Bind<&IDocFormz::DocFPermDeleteForRole>, {in(i32), in(i32)},
       ret(i32)),
    Op("DocFPermCanCreate", Bind<&IDocFormz::DocFPermCanCreate>, {in(i32), out(i32)}, ret(i32)),
    Op("DocFDeleteDocument", Bind<&IDocFormz::DocFDeleteDocument>,
       {in(i32), in(var, kPackedTable), in(chr)}, ret(i32)),
    Op("DocFGetStatusList", Bind<&IDocFormz::DocFGetStatusList>,
       {in(i32), in(i32), in(i32), out(var)}, ret(i32)),
    Op("DocPGetRefKindList", Bind<&IDocFormz::DocPGetRefKindList>, {in(i32), out(var)}, ret(i32)),
    Op("DocFSearchXML", Bind<&IDocFormz::DocFSearchXML>, {in(wstr), out(var)}, ret(i32)),
    Op("DocFGetRefDocKinds", Bind<&IDocFormz::DocFGetRefDocKinds>, {in(i32), out(var)}, ret(i32)),
    Op("DocPGetFunctionList", Bind<&IDocFormz::DocPGetFunctionList>, {out(var)}, ret(i32)),
    Op("DocFCalcStackManage", Bind<&IDocFormz::DocFCalcStackManage>,
       {in(i32), out(wstr), out(i32), out(var), in(i32)}, ret(i32)),
    Op("DocPTestSQL", Bind<&IDocFormz::DocPTestSQL>, {in(wstr), out(wstr)}, ret(i32)),
    Op("DocFGetValuesViewList", Bind<&IDocFormz::DocFGetValuesViewList>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable), out(var)}, ret(i32)),
    Op("DocPInsertDisplayInfo", Bind<&IDocFormz::DocPInsertDisplayInfo>,
       {in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocPGetDisplayInfo", Bind<&IDocFormz::DocPGetDisplayInfo>, {in(i32), out(var)}, ret(i32)),
    Op("DocCGetKindInfo", Bind<&IDocFormz::DocCGetKindInfo>, {in(i32), out(wstr), out(wstr)},
       ret(i32)),
    Op("DocCGetPropertiesList", Bind<&IDocFormz::DocCGetPropertiesList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocFSearchXmlFetch", Bind<&IDocFormz::DocFSearchXmlFetch>,
       {in(wstr), in(i32), in(i32), in(i32), in(var, kPackedTable), in(i32), out(var), out(i32),
        out(i32), in(var, kPackedTable), in(wstr), in(wstr), inout(i32), in(i32), in(i32)},
       ret(i32)),
    Op("DocFGetSqlFromXml", Bind<&IDocFormz::DocFGetSqlFromXml>, {in(wstr), out(wstr), out(wstr)},
       ret(hresult)),
    Op("DocFDeleteCalcValues", Bind<&IDocFormz::DocFDeleteCalcValues>, {in(i32), in(i32)},
       ret(i32)),
    Op("DocFGetHistory", Bind<&IDocFormz::DocFGetHistory>, {in(i32), out(var)}, ret(i32)),
    Op("DocFCalcStackAdd", Bind<&IDocFormz::DocFCalcStackAdd>, {in(wstr), in(i32), in(i32)},
       ret(i32)),
    Op("DocFCalcGetFunctionList", Bind<&IDocFormz::DocFCalcGetFunctionList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocFUpdateRefValuesList", Bind<&IDocFormz::DocFUpdateRefValuesList>,
       {in(i32), in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocFGetValuesListUnion", Bind<&IDocFormz::DocFGetValuesListUnion>,
       {in(var, kPackedTable), out(var), in(i32), in(i32)}, ret(i32)),
    Op("Get_Light", Bind<&IDocFormz::Get_Light>, {}, ret(i32)),
    Op("Set_Light", Bind<&IDocFormz::Set_Light>, {in(i32)}, none),
    Op("DocFGetJobStatistic", Bind<&IDocFormz::DocFGetJobStatistic>, {in(i32), out(var)}, ret(i32)),
    Op("DocPGetPermTransferList", Bind<&IDocFormz::DocPGetPermTransferList>,
       {in(i32), in(i32), in(i32), out(var)}, ret(i32)),
    Op("DocPUpdatePermTransfer", Bind<&IDocFormz::DocPUpdatePermTransfer>,
       {in(i32), in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocFGetSortedValuesViewList", Bind<&IDocFormz::DocFGetSortedValuesViewList>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable), out(var), in(i32), in(i32), in(i32),
        in(chr)},
       ret(i32)),
    Op("DocFStartManualParserXML", Bind<&IDocFormz::DocFStartManualParserXML>,
       {in(var, kScalar), in(var, kScalar), in(i32), in(var, kScalar), out(var), out(var), out(var),
        in(i32), in(i32), in(var, kScalar), in(i32)},
       ret(i32)),
    Op("DocFStartManualLoaderXML", Bind<&IDocFormz::DocFStartManualLoaderXML>,
       {in(var, kScalar), in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable),
        in(i32), in(i32)},
       ret(i32)),
    Op("DocFGetXMLStatistic", Bind<&IDocFormz::DocFGetXMLStatistic>,
       {in(var, kScalar), in(i32), out(var)}, ret(i32)),
    Op("DocFGetPropEventStatus", Bind<&IDocFormz::DocFGetPropEventStatus>,
       {in(i32), in(i32), in(var, kScalar), out(var)}, ret(i32)),
    Op("DocFSetPropEventStatus", Bind<&IDocFormz::DocFSetPropEventStatus>,
       {in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable)}, ret(i32)),
    Op("DocFGetPropertiesListRes", Bind<&IDocFormz::DocFGetPropertiesListRes>,
       {in(i32), in(i32), in(wstr), out(var)}, ret(i32)),
    Op("DocFSearchXMLValueFetch", Bind<&IDocFormz::DocFSearchXMLValueFetch>,
       {in(wstr), in(i32), in(i32), in(i32), in(var, kPackedTable), in(i32), out(var), out(i32),
        out(i32), in(i32), in(wstr), in(wstr), in(wstr), in(var, kPackedTable),
        in(var, kPackedTable), out(i32)},
       ret(i32)),
    Op("DocFGetLastStatusEvent", Bind<&IDocFormz::DocFGetLastStatusEvent>,
       {in(i32), out(i32), out(i32), out(date)}, ret(i32)),
    Op("DocFGetModifiedDocumentsList", Bind<&IDocFormz::DocFGetModifiedDocumentsList>,
       {in(var, kPackedTable), out(var)}, ret(i32)),
    Op("Method1", Bind<&IDocFormz::Method1>, {in(var, kPackedTable), out(var)}, ret(hresult)),
    Op("LoadXML", Bind<&IDocFormz::LoadXML>, {out(var), out(var), out(var)}, ret(i32)),
    Op("GetStatusFromPack", Bind<&IDocFormz::GetStatusFromPack>, {in(i32)}, ret(i32)),
    Op("DocFUpdateValueAll", Bind<&IDocFormz::DocFUpdateValueAll>,
       {in(i32), in(var, kPackedTable), out(i32), in(i32)}, ret(i32)),
    Op("Commit", Bind<&IDocFormz::Commit>, {}, none),
    Op("Rollback", Bind<&IDocFormz::Rollback>, {}, none),
    Op("DocfCalcView", Bind<&IDocFormz::DocfCalcView>, {in(i32), in(i32), in(i32), out(var)},
       ret(hresult)),
    Op("CopyPermissions", Bind<&IDocFormz::CopyPermissions>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("DocPInsertProperties", Bind<&IDocFormz::DocPInsertProperties>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable), out(wstr), out(i32)}, none),
    Op("LoadLastXML", Bind<&IDocFormz::LoadLastXML>, {in(date), out(var), out(var), out(var)},
       ret(i32)),
    Op("DocPInsertPropEvents", Bind<&IDocFormz::DocPInsertPropEvents>,
       {in(var, kPackedTable), out(i32), out(wstr)}, none),
    Op("SavePoint", Bind<&IDocFormz::SavePoint>, {in(wstr), in(i32)}, ret(hresult)),
    Op("RollBackTo", Bind<&IDocFormz::RollBackTo>, {in(wstr), in(i32)}, ret(hresult)),
    Op("DocFGetNumSession", Bind<&IDocFormz::DocFGetNumSession>, {}, ret(hresult)),
    Op("DocFFreeNumSession", Bind<&IDocFormz::DocFFreeNumSession>, {in(i32)}, ret(hresult)),
    Op("CommitSession", Bind<&IDocFormz::CommitSession>, {in(i32)}, none),
    Op("DocPUpdateProtected", Bind<&IDocFormz::DocPUpdateProtected>, {in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("DocPGetProtectedList", Bind<&IDocFormz::DocPGetProtectedList>, {in(i32), out(var)},
       ret(hresult)),
    Op("DocFSearchXMLValueAnalitics", Bind<&IDocFormz::DocFSearchXMLValueAnalitics>,
       {in(wstr), out(var), out(i32), out(var)}, ret(hresult)),
    Op("DocFDocKindXMLExport", Bind<&IDocFormz::DocFDocKindXMLExport>,
       {in(var, kScalar), in(var, kScalar), in(i32), out(var), out(var)}, ret(i32)),
    Op("DocFDataXMLExport", Bind<&IDocFormz::DocFDataXMLExport>,
       {in(i32), in(var, kScalar), in(var, kScalar), in(i32), in(var, kScalar), out(var)},
       ret(i32)),
    Op("DocFXMLImport", Bind<&IDocFormz::DocFXMLImport>,
       {in(var, kScalar), in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable),
        in(i32)},
       ret(i32)),
    Op("DocPGetSqlView", Bind<&IDocFormz::DocPGetSqlView>, {in(wstr), in(i32), out(var)}, ret(i32)),
    CancelsRunning(Op("DisconnectUser", Bind<&IDocFormz::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IDocFormz::UserNotification>, {}, ret(i32))),
    Op("RebuldTree", Bind<&IDocFormz::RebuldTree>, {in(i32)}, ret(hresult)),
};

// [[noreturn]] lets the value-returning members below end with this call and no return statement,
// because the throw leaves every path. The name goes unchanged into orb::NotImplemented, so each
// caller hands in the same spelling as its kOperations row.
[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

// Every caller gets the same InterfaceDecl. The function-local static is built on the first call,
// C++ guarantees a single initialisation even when first calls run at once, and the object lives
// until program exit, so the returned reference stays valid.
const orb::InterfaceDecl& DocFormzInterface() {
  // The decl holds the name "IDocFormz", the repository id and IID constants, the flag true,
  // kOperations in its declared order, and orb::AppServerInterface() as its last field.
  // Reordering, adding or renaming rows in kOperations changes what this decl carries.
  static const orb::InterfaceDecl decl{"IDocFormz", kDocFormzRepositoryId,     kDocFormzIid, true,
                                       kOperations, &orb::AppServerInterface()};
  return decl;
}

// Each member's parameters follow its kOperations row in order: in(i32) arrives as int32_t, and
// ret(i32) becomes the int32_t result. Here the row {in(i32), in(i32)} gives (int32_t, int32_t),
// and the parameters stay unnamed because nothing reads them before the throw.
int32_t IDocFormz::DocPInsertEvent(int32_t, int32_t) { NotBuilt("DocPInsertEvent"); }
int32_t IDocFormz::DocPDeleteEvent(int32_t, int32_t) { NotBuilt("DocPDeleteEvent"); }
// out(var) becomes a non-const Variant&, so the row {in(i32), out(var)} maps to (int32_t,
// Variant&).
int32_t IDocFormz::DocPGetPropertiesList(int32_t, Variant&) { NotBuilt("DocPGetPropertiesList"); }
// in(var, kPackedTable) arrives as const Variant&, with the cap appearing only in the table row,
// and out(wstr) arrives as std::string&. The six-entry row gives six parameters in the same order.
int32_t IDocFormz::DocPInsertProperty(int32_t, const Variant&, int32_t&, int32_t&, std::string&,
                                      std::string&) {
  NotBuilt("DocPInsertProperty");
}
int32_t IDocFormz::DocPUpdateProperty(int32_t, int32_t, const Variant&, std::string&) {
  NotBuilt("DocPUpdateProperty");
}
int32_t IDocFormz::DocPDeleteProperty(int32_t, int32_t, std::string&) {
  NotBuilt("DocPDeleteProperty");
}
int32_t IDocFormz::DocPGetMUList(int32_t, Variant&) { NotBuilt("DocPGetMUList"); }
// With no in entry at all, out(var) is the only parameter: the row {out(var)} gives (Variant&).
int32_t IDocFormz::DocPGetAllTablesList(Variant&) { NotBuilt("DocPGetAllTablesList"); }
int32_t IDocFormz::DocPGetVocabsList(Variant&) { NotBuilt("DocPGetVocabsList"); }
int32_t IDocFormz::DocPInsertBasicEvents(int32_t) { NotBuilt("DocPInsertBasicEvents"); }
int32_t IDocFormz::DocPExchangeKinds(int32_t, int32_t) { NotBuilt("DocPExchangeKinds"); }
// in(wstr) arrives as const std::string&; only the const separates it from the out form of the
// same wire type.
int32_t IDocFormz::DocPGetTableFieldsList(const std::string&, Variant&) {
  NotBuilt("DocPGetTableFieldsList");
}
int32_t IDocFormz::DocPGetMUid(int32_t, const std::string&, int32_t&) { NotBuilt("DocPGetMUid"); }
// Here out(wstr) is std::string& without const, after the two int32_t inputs.
int32_t IDocFormz::DocPGetMU(int32_t, int32_t, std::string&) { NotBuilt("DocPGetMU"); }
// Outs of different types keep the row's order, so out(var) then out(i32) gives Variant& before
// int32_t&.
int32_t IDocFormz::DocFGetValueList(int32_t, int32_t, int32_t, Variant&, int32_t&) {
  NotBuilt("DocFGetValueList");
}
int32_t IDocFormz::DocFInsertValue(int32_t, int32_t, const std::string&, int32_t) {
  NotBuilt("DocFInsertValue");
}
int32_t IDocFormz::DocFUpdateValueList(int32_t, int32_t, int32_t, const Variant&) {
  NotBuilt("DocFUpdateValueList");
}
int32_t IDocFormz::DocFDeleteValues(int32_t, int32_t, int32_t) { NotBuilt("DocFDeleteValues"); }
int32_t IDocFormz::DocFGetPropertiesList(int32_t, int32_t, Variant&) {
  NotBuilt("DocFGetPropertiesList");
}
// Directions may interleave. The row {in(i32), out(i32), in(i32)} keeps that order and gives
// (int32_t, int32_t&, int32_t), with the out in the middle.
int32_t IDocFormz::DocFInsertDocument(int32_t, int32_t&, int32_t) {
  NotBuilt("DocFInsertDocument");
}
// One int32_t& for each of the two out(i32) entries that follow the single input.
int32_t IDocFormz::DocFGetDocumentID(int32_t, int32_t&, int32_t&) { NotBuilt("DocFGetDocumentID"); }
int32_t IDocFormz::DocFUpdateDocument(int32_t, int32_t) { NotBuilt("DocFUpdateDocument"); }
int32_t IDocFormz::DocFGetNavList(int32_t, int32_t, Variant&, int32_t) {
  NotBuilt("DocFGetNavList");
}
int32_t IDocFormz::DocPDeleteDisplayInfo(int32_t) { NotBuilt("DocPDeleteDisplayInfo"); }
int32_t IDocFormz::DocFBrGetDocumentsList(int32_t, Variant&) { NotBuilt("DocFBrGetDocumentsList"); }
int32_t IDocFormz::DocFGetStatus(int32_t, int32_t&) { NotBuilt("DocFGetStatus"); }
// in(chr) arrives as a char by value; the out(wstr) in third place is a std::string& between value
// parameters.
int32_t IDocFormz::DocFSetStatus(int32_t, int32_t, std::string&, int32_t, char, int32_t) {
  NotBuilt("DocFSetStatus");
}
// Three in(i32) values; the registration tests send them as usernum, contact id and connection, in
// that order.
int32_t IDocFormz::RegisterUser(int32_t, int32_t, int32_t) { NotBuilt("RegisterUser"); }
int32_t IDocFormz::DocPGetSQLdata(const std::string&, Variant&) { NotBuilt("DocPGetSQLdata"); }
int32_t IDocFormz::DocFGetMUAllList(int32_t, Variant&) { NotBuilt("DocFGetMUAllList"); }
int32_t IDocFormz::DocIsearch(int32_t, int32_t, const std::string&, Variant&) {
  NotBuilt("DocIsearch");
}
// This eleven-entry row shows the two remaining mappings. inout(i32) becomes int32_t&, the same as
// an out, and out(date) becomes double&, so a date travels as a double in C++.
int32_t IDocFormz::DocFGetDocumentInfo(int32_t, int32_t&, std::string&, std::string&, std::string&,
                                       int32_t&, Variant&, int32_t&, int32_t&, double&, int32_t) {
  NotBuilt("DocFGetDocumentInfo");
}
int32_t IDocFormz::DocFPermGetSimpleStructure(int32_t, Variant&, Variant&, int32_t&) {
  NotBuilt("DocFPermGetSimpleStructure");
}
int32_t IDocFormz::DocFPermGetPermissions(int32_t, int32_t, Variant&, Variant&) {
  NotBuilt("DocFPermGetPermissions");
}
// in(var, kScalar) also arrives as const Variant&: kScalar and kPackedTable differ in the table
// row, not in the C++ parameter type.
int32_t IDocFormz::DocFPermSetPermissions(int32_t, int32_t, const Variant&, int32_t, int32_t) {
  NotBuilt("DocFPermSetPermissions");
}
int32_t IDocFormz::DocFPermGetRolesList(int32_t, Variant&) { NotBuilt("DocFPermGetRolesList"); }
int32_t IDocFormz::DocFPermDeleteForRole(int32_t, int32_t) { NotBuilt("DocFPermDeleteForRole"); }
int32_t IDocFormz::DocFPermCanCreate(int32_t, int32_t&) { NotBuilt("DocFPermCanCreate"); }
// in(chr) after in(var, kPackedTable) gives a char by value after a const Variant&.
int32_t IDocFormz::DocFDeleteDocument(int32_t, const Variant&, char) {
  NotBuilt("DocFDeleteDocument");
}
int32_t IDocFormz::DocFGetStatusList(int32_t, int32_t, int32_t, Variant&) {
  NotBuilt("DocFGetStatusList");
}
int32_t IDocFormz::DocPGetRefKindList(int32_t, Variant&) { NotBuilt("DocPGetRefKindList"); }
int32_t IDocFormz::DocFSearchXML(const std::string&, Variant&) { NotBuilt("DocFSearchXML"); }
int32_t IDocFormz::DocFGetRefDocKinds(int32_t, Variant&) { NotBuilt("DocFGetRefDocKinds"); }
int32_t IDocFormz::DocPGetFunctionList(Variant&) { NotBuilt("DocPGetFunctionList"); }
int32_t IDocFormz::DocFCalcStackManage(int32_t, std::string&, int32_t&, Variant&, int32_t) {
  NotBuilt("DocFCalcStackManage");
}
// in(wstr) and out(wstr) side by side: const std::string& for the input and std::string& for the
// output.
int32_t IDocFormz::DocPTestSQL(const std::string&, std::string&) { NotBuilt("DocPTestSQL"); }
int32_t IDocFormz::DocFGetValuesViewList(int32_t, const Variant&, const Variant&, Variant&) {
  NotBuilt("DocFGetValuesViewList");
}
int32_t IDocFormz::DocPInsertDisplayInfo(int32_t, const Variant&) {
  NotBuilt("DocPInsertDisplayInfo");
}
int32_t IDocFormz::DocPGetDisplayInfo(int32_t, Variant&) { NotBuilt("DocPGetDisplayInfo"); }
int32_t IDocFormz::DocCGetKindInfo(int32_t, std::string&, std::string&) {
  NotBuilt("DocCGetKindInfo");
}
int32_t IDocFormz::DocCGetPropertiesList(int32_t, Variant&) { NotBuilt("DocCGetPropertiesList"); }
// Fifteen parameters, one per row entry. The thirteenth, inout(i32), is the only int32_t& among
// the value inputs that follow the two out(i32) entries.
int32_t IDocFormz::DocFSearchXmlFetch(const std::string&, int32_t, int32_t, int32_t, const Variant&,
                                      int32_t, Variant&, int32_t&, int32_t&, const Variant&,
                                      const std::string&, const std::string&, int32_t&, int32_t,
                                      int32_t) {
  NotBuilt("DocFSearchXmlFetch");
}
// The row declares ret(hresult) instead of ret(i32), yet the C++ result is still int32_t; the
// difference exists only in the table.
int32_t IDocFormz::DocFGetSqlFromXml(const std::string&, std::string&, std::string&) {
  NotBuilt("DocFGetSqlFromXml");
}
int32_t IDocFormz::DocFDeleteCalcValues(int32_t, int32_t) { NotBuilt("DocFDeleteCalcValues"); }
int32_t IDocFormz::DocFGetHistory(int32_t, Variant&) { NotBuilt("DocFGetHistory"); }
int32_t IDocFormz::DocFCalcStackAdd(const std::string&, int32_t, int32_t) {
  NotBuilt("DocFCalcStackAdd");
}
int32_t IDocFormz::DocFCalcGetFunctionList(int32_t, Variant&) {
  NotBuilt("DocFCalcGetFunctionList");
}
int32_t IDocFormz::DocFUpdateRefValuesList(int32_t, int32_t, int32_t, const Variant&) {
  NotBuilt("DocFUpdateRefValuesList");
}
int32_t IDocFormz::DocFGetValuesListUnion(const Variant&, Variant&, int32_t, int32_t) {
  NotBuilt("DocFGetValuesListUnion");
}
// Get_Light has an empty in list and ret(i32), so it takes no parameters. Only Get_Light and
// Set_Light carry the word Light among this interface's names.
int32_t IDocFormz::Get_Light() { NotBuilt("Get_Light"); }
// The row ends with none instead of a ret entry, which is why Set_Light returns void. The same
// holds for every other row ending in none, including Commit, Rollback and CommitSession.
void IDocFormz::Set_Light(int32_t) { NotBuilt("Set_Light"); }
int32_t IDocFormz::DocFGetJobStatistic(int32_t, Variant&) { NotBuilt("DocFGetJobStatistic"); }
int32_t IDocFormz::DocPGetPermTransferList(int32_t, int32_t, int32_t, Variant&) {
  NotBuilt("DocPGetPermTransferList");
}
int32_t IDocFormz::DocPUpdatePermTransfer(int32_t, int32_t, int32_t, const Variant&) {
  NotBuilt("DocPUpdatePermTransfer");
}
// The row's eight entries end in in(chr), so the last parameter is a char by value after three
// int32_t inputs.
int32_t IDocFormz::DocFGetSortedValuesViewList(int32_t, const Variant&, const Variant&, Variant&,
                                               int32_t, int32_t, int32_t, char) {
  NotBuilt("DocFGetSortedValuesViewList");
}
// Three out(var) entries in the middle of eleven become three consecutive Variant& parameters,
// with const Variant& before them and int32_t after.
int32_t IDocFormz::DocFStartManualParserXML(const Variant&, const Variant&, int32_t, const Variant&,
                                            Variant&, Variant&, Variant&, int32_t, int32_t,
                                            const Variant&, int32_t) {
  NotBuilt("DocFStartManualParserXML");
}
int32_t IDocFormz::DocFStartManualLoaderXML(const Variant&, const Variant&, const Variant&,
                                            const Variant&, int32_t, int32_t) {
  NotBuilt("DocFStartManualLoaderXML");
}
int32_t IDocFormz::DocFGetXMLStatistic(const Variant&, int32_t, Variant&) {
  NotBuilt("DocFGetXMLStatistic");
}
int32_t IDocFormz::DocFGetPropEventStatus(int32_t, int32_t, const Variant&, Variant&) {
  NotBuilt("DocFGetPropEventStatus");
}
// Every entry of this row is in(var, kPackedTable), which gives three const Variant& inputs; the
// only value sent back is the int32_t result.
int32_t IDocFormz::DocFSetPropEventStatus(const Variant&, const Variant&, const Variant&) {
  NotBuilt("DocFSetPropEventStatus");
}
int32_t IDocFormz::DocFGetPropertiesListRes(int32_t, int32_t, const std::string&, Variant&) {
  NotBuilt("DocFGetPropertiesListRes");
}
// Sixteen parameters. The last, out(i32), is an int32_t& after two Variant inputs and three string
// inputs, which shows that an out can close the row.
int32_t IDocFormz::DocFSearchXMLValueFetch(const std::string&, int32_t, int32_t, int32_t,
                                           const Variant&, int32_t, Variant&, int32_t&, int32_t&,
                                           int32_t, const std::string&, const std::string&,
                                           const std::string&, const Variant&, const Variant&,
                                           int32_t&) {
  NotBuilt("DocFSearchXMLValueFetch");
}
// out(date) again becomes double&, placed after two int32_t& outs.
int32_t IDocFormz::DocFGetLastStatusEvent(int32_t, int32_t&, int32_t&, double&) {
  NotBuilt("DocFGetLastStatusEvent");
}
int32_t IDocFormz::DocFGetModifiedDocumentsList(const Variant&, Variant&) {
  NotBuilt("DocFGetModifiedDocumentsList");
}
// Another ret(hresult) row whose C++ result is int32_t; its out(var) is the Variant&.
int32_t IDocFormz::Method1(const Variant&, Variant&) { NotBuilt("Method1"); }
int32_t IDocFormz::LoadXML(Variant&, Variant&, Variant&) { NotBuilt("LoadXML"); }
int32_t IDocFormz::GetStatusFromPack(int32_t) { NotBuilt("GetStatusFromPack"); }
int32_t IDocFormz::DocFUpdateValueAll(int32_t, const Variant&, int32_t&, int32_t) {
  NotBuilt("DocFUpdateValueAll");
}
// Commit and Rollback have empty in lists and none, so each takes nothing and returns void.
void IDocFormz::Commit() { NotBuilt("Commit"); }
void IDocFormz::Rollback() { NotBuilt("Rollback"); }
// DocfCalcView keeps its lower-case f in the member name, the row's dispatch name and the string
// given to NotBuilt. The three must be spelled alike for the thrown name to equal the dispatch
// name.
int32_t IDocFormz::DocfCalcView(int32_t, int32_t, int32_t, Variant&) { NotBuilt("DocfCalcView"); }
int32_t IDocFormz::CopyPermissions(int32_t, int32_t, int32_t) { NotBuilt("CopyPermissions"); }
// none removes only the return value: DocPInsertProperties returns void but still writes through
// its std::string& and int32_t& outs.
void IDocFormz::DocPInsertProperties(int32_t, const Variant&, const Variant&, std::string&,
                                     int32_t&) {
  NotBuilt("DocPInsertProperties");
}
// in(date) arrives as a plain double by value, the input counterpart of the double& outs above.
int32_t IDocFormz::LoadLastXML(double, Variant&, Variant&, Variant&) { NotBuilt("LoadLastXML"); }
void IDocFormz::DocPInsertPropEvents(const Variant&, int32_t&, std::string&) {
  NotBuilt("DocPInsertPropEvents");
}
// SavePoint and RollBackTo share the row {in(wstr), in(i32)} with ret(hresult), so their
// signatures match exactly.
int32_t IDocFormz::SavePoint(const std::string&, int32_t) { NotBuilt("SavePoint"); }
int32_t IDocFormz::RollBackTo(const std::string&, int32_t) { NotBuilt("RollBackTo"); }
// An empty in list with ret(hresult) gives no parameters and an int32_t result.
int32_t IDocFormz::DocFGetNumSession() { NotBuilt("DocFGetNumSession"); }
int32_t IDocFormz::DocFFreeNumSession(int32_t) { NotBuilt("DocFFreeNumSession"); }
// none with a single in(i32) gives void with one int32_t argument.
void IDocFormz::CommitSession(int32_t) { NotBuilt("CommitSession"); }
int32_t IDocFormz::DocPUpdateProtected(int32_t, int32_t, int32_t) {
  NotBuilt("DocPUpdateProtected");
}
int32_t IDocFormz::DocPGetProtectedList(int32_t, Variant&) { NotBuilt("DocPGetProtectedList"); }
int32_t IDocFormz::DocFSearchXMLValueAnalitics(const std::string&, Variant&, int32_t&, Variant&) {
  NotBuilt("DocFSearchXMLValueAnalitics");
}
int32_t IDocFormz::DocFDocKindXMLExport(const Variant&, const Variant&, int32_t, Variant&,
                                        Variant&) {
  NotBuilt("DocFDocKindXMLExport");
}
int32_t IDocFormz::DocFDataXMLExport(int32_t, const Variant&, const Variant&, int32_t,
                                     const Variant&, Variant&) {
  NotBuilt("DocFDataXMLExport");
}
// Four Variant inputs with different caps, kScalar first and then three kPackedTable, all arrive
// as const Variant&; the order of the caps shows only in the row.
int32_t IDocFormz::DocFXMLImport(const Variant&, const Variant&, const Variant&, const Variant&,
                                 int32_t) {
  NotBuilt("DocFXMLImport");
}
int32_t IDocFormz::DocPGetSqlView(const std::string&, int32_t, Variant&) {
  NotBuilt("DocPGetSqlView");
}
// DisconnectUser's row is the only one wrapped in CancelsRunning, and UserNotification's the only
// one wrapped in RunsBeside. The wrapping lives in the table alone, so these bodies look like the
// rest.
void IDocFormz::DisconnectUser() { NotBuilt("DisconnectUser"); }
int32_t IDocFormz::UserNotification() { NotBuilt("UserNotification"); }
// RebuldTree, the last row, is spelled the same in the table and here. Renaming the member alone
// would leave Bind<&IDocFormz::RebuldTree> naming a member that does not exist, and the program
// would not compile.
int32_t IDocFormz::RebuldTree(int32_t) { NotBuilt("RebuldTree"); }

}  // namespace talvex::remote
