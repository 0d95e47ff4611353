/*
 * Describes IKernel's operations as a table of Op rows. Each row binds a dispatch name to a member
 * and gives its parameter directions and kinds and its return kind. Every member also gets a
 * default body that throws NotImplemented through NotBuilt. KernelInterface wraps the table once,
 * with IAppServer's declaration as the parent. A request reaches a member through its row's
 * binding: an object deriving from IKernel overrides the members it serves, and any member left
 * alone fails with its operation name. Two rows carry scheduling marks: DisconnectUser is
 * CancelsRunning and UserNotification is RunsBeside. So a row and its stub's parameter list change
 * together.
 */
#include "server/remote/kernel_interface.h"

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
    Op("Commit", Bind<&IKernel::Commit>, {}, none),
    Op("Rollback", Bind<&IKernel::Rollback>, {}, none),
    Op("WellcomeNN", Bind<&IKernel::WellcomeNN>,
       {in(wstr), in(wstr), in(wstr), out(wstr), in(i32), in(i32), in(wstr)}, ret(i32)),
    Op("RegisterUser", Bind<&IKernel::RegisterUser>,
       {in(wstr), in(wstr), in(wstr), in(wstr), in(i32), out(var), in(i32), out(i32), in(wstr),
        in(wstr)},
       ret(i32)),
    CancelsRunning(Op("DisconnectUser", Bind<&IKernel::DisconnectUser>, {}, none)),
    RunsBeside(Op("UserNotification", Bind<&IKernel::UserNotification>, {}, ret(i32))),
    Op("HasMail", Bind<&IKernel::HasMail>, {out(i32)}, ret(i32)),
    Op("SubMail", Bind<&IKernel::SubMail>, {}, ret(i32)),
    Op("GetProtokolMethod", Bind<&IKernel::GetProtokolMethod>, {}, ret(var)),
    Op("NewProtocol", Bind<&IKernel::NewProtocol>, {}, ret(hresult)),
    Op("vocGetValue", Bind<&IKernel::vocGetValue>,
       {out(var), in(wstr), in(wstr), in(i32), in(i32), in(chr), in(wstr)}, ret(i32)),
    Op("vocInsertValue", Bind<&IKernel::vocInsertValue>, {in(wstr), in(i32), out(i32), out(i32)},
       ret(i32)),
    Op("vocUpdateValue", Bind<&IKernel::vocUpdateValue>,
       {in(wstr), in(var, kScalar), in(i32), in(i32), in(i32), in(wstr), in(wstr)}, ret(i32)),
    Op("vocDeleteValue", Bind<&IKernel::vocDeleteValue>, {in(wstr), in(i32)}, ret(i32)),
    Op("vocExchangeValue", Bind<&IKernel::vocExchangeValue>, {in(wstr), in(i32), in(i32)},
       ret(i32)),
    Op("vocInsertValueData", Bind<&IKernel::vocInsertValueData>,
       {in(wstr), in(i32), in(i32), in(wstr), in(wstr), in(i32), in(i32)}, ret(hresult)),
    Op("vocEmpty", Bind<&IKernel::vocEmpty>, {in(wstr)}, ret(hresult)),
    Op("vocGetValueId", Bind<&IKernel::vocGetValueId>, {in(i32), in(wstr), in(wstr)}, ret(hresult)),
    Op("voclnkGetValues", Bind<&IKernel::voclnkGetValues>, {in(wstr), in(wstr), in(i32), out(var)},
       ret(i32)),
    Op("voclnkInsertValue", Bind<&IKernel::voclnkInsertValue>, {}, none),
    Op("voclnkSetValues", Bind<&IKernel::voclnkSetValues>,
       {in(wstr), in(wstr), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("GetUsrList", Bind<&IKernel::GetUsrList>, {out(var), out(var)}, ret(i32)),
    Op("GetUsrInfo", Bind<&IKernel::GetUsrInfo>, {in(i32), in(wstr), out(var)}, ret(i32)),
    Op("DropUser", Bind<&IKernel::DropUser>, {in(wstr)}, ret(i32)),
    Op("GetLog", Bind<&IKernel::GetLog>, {out(wstr)}, ret(hresult)),
    Op("RegisterUserL", Bind<&IKernel::RegisterUserL>, {in(i32), in(i32), in(i32)}, ret(hresult)),
    Op("vocGetDisplayValue", Bind<&IKernel::vocGetDisplayValue>,
       {in(wstr), in(i32), in(i32), out(wstr)}, ret(i32)),
    Op("vocGetNameByCode", Bind<&IKernel::vocGetNameByCode>, {in(wstr), in(wstr), out(wstr)},
       ret(hresult)),
    Op("GetConnectionList", Bind<&IKernel::GetConnectionList>, {out(var)}, ret(hresult)),
    Op("CheckSchemaID", Bind<&IKernel::CheckSchemaID>, {in(i32)}, ret(hresult)),
    Op("vocGetMaskedDisplayValue", Bind<&IKernel::vocGetMaskedDisplayValue>,
       {in(i32), in(i32), in(wstr), in(i32), out(wstr)}, ret(i32)),
    Op("GetWorkList", Bind<&IKernel::GetWorkList>, {out(var)}, ret(hresult)),
    Op("DownLoadVersion", Bind<&IKernel::DownLoadVersion>, {out(var), out(wstr)}, ret(hresult)),
    Op("VersionInfo", Bind<&IKernel::VersionInfo>, {out(wstr)}, ret(hresult)),
    Op("RefreshPackages", Bind<&IKernel::RefreshPackages>, {}, ret(hresult)),
    Op("GetFileContent", Bind<&IKernel::GetFileContent>, {in(i32), in(i32), out(var)}, ret(i32)),
    Op("GetQueryList", Bind<&IKernel::GetQueryList>, {out(var), in(i32)}, ret(i32)),
    Op("UpdateSettled", Bind<&IKernel::UpdateSettled>, {in(i32), in(chr)}, ret(i32)),
    Op("UpdateFileContent", Bind<&IKernel::UpdateFileContent>,
       {in(i32), in(var, kRowByIndex), in(i32)}, ret(i32)),
    Op("UpdateDocKind", Bind<&IKernel::UpdateDocKind>, {in(i32), in(i32)}, ret(hresult)),
    Op("InsertFile", Bind<&IKernel::InsertFile>, {in(i32), in(var, kRowByIndex), out(i32), in(i32)},
       ret(i32)),
    Op("DeleteFile", Bind<&IKernel::DeleteFile>, {in(i32), in(i32)}, ret(i32)),
    Op("UpdateFile", Bind<&IKernel::UpdateFile>, {in(i32), in(var, kRowByIndex), in(i32)},
       ret(i32)),
    Op("LockDocument", Bind<&IKernel::LockDocument>, {in(i32), in(i32), out(wstr), in(i32)},
       ret(i32)),
    Op("UnlockDocument", Bind<&IKernel::UnlockDocument>, {in(i32), in(i32), in(i32)}, ret(i32)),
    Op("LockCheckDocument", Bind<&IKernel::LockCheckDocument>, {in(i32), in(i32), out(wstr)},
       ret(i32)),
    Op("GetResTreeMaskedDisplayValue", Bind<&IKernel::GetResTreeMaskedDisplayValue>,
       {in(wstr), in(wstr), in(i32), out(wstr)}, ret(i32)),
    Op("GetSortedMUList", Bind<&IKernel::GetSortedMUList>, {out(var), in(i32)}, ret(i32)),
    Op("GetResourceIDByDescr", Bind<&IKernel::GetResourceIDByDescr>, {in(wstr), out(i32)},
       ret(i32)),
    Op("GetResourceList", Bind<&IKernel::GetResourceList>, {in(wstr), out(var)}, ret(hresult)),
    Op("GetFilesList", Bind<&IKernel::GetFilesList>, {in(i32), in(i32), out(var)}, ret(i32)),
    Op("DocPGetMU", Bind<&IKernel::DocPGetMU>, {in(i32), in(i32), out(wstr)}, ret(i32)),
    Op("DocPGetMUList", Bind<&IKernel::DocPGetMUList>, {in(i32), out(var)}, ret(i32)),
    Op("DocPGetVocabsList", Bind<&IKernel::DocPGetVocabsList>, {out(var)}, ret(i32)),
    Op("DocPGetAllTablesList", Bind<&IKernel::DocPGetAllTablesList>, {out(var)}, ret(i32)),
    Op("DocPGetTableFieldsList", Bind<&IKernel::DocPGetTableFieldsList>, {in(wstr), out(var)},
       ret(i32)),
    Op("DocFGetNumSession", Bind<&IKernel::DocFGetNumSession>, {}, ret(hresult)),
    Op("DocFFreeNumSession", Bind<&IKernel::DocFFreeNumSession>, {in(i32)}, ret(hresult)),
    Op("CommitSession", Bind<&IKernel::CommitSession>, {in(i32)}, none),
    Op("RollBackTo", Bind<&IKernel::RollBackTo>, {in(wstr), in(i32)}, ret(hresult)),
    Op("SavePoint", Bind<&IKernel::SavePoint>, {in(wstr), in(i32)}, ret(hresult)),
    Op("DocFInsertDocument", Bind<&IKernel::DocFInsertDocument>,
       {in(i32), out(i32), in(i32), in(i32), in(i32), out(i32)}, ret(i32)),
    Op("DocFDeleteDocument", Bind<&IKernel::DocFDeleteDocument>,
       {in(i32), in(var, kPackedTable), in(chr), in(i32), out(wstr), in(chr)}, ret(i32)),
    Op("DocFUpdateValueAll", Bind<&IKernel::DocFUpdateValueAll>,
       {in(i32), in(var, kPackedTable), out(i32), in(i32), in(i32), out(wstr)}, ret(i32)),
    Op("DocFGetValuesListUnion", Bind<&IKernel::DocFGetValuesListUnion>,
       {in(var, kPackedTable), out(var), in(i32), in(i32), in(i32), in(i32)}, ret(i32)),
    Op("DocFSetStatus", Bind<&IKernel::DocFSetStatus>,
       {in(i32), in(i32), out(wstr), in(i32), in(chr), in(i32)}, ret(i32)),
    Op("DocFGetStatus", Bind<&IKernel::DocFGetStatus>, {in(i32), out(i32)}, ret(i32)),
    Op("DocfCalcView", Bind<&IKernel::DocfCalcView>, {in(i32), in(i32), in(i32), out(var)},
       ret(hresult)),
    Op("DocFCalcStackAdd", Bind<&IKernel::DocFCalcStackAdd>, {in(wstr), in(i32), in(i32)},
       ret(i32)),
    Op("DocFCalcStackManage", Bind<&IKernel::DocFCalcStackManage>,
       {in(i32), out(wstr), out(i32), out(var), in(i32)}, ret(i32)),
    Op("DocFDeleteCalcValues", Bind<&IKernel::DocFDeleteCalcValues>, {in(i32), in(i32)}, ret(i32)),
    Op("DocFSearchXmlFetch", Bind<&IKernel::DocFSearchXmlFetch>,
       {in(wstr), in(i32), in(i32), in(i32), in(var, kPackedTable), in(i32), out(var), out(i32),
        out(i32), in(var, kPackedTable), in(wstr), in(wstr), inout(i32), in(i32), in(i32), in(i32),
        in(i32), in(i32)},
       ret(i32)),
    Op("DocFSearchXMLValueFetch", Bind<&IKernel::DocFSearchXMLValueFetch>,
       {in(wstr), in(i32), in(i32), in(i32), in(var, kPackedTable), in(i32), out(var), out(i32),
        out(i32), in(i32), in(wstr), in(wstr), in(wstr), in(var, kPackedTable),
        in(var, kPackedTable), out(i32)},
       ret(i32)),
    Op("DocFSearchXMLValueAnalitics", Bind<&IKernel::DocFSearchXMLValueAnalitics>,
       {in(wstr), out(var), out(i32), out(var), in(i32), in(i32), out(i32), in(i32),
        in(var, kPackedTable), in(i32), in(var, kPackedTable), in(i32), in(wstr)},
       ret(hresult)),
    Op("DocFGetDocumentInfo", Bind<&IKernel::DocFGetDocumentInfo>,
       {in(i32), inout(i32), out(wstr), out(wstr), out(wstr), out(i32), out(var), out(i32),
        out(i32), out(date), in(i32), out(i32)},
       ret(i32)),
    Op("DocFGetPropertiesList", Bind<&IKernel::DocFGetPropertiesList>,
       {in(i32), in(i32), out(var), in(i32)}, ret(i32)),
    Op("DocFGetPropertiesListRes", Bind<&IKernel::DocFGetPropertiesListRes>,
       {in(i32), in(i32), in(wstr), out(var)}, ret(i32)),
    Op("DocFPermCanCreate", Bind<&IKernel::DocFPermCanCreate>, {in(i32), out(i32)}, ret(i32)),
    Op("DocFPermGetPermissions", Bind<&IKernel::DocFPermGetPermissions>,
       {in(i32), in(i32), out(var), out(var), in(i32)}, ret(i32)),
    Op("DocPGetSQLdata", Bind<&IKernel::DocPGetSQLdata>, {in(wstr), out(var)}, ret(i32)),
    Op("DocPGetSqlView", Bind<&IKernel::DocPGetSqlView>, {in(wstr), in(i32), out(var)}, ret(i32)),
    Op("DocFCalcGetFunctionList", Bind<&IKernel::DocFCalcGetFunctionList>, {in(i32), out(var)},
       ret(i32)),
    Op("DocFGetRefDocKinds", Bind<&IKernel::DocFGetRefDocKinds>, {in(i32), out(var)}, ret(i32)),
    Op("DocFGetSqlFromXml", Bind<&IKernel::DocFGetSqlFromXml>,
       {in(wstr), out(wstr), out(wstr), in(i32)}, ret(hresult)),
    Op("DocFGetNavList", Bind<&IKernel::DocFGetNavList>, {in(i32), in(i32), out(var), in(i32)},
       ret(i32)),
    Op("DocFGetHistory", Bind<&IKernel::DocFGetHistory>, {in(i32), out(var)}, ret(i32)),
    Op("DocFGetJobStatistic", Bind<&IKernel::DocFGetJobStatistic>, {in(i32), out(var)}, ret(i32)),
    Op("DocFDocKindXMLExport", Bind<&IKernel::DocFDocKindXMLExport>,
       {in(var, kScalar), in(var, kScalar), in(i32), out(var), out(var)}, ret(i32)),
    Op("DocFDataXMLExport", Bind<&IKernel::DocFDataXMLExport>,
       {in(i32), in(var, kScalar), in(var, kScalar), in(i32), in(var, kScalar), out(var)},
       ret(i32)),
    Op("DocFXMLImport", Bind<&IKernel::DocFXMLImport>,
       {in(var, kScalar), in(var, kPackedTable), in(var, kPackedTable), in(var, kPackedTable),
        in(i32)},
       ret(i32)),
    Op("DocFGetLastStatusEvent", Bind<&IKernel::DocFGetLastStatusEvent>,
       {in(i32), out(i32), out(i32), out(date)}, ret(i32)),
    Op("DocFGetModifiedDocumentsList", Bind<&IKernel::DocFGetModifiedDocumentsList>,
       {in(var, kPackedTable), out(var)}, ret(i32)),
    Op("DocCGetKindInfo", Bind<&IKernel::DocCGetKindInfo>, {in(i32), out(wstr), out(wstr)},
       ret(i32)),
    Op("DocFGetStatusList", Bind<&IKernel::DocFGetStatusList>,
       {in(i32), in(i32), in(i32), out(var)}, ret(i32)),
    Op("DocFUpdateValueList", Bind<&IKernel::DocFUpdateValueList>,
       {in(i32), in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocFUpdateRefValuesList", Bind<&IKernel::DocFUpdateRefValuesList>,
       {in(i32), in(i32), in(i32), in(var, kPackedTable)}, ret(i32)),
    Op("DocFGetValueList", Bind<&IKernel::DocFGetValueList>,
       {in(i32), in(i32), in(i32), out(var), out(i32)}, ret(i32)),
    Op("GetRepBySql", Bind<&IKernel::GetRepBySql>,
       {in(wstr), out(var), out(var), in(var, kPackedTable), out(wstr), in(i32)}, ret(hresult)),
    Op("GetRepHtml", Bind<&IKernel::GetRepHtml>,
       {in(var, kPackedTable), in(wstr), out(var), out(wstr), in(i32), in(f32), in(i32)},
       ret(hresult)),
    Op("GetRepBySqlAccess", Bind<&IKernel::GetRepBySqlAccess>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable), out(var), out(wstr), in(i32)},
       ret(hresult)),
    Op("DocFGetDocumentID", Bind<&IKernel::DocFGetDocumentID>, {in(i32), out(i32), out(i32)},
       ret(i32)),
    Op("CanWork", Bind<&IKernel::CanWork>, {out(wstr)}, ret(hresult)),
    Op("GetServerList", Bind<&IKernel::GetServerList>, {out(var)}, ret(hresult)),
    Op("StartRepBySqlAccess", Bind<&IKernel::StartRepBySqlAccess>,
       {in(i32), in(var, kPackedTable), out(wstr)}, ret(hresult)),
    Op("DocFGetXMLStatistic", Bind<&IKernel::DocFGetXMLStatistic>,
       {in(var, kScalar), in(i32), out(var)}, ret(i32)),
    Op("GetUserListAll", Bind<&IKernel::GetUserListAll>, {out(var), out(var), out(var)},
       ret(hresult)),
    Op("GetUserListInfo", Bind<&IKernel::GetUserListInfo>, {in(i32), out(var)}, ret(hresult)),
    Op("GetUserListArchive", Bind<&IKernel::GetUserListArchive>,
       {in(date), in(date), in(wstr), out(var)}, ret(hresult)),
    Op("Get_UserLog", Bind<&IKernel::Get_UserLog>, {in(wstr), out(wstr)}, ret(hresult)),
    Op("SendSMS", Bind<&IKernel::SendSMS>,
       {in(i32), in(var, kPackedTable), in(wstr), in(wstr), in(i32)}, ret(hresult)),
    Op("DocFSearchLinkContext", Bind<&IKernel::DocFSearchLinkContext>,
       {in(i32), in(i32), in(wstr), out(var)}, ret(hresult)),
    Op("StartRepByFile", Bind<&IKernel::StartRepByFile>,
       {in(i32), in(var, kPackedTable), out(wstr)}, ret(hresult)),
    Op("DocFGetNotNullListPlan", Bind<&IKernel::DocFGetNotNullListPlan>, {in(i32), out(var)},
       ret(i32)),
    Op("RunProcedure", Bind<&IKernel::RunProcedure>,
       {in(wstr), in(var, kPackedTable), in(i32), out(wstr), out(var)}, ret(hresult)),
    Op("MakeChangeLog", Bind<&IKernel::MakeChangeLog>, {in(date), in(date), in(var, kPackedTable)},
       ret(hresult)),
    Op("SessionBreakExec", Bind<&IKernel::SessionBreakExec>, {in(i32)}, ret(hresult)),
    Op("CopyPropPermissions", Bind<&IKernel::CopyPropPermissions>, {in(i32), in(i32)},
       ret(hresult)),
    Op("DropUserSession", Bind<&IKernel::DropUserSession>, {in(i32)}, ret(hresult)),
    Op("SetTransaction", Bind<&IKernel::SetTransaction>, {}, none),
    Op("DocPUpdateEventColor", Bind<&IKernel::DocPUpdateEventColor>, {in(i32), in(i32), in(wstr)},
       ret(hresult)),
    Op("DocPColorList", Bind<&IKernel::DocPColorList>, {in(i32), out(var)}, ret(hresult)),
    Op("DocGetScriptSource", Bind<&IKernel::DocGetScriptSource>, {in(wstr), out(wstr)},
       ret(hresult)),
    Op("DocUpdateScriptSource", Bind<&IKernel::DocUpdateScriptSource>, {in(wstr)}, ret(hresult)),
    Op("GetChangeLog", Bind<&IKernel::GetChangeLog>, {in(wstr), out(var)}, ret(hresult)),
    Op("GetFoldersLevel", Bind<&IKernel::GetFoldersLevel>, {in(i32), out(var)}, ret(hresult)),
    Op("InsertFolder", Bind<&IKernel::InsertFolder>, {in(i32), in(wstr), out(i32)}, ret(hresult)),
    Op("UpdateFolder", Bind<&IKernel::UpdateFolder>, {in(i32), in(wstr)}, ret(hresult)),
    Op("DeleteFolder", Bind<&IKernel::DeleteFolder>, {in(i32)}, ret(hresult)),
    Op("UpdateFolderParent", Bind<&IKernel::UpdateFolderParent>, {in(i32), in(i32)}, ret(hresult)),
    Op("AttachFolder", Bind<&IKernel::AttachFolder>, {in(i32), in(i32)}, ret(hresult)),
    Op("DetachFolder", Bind<&IKernel::DetachFolder>, {in(i32), in(i32)}, ret(hresult)),
    Op("GetFolderDocs", Bind<&IKernel::GetFolderDocs>, {in(i32), out(var)}, ret(hresult)),
    Op("GetAllDocs", Bind<&IKernel::GetAllDocs>, {in(i32), out(var)}, ret(hresult)),
    Op("DocRename", Bind<&IKernel::DocRename>, {in(i32), in(var, kRowByIndex)}, ret(hresult)),
    Op("DocDelete", Bind<&IKernel::DocDelete>, {in(i32)}, ret(hresult)),
    Op("GetHistoryReport", Bind<&IKernel::GetHistoryReport>,
       {in(i32), in(var, kPackedTable), in(f32), out(date), out(var), out(wstr)}, ret(hresult)),
    Op("InsertParentLink", Bind<&IKernel::InsertParentLink>, {in(i32), in(i32), in(i32), in(i32)},
       ret(hresult)),
    Op("GetDocPropHist", Bind<&IKernel::GetDocPropHist>, {in(i32), in(i32), out(var)},
       ret(hresult)),
    Op("GetDocHist", Bind<&IKernel::GetDocHist>, {in(i32), out(var)}, ret(hresult)),
    Op("GetPermOwnersLevel", Bind<&IKernel::GetPermOwnersLevel>, {in(i32), out(var)}, ret(i32)),
    Op("GetPermQuery", Bind<&IKernel::GetPermQuery>, {in(i32), out(var), out(var)}, ret(hresult)),
    Op("SetPermQuery", Bind<&IKernel::SetPermQuery>,
       {in(i32), in(var, kPackedTable), in(var, kPackedTable)}, ret(hresult)),
    Op("DocfCreateCopy", Bind<&IKernel::DocfCreateCopy>, {in(i32), in(i32), out(i32)},
       ret(hresult)),
    Op("CopyRolePermissions", Bind<&IKernel::CopyRolePermissions>, {in(i32), in(i32)},
       ret(hresult)),
    Op("StartRepByHTML", Bind<&IKernel::StartRepByHTML>,
       {in(i32), in(var, kPackedTable), out(wstr)}, ret(hresult)),
    Op("GetReportFromTable", Bind<&IKernel::GetReportFromTable>, {in(i32), in(i32), out(var)},
       ret(hresult)),
    Op("StartRepBySqlTable", Bind<&IKernel::StartRepBySqlTable>,
       {in(i32), in(var, kPackedTable), out(wstr)}, ret(hresult)),
    Op("GetSqlTable", Bind<&IKernel::GetSqlTable>, {in(wstr), out(var), out(var), out(wstr)},
       ret(hresult)),
    Op("GetAccessFromTable", Bind<&IKernel::GetAccessFromTable>,
       {in(i32), in(i32), out(var), out(wstr)}, ret(hresult)),
    Op("SaveHistoryReport", Bind<&IKernel::SaveHistoryReport>, {in(i32), in(var, kRowByIndex)},
       ret(hresult)),
    Op("RunCrit", Bind<&IKernel::RunCrit>, {in(var, kPackedTable), in(i32)}, ret(hresult)),
    Op("Provider_Generic", Bind<&IKernel::Provider_Generic>,
       {in(var, kPackedTable), out(var), in(var, kPackedTable), out(var), in(i32)}, ret(hresult)),
    Op("DocFInsValList", Bind<&IKernel::DocFInsValList>,
       {in(i32), in(var, kPackedTable), in(i32), out(wstr), in(var, kPackedTable)}, ret(i32)),
    Op("DownLoadVersionEx", Bind<&IKernel::DownLoadVersionEx>, {out(var), out(wstr)}, ret(hresult)),
    Op("WellcomeEx", Bind<&IKernel::WellcomeEx>, {in(wstr), in(wstr), in(wstr)}, ret(i32)),
    Op("CopyStatPermissions", Bind<&IKernel::CopyStatPermissions>, {in(i32), in(i32)},
       ret(hresult)),
    Op("GetResourceFPathByDescr", Bind<&IKernel::GetResourceFPathByDescr>, {in(wstr), out(wstr)},
       ret(i32)),
    Op("StartQueryBySqlTable", Bind<&IKernel::StartQueryBySqlTable>,
       {in(i32), in(var, kPackedTable), out(wstr)}, ret(hresult)),
    Op("QGetUserOff", Bind<&IKernel::QGetUserOff>, {out(var)}, ret(hresult)),
    Op("DeleteEvent", Bind<&IKernel::DeleteEvent>, {in(i32)}, ret(hresult)),
    Op("GetLastDocUpdate", Bind<&IKernel::GetLastDocUpdate>, {in(i32), in(i32), out(date)},
       ret(hresult)),
    Op("Wellcome", Bind<&IKernel::Wellcome>,
       {in(wstr), in(wstr), in(wstr), out(wstr), in(i32), in(i32)}, ret(i32)),
    Op("HasWork", Bind<&IKernel::HasWork>, {out(i32)}, ret(i32)),
    Op("GetFolderDocList", Bind<&IKernel::GetFolderDocList>, {in(i32), out(var)}, ret(hresult)),
    Op("DocFGetPropertiesRbnList", Bind<&IKernel::DocFGetPropertiesRbnList>,
       {in(i32), in(i32), in(i32), out(var)}, ret(hresult)),
};

// [[noreturn]] is what lets every non-void stub below end without a return statement, including
// GetProtokolMethod, which would otherwise have to build a Variant. The name passed in is the only
// thing that tells the caller which operation is missing.
[[noreturn]] void NotBuilt(const char* operation) { throw orb::NotImplemented(operation); }

}  // namespace

// The declaration is a function-local static, so it is built on the first call only and every
// later caller gets the same object for the rest of the program. The language makes concurrent
// first calls wait for that one initialization.
const orb::InterfaceDecl& KernelInterface() {
  // The table and the parent declaration are held by reference to objects of static lifetime, so
  // neither can dangle.
  static const orb::InterfaceDecl decl{"IKernel", kKernelRepositoryId, kKernelIid,
                                       true,      kOperations,         &orb::AppServerInterface()};
  return decl;
}

// The row is {} with none, so this is void with no arguments; a caller learns of failure only
// through the exception.
void IKernel::Commit() { NotBuilt("Commit"); }
// Same shape as Commit: no parameters and no return value, so the thrown NotImplemented is the
// only failure signal.
void IKernel::Rollback() { NotBuilt("Rollback"); }
// Follows its row: the fourth parameter is the single out(wstr), taken as std::string&; the
// closing in(wstr) is what sets it apart from Wellcome's six parameters.
int32_t IKernel::WellcomeNN(const std::string&, const std::string&, const std::string&,
                            std::string&, int32_t, int32_t, const std::string&) {
  NotBuilt("WellcomeNN");
}
// Ten parameters in row order; only the sixth (out(var), Variant&) and the eighth (out(i32),
// int32_t&) are written back, and the rest are inputs.
int32_t IKernel::RegisterUser(const std::string&, const std::string&, const std::string&,
                              const std::string&, int32_t, Variant&, int32_t, int32_t&,
                              const std::string&, const std::string&) {
  NotBuilt("RegisterUser");
}
// Its row is wrapped in CancelsRunning, a scheduling mark that the dispatcher reads from the
// table; an override keeps the plain void, no-argument shape.
void IKernel::DisconnectUser() { NotBuilt("DisconnectUser"); }
// Its row is wrapped in RunsBeside, so an override may be entered while another call on the same
// object is under way and must allow for that.
int32_t IKernel::UserNotification() { NotBuilt("UserNotification"); }
// The count comes back through the out(i32) reference, separate from the ret(i32) result.
int32_t IKernel::HasMail(int32_t&) { NotBuilt("HasMail"); }
int32_t IKernel::SubMail() { NotBuilt("SubMail"); }
// Only row in the table with ret(var), so it alone returns a Variant by value instead of an
// int32_t result.
Variant IKernel::GetProtokolMethod() { NotBuilt("GetProtokolMethod"); }
// ret(hresult) rows still return int32_t in C++; the return kind in the row, not the C++ type,
// separates them from ret(i32) rows.
int32_t IKernel::NewProtocol() { NotBuilt("NewProtocol"); }
// The output list comes first (out(var)), ahead of the inputs; the in(chr) sixth entry maps to a
// plain char.
int32_t IKernel::vocGetValue(Variant&, const std::string&, const std::string&, int32_t, int32_t,
                             char, const std::string&) {
  NotBuilt("vocGetValue");
}
// Both int32_t& parameters are outputs, after the name and the input number.
int32_t IKernel::vocInsertValue(const std::string&, int32_t, int32_t&, int32_t&) {
  NotBuilt("vocInsertValue");
}
// The second entry is in(var, kScalar), so the new value arrives as a const Variant& that holds a
// single value, not a table.
int32_t IKernel::vocUpdateValue(const std::string&, const Variant&, int32_t, int32_t, int32_t,
                                const std::string&, const std::string&) {
  NotBuilt("vocUpdateValue");
}
// Both inputs only, with the result in the ret(i32) value.
int32_t IKernel::vocDeleteValue(const std::string&, int32_t) { NotBuilt("vocDeleteValue"); }
int32_t IKernel::vocExchangeValue(const std::string&, int32_t, int32_t) {
  NotBuilt("vocExchangeValue");
}
// Seven inputs and no outputs; the outcome is carried by the ret(hresult) return alone.
int32_t IKernel::vocInsertValueData(const std::string&, int32_t, int32_t, const std::string&,
                                    const std::string&, int32_t, int32_t) {
  NotBuilt("vocInsertValueData");
}
// One string input and ret(hresult); there is no out parameter.
int32_t IKernel::vocEmpty(const std::string&) { NotBuilt("vocEmpty"); }
// All three parameters are inputs, so whatever it finds comes back only through the int32_t
// return.
int32_t IKernel::vocGetValueId(int32_t, const std::string&, const std::string&) {
  NotBuilt("vocGetValueId");
}
// The single output is the trailing Variant&, after the three inputs.
int32_t IKernel::voclnkGetValues(const std::string&, const std::string&, int32_t, Variant&) {
  NotBuilt("voclnkGetValues");
}
// Row {} with none: void, no arguments, like Commit.
void IKernel::voclnkInsertValue() { NotBuilt("voclnkInsertValue"); }
// The fourth entry is in(var, kPackedTable), so the values arrive as one packed table in a const
// Variant&.
int32_t IKernel::voclnkSetValues(const std::string&, const std::string&, int32_t, const Variant&) {
  NotBuilt("voclnkSetValues");
}
// Two out(var) entries, filled in row order.
int32_t IKernel::GetUsrList(Variant&, Variant&) { NotBuilt("GetUsrList"); }
int32_t IKernel::GetUsrInfo(int32_t, const std::string&, Variant&) { NotBuilt("GetUsrInfo"); }
// A single string input; ret(i32) carries the outcome.
int32_t IKernel::DropUser(const std::string&) { NotBuilt("DropUser"); }
// The log text is the out(wstr), with ret(hresult) as the status.
int32_t IKernel::GetLog(std::string&) { NotBuilt("GetLog"); }
// Three plain int32_t inputs, unlike RegisterUser's strings, with ret(hresult).
int32_t IKernel::RegisterUserL(int32_t, int32_t, int32_t) { NotBuilt("RegisterUserL"); }
// The display text comes back through the trailing std::string& (out(wstr)).
int32_t IKernel::vocGetDisplayValue(const std::string&, int32_t, int32_t, std::string&) {
  NotBuilt("vocGetDisplayValue");
}
// Two string inputs, then one string output.
int32_t IKernel::vocGetNameByCode(const std::string&, const std::string&, std::string&) {
  NotBuilt("vocGetNameByCode");
}
// One out(var) and ret(hresult).
int32_t IKernel::GetConnectionList(Variant&) { NotBuilt("GetConnectionList"); }
// One int32_t input and ret(hresult); there are no outputs.
int32_t IKernel::CheckSchemaID(int32_t) { NotBuilt("CheckSchemaID"); }
// Parameter kinds are mixed: two ints, a string, an int, then the out(wstr) text.
int32_t IKernel::vocGetMaskedDisplayValue(int32_t, int32_t, const std::string&, int32_t,
                                          std::string&) {
  NotBuilt("vocGetMaskedDisplayValue");
}
int32_t IKernel::GetWorkList(Variant&) { NotBuilt("GetWorkList"); }
// Same row shape as DownLoadVersionEx: an out(var) followed by an out(wstr).
int32_t IKernel::DownLoadVersion(Variant&, std::string&) { NotBuilt("DownLoadVersion"); }
int32_t IKernel::VersionInfo(std::string&) { NotBuilt("VersionInfo"); }
// No parameters; ret(hresult) is the only result.
int32_t IKernel::RefreshPackages() { NotBuilt("RefreshPackages"); }
// Two int32_t inputs here, then the out(var) content, so it is not the same signature as
// IDocuments::GetFileContent.
int32_t IKernel::GetFileContent(int32_t, int32_t, Variant&) { NotBuilt("GetFileContent"); }
// The out(var) list precedes the in(i32), as the row orders them; swapping them would no longer
// match the row.
int32_t IKernel::GetQueryList(Variant&, int32_t) { NotBuilt("GetQueryList"); }
// in(chr) maps to a plain char parameter, not an integer.
int32_t IKernel::UpdateSettled(int32_t, char) { NotBuilt("UpdateSettled"); }
// The middle entry is in(var, kRowByIndex): a const Variant& holding one row addressed by index.
int32_t IKernel::UpdateFileContent(int32_t, const Variant&, int32_t) {
  NotBuilt("UpdateFileContent");
}
int32_t IKernel::UpdateDocKind(int32_t, int32_t) { NotBuilt("UpdateDocKind"); }
// The int32_t& third parameter is the out(i32) id; the fourth, after it, is an input.
int32_t IKernel::InsertFile(int32_t, const Variant&, int32_t&, int32_t) { NotBuilt("InsertFile"); }
// Takes two inputs here, one more than IDocuments::DeleteFile.
int32_t IKernel::DeleteFile(int32_t, int32_t) { NotBuilt("DeleteFile"); }
int32_t IKernel::UpdateFile(int32_t, const Variant&, int32_t) { NotBuilt("UpdateFile"); }
// The status text is the out(wstr) third parameter, and an in(i32) follows it.
int32_t IKernel::LockDocument(int32_t, int32_t, std::string&, int32_t) { NotBuilt("LockDocument"); }
// Three inputs, no outputs.
int32_t IKernel::UnlockDocument(int32_t, int32_t, int32_t) { NotBuilt("UnlockDocument"); }
// Three parameters, ending in out(wstr); this row has no fourth input as LockDocument's has.
int32_t IKernel::LockCheckDocument(int32_t, int32_t, std::string&) {
  NotBuilt("LockCheckDocument");
}
// Two strings and an int in, then the out(wstr) display text.
int32_t IKernel::GetResTreeMaskedDisplayValue(const std::string&, const std::string&, int32_t,
                                              std::string&) {
  NotBuilt("GetResTreeMaskedDisplayValue");
}
// The out(var) list comes before the in(i32), as in the row.
int32_t IKernel::GetSortedMUList(Variant&, int32_t) { NotBuilt("GetSortedMUList"); }
// The found id comes back through the int32_t& (out(i32)).
int32_t IKernel::GetResourceIDByDescr(const std::string&, int32_t&) {
  NotBuilt("GetResourceIDByDescr");
}
// A string in, the list out, with ret(hresult).
int32_t IKernel::GetResourceList(const std::string&, Variant&) { NotBuilt("GetResourceList"); }
// Two inputs ahead of the out(var) list.
int32_t IKernel::GetFilesList(int32_t, int32_t, Variant&) { NotBuilt("GetFilesList"); }
// Two ints in, one string out.
int32_t IKernel::DocPGetMU(int32_t, int32_t, std::string&) { NotBuilt("DocPGetMU"); }
int32_t IKernel::DocPGetMUList(int32_t, Variant&) { NotBuilt("DocPGetMUList"); }
int32_t IKernel::DocPGetVocabsList(Variant&) { NotBuilt("DocPGetVocabsList"); }
int32_t IKernel::DocPGetAllTablesList(Variant&) { NotBuilt("DocPGetAllTablesList"); }
// A table name string in, the field list out.
int32_t IKernel::DocPGetTableFieldsList(const std::string&, Variant&) {
  NotBuilt("DocPGetTableFieldsList");
}
// No parameters, so the session number can only come back through the int32_t return.
int32_t IKernel::DocFGetNumSession() { NotBuilt("DocFGetNumSession"); }
// Takes the number as its only in(i32), with ret(hresult).
int32_t IKernel::DocFFreeNumSession(int32_t) { NotBuilt("DocFFreeNumSession"); }
// Its row ends with none, so it is void even though it takes an in(i32).
void IKernel::CommitSession(int32_t) { NotBuilt("CommitSession"); }
// Same row shape as SavePoint: a string and then an int, both inputs.
int32_t IKernel::RollBackTo(const std::string&, int32_t) { NotBuilt("RollBackTo"); }
int32_t IKernel::SavePoint(const std::string&, int32_t) { NotBuilt("SavePoint"); }
// Six parameters; the second and the sixth are out(i32) references, and the rest are inputs.
int32_t IKernel::DocFInsertDocument(int32_t, int32_t&, int32_t, int32_t, int32_t, int32_t&) {
  NotBuilt("DocFInsertDocument");
}
// Two in(chr) entries (third and sixth) map to char, and the fifth is the out(wstr) message.
int32_t IKernel::DocFDeleteDocument(int32_t, const Variant&, char, int32_t, std::string&, char) {
  NotBuilt("DocFDeleteDocument");
}
// Outputs are the third (int32_t&) and the sixth (std::string&); the second is a packed table.
int32_t IKernel::DocFUpdateValueAll(int32_t, const Variant&, int32_t&, int32_t, int32_t,
                                    std::string&) {
  NotBuilt("DocFUpdateValueAll");
}
// The packed-table input comes first, then the out(var), then four int inputs.
int32_t IKernel::DocFGetValuesListUnion(const Variant&, Variant&, int32_t, int32_t, int32_t,
                                        int32_t) {
  NotBuilt("DocFGetValuesListUnion");
}
// The out(wstr) is third, and a char fifth matches the row's in(chr).
int32_t IKernel::DocFSetStatus(int32_t, int32_t, std::string&, int32_t, char, int32_t) {
  NotBuilt("DocFSetStatus");
}
int32_t IKernel::DocFGetStatus(int32_t, int32_t&) { NotBuilt("DocFGetStatus"); }
// Its name has a lower-case f, and it must stay spelt as in its row, not as the DocF operations
// are.
int32_t IKernel::DocfCalcView(int32_t, int32_t, int32_t, Variant&) { NotBuilt("DocfCalcView"); }
int32_t IKernel::DocFCalcStackAdd(const std::string&, int32_t, int32_t) {
  NotBuilt("DocFCalcStackAdd");
}
// Three outputs (std::string&, int32_t&, Variant&) sit between the leading and trailing int
// inputs.
int32_t IKernel::DocFCalcStackManage(int32_t, std::string&, int32_t&, Variant&, int32_t) {
  NotBuilt("DocFCalcStackManage");
}
int32_t IKernel::DocFDeleteCalcValues(int32_t, int32_t) { NotBuilt("DocFDeleteCalcValues"); }
// Eighteen parameters in row order: the outputs are the seventh (Variant&), the eighth and ninth
// (int32_t&), and the thirteenth is inout(i32). That last one is also int32_t&, so only the row
// tells an in-out reference from an output.
int32_t IKernel::DocFSearchXmlFetch(const std::string&, int32_t, int32_t, int32_t, const Variant&,
                                    int32_t, Variant&, int32_t&, int32_t&, const Variant&,
                                    const std::string&, const std::string&, int32_t&, int32_t,
                                    int32_t, int32_t, int32_t, int32_t) {
  NotBuilt("DocFSearchXmlFetch");
}
// Sixteen parameters: outputs at the seventh, eighth, ninth and sixteenth places; the fourteenth
// and fifteenth are packed tables. The name's "XML" differs in case from DocFSearchXmlFetch and
// has to match its own row.
int32_t IKernel::DocFSearchXMLValueFetch(const std::string&, int32_t, int32_t, int32_t,
                                         const Variant&, int32_t, Variant&, int32_t&, int32_t&,
                                         int32_t, const std::string&, const std::string&,
                                         const std::string&, const Variant&, const Variant&,
                                         int32_t&) {
  NotBuilt("DocFSearchXMLValueFetch");
}
// Thirteen parameters with ret(hresult); the outputs are the second, third, fourth and seventh,
// and two packed tables are inputs.
int32_t IKernel::DocFSearchXMLValueAnalitics(const std::string&, Variant&, int32_t&, Variant&,
                                             int32_t, int32_t, int32_t&, int32_t, const Variant&,
                                             int32_t, const Variant&, int32_t, const std::string&) {
  NotBuilt("DocFSearchXMLValueAnalitics");
}
// Twelve parameters: the second is inout(i32), and the tenth is out(date), which maps to double&;
// only the first and eleventh are inputs.
int32_t IKernel::DocFGetDocumentInfo(int32_t, int32_t&, std::string&, std::string&, std::string&,
                                     int32_t&, Variant&, int32_t&, int32_t&, double&, int32_t,
                                     int32_t&) {
  NotBuilt("DocFGetDocumentInfo");
}
// The out(var) list is third, and an in(i32) follows it.
int32_t IKernel::DocFGetPropertiesList(int32_t, int32_t, Variant&, int32_t) {
  NotBuilt("DocFGetPropertiesList");
}
// A string input third, then the out(var) list.
int32_t IKernel::DocFGetPropertiesListRes(int32_t, int32_t, const std::string&, Variant&) {
  NotBuilt("DocFGetPropertiesListRes");
}
// The answer comes back through the int32_t& (out(i32)).
int32_t IKernel::DocFPermCanCreate(int32_t, int32_t&) { NotBuilt("DocFPermCanCreate"); }
// Two out(var) lists between the leading ints and the trailing int.
int32_t IKernel::DocFPermGetPermissions(int32_t, int32_t, Variant&, Variant&, int32_t) {
  NotBuilt("DocFPermGetPermissions");
}
int32_t IKernel::DocPGetSQLdata(const std::string&, Variant&) { NotBuilt("DocPGetSQLdata"); }
// A string and an int in, the view out.
int32_t IKernel::DocPGetSqlView(const std::string&, int32_t, Variant&) {
  NotBuilt("DocPGetSqlView");
}
int32_t IKernel::DocFCalcGetFunctionList(int32_t, Variant&) { NotBuilt("DocFCalcGetFunctionList"); }
int32_t IKernel::DocFGetRefDocKinds(int32_t, Variant&) { NotBuilt("DocFGetRefDocKinds"); }
// One string in and two strings out, with an int input last.
int32_t IKernel::DocFGetSqlFromXml(const std::string&, std::string&, std::string&, int32_t) {
  NotBuilt("DocFGetSqlFromXml");
}
// The out(var) list is the third of four parameters.
int32_t IKernel::DocFGetNavList(int32_t, int32_t, Variant&, int32_t) { NotBuilt("DocFGetNavList"); }
int32_t IKernel::DocFGetHistory(int32_t, Variant&) { NotBuilt("DocFGetHistory"); }
int32_t IKernel::DocFGetJobStatistic(int32_t, Variant&) { NotBuilt("DocFGetJobStatistic"); }
// Both leading inputs are in(var, kScalar) values, and the last two parameters are outputs.
int32_t IKernel::DocFDocKindXMLExport(const Variant&, const Variant&, int32_t, Variant&, Variant&) {
  NotBuilt("DocFDocKindXMLExport");
}
// Three kScalar Variant inputs are mixed with ints, and a single out(var) comes last.
int32_t IKernel::DocFDataXMLExport(int32_t, const Variant&, const Variant&, int32_t, const Variant&,
                                   Variant&) {
  NotBuilt("DocFDataXMLExport");
}
// One kScalar input and three packed-table inputs, with no outputs.
int32_t IKernel::DocFXMLImport(const Variant&, const Variant&, const Variant&, const Variant&,
                               int32_t) {
  NotBuilt("DocFXMLImport");
}
// Two int32_t& outputs, then an out(date) taken as double&.
int32_t IKernel::DocFGetLastStatusEvent(int32_t, int32_t&, int32_t&, double&) {
  NotBuilt("DocFGetLastStatusEvent");
}
// A packed-table input and an out(var) list.
int32_t IKernel::DocFGetModifiedDocumentsList(const Variant&, Variant&) {
  NotBuilt("DocFGetModifiedDocumentsList");
}
// The DocC prefix is this row's own spelling; two string outputs follow the int.
int32_t IKernel::DocCGetKindInfo(int32_t, std::string&, std::string&) {
  NotBuilt("DocCGetKindInfo");
}
int32_t IKernel::DocFGetStatusList(int32_t, int32_t, int32_t, Variant&) {
  NotBuilt("DocFGetStatusList");
}
// Same row shape as DocFUpdateRefValuesList: three ints and a packed table, all inputs.
int32_t IKernel::DocFUpdateValueList(int32_t, int32_t, int32_t, const Variant&) {
  NotBuilt("DocFUpdateValueList");
}
int32_t IKernel::DocFUpdateRefValuesList(int32_t, int32_t, int32_t, const Variant&) {
  NotBuilt("DocFUpdateRefValuesList");
}
// Two outputs: the Variant& list and a trailing int32_t&.
int32_t IKernel::DocFGetValueList(int32_t, int32_t, int32_t, Variant&, int32_t&) {
  NotBuilt("DocFGetValueList");
}
// Outputs are the second and third (Variant&) and the fifth (std::string&); the fourth is a packed
// table.
int32_t IKernel::GetRepBySql(const std::string&, Variant&, Variant&, const Variant&, std::string&,
                             int32_t) {
  NotBuilt("GetRepBySql");
}
// The sixth entry is in(f32), the only float input besides GetHistoryReport's.
int32_t IKernel::GetRepHtml(const Variant&, const std::string&, Variant&, std::string&, int32_t,
                            float, int32_t) {
  NotBuilt("GetRepHtml");
}
// Two packed-table inputs, then a Variant& and a std::string& out.
int32_t IKernel::GetRepBySqlAccess(int32_t, const Variant&, const Variant&, Variant&, std::string&,
                                   int32_t) {
  NotBuilt("GetRepBySqlAccess");
}
// Two int32_t& outputs after the input id.
int32_t IKernel::DocFGetDocumentID(int32_t, int32_t&, int32_t&) { NotBuilt("DocFGetDocumentID"); }
// One out(wstr) and ret(hresult).
int32_t IKernel::CanWork(std::string&) { NotBuilt("CanWork"); }
int32_t IKernel::GetServerList(Variant&) { NotBuilt("GetServerList"); }
// Same row shape as StartRepByFile, StartRepByHTML, StartRepBySqlTable and StartQueryBySqlTable:
// an int, a packed table, an out(wstr).
int32_t IKernel::StartRepBySqlAccess(int32_t, const Variant&, std::string&) {
  NotBuilt("StartRepBySqlAccess");
}
// A kScalar input, an int, and the out(var) result.
int32_t IKernel::DocFGetXMLStatistic(const Variant&, int32_t, Variant&) {
  NotBuilt("DocFGetXMLStatistic");
}
// Three out(var) lists, filled in row order.
int32_t IKernel::GetUserListAll(Variant&, Variant&, Variant&) { NotBuilt("GetUserListAll"); }
int32_t IKernel::GetUserListInfo(int32_t, Variant&) { NotBuilt("GetUserListInfo"); }
// The two in(date) entries arrive as double by value, and the list comes back last.
int32_t IKernel::GetUserListArchive(double, double, const std::string&, Variant&) {
  NotBuilt("GetUserListArchive");
}
// A string in and a string out, with ret(hresult).
int32_t IKernel::Get_UserLog(const std::string&, std::string&) { NotBuilt("Get_UserLog"); }
// A packed-table input between an int and two strings, and a trailing int; there are no outputs.
int32_t IKernel::SendSMS(int32_t, const Variant&, const std::string&, const std::string&, int32_t) {
  NotBuilt("SendSMS");
}
// Two ints and a string in, then the out(var).
int32_t IKernel::DocFSearchLinkContext(int32_t, int32_t, const std::string&, Variant&) {
  NotBuilt("DocFSearchLinkContext");
}
int32_t IKernel::StartRepByFile(int32_t, const Variant&, std::string&) {
  NotBuilt("StartRepByFile");
}
int32_t IKernel::DocFGetNotNullListPlan(int32_t, Variant&) { NotBuilt("DocFGetNotNullListPlan"); }
// A string and a packed table in, then an int, then two outputs (std::string&, Variant&).
int32_t IKernel::RunProcedure(const std::string&, const Variant&, int32_t, std::string&, Variant&) {
  NotBuilt("RunProcedure");
}
// Two in(date) doubles by value, then a packed table.
int32_t IKernel::MakeChangeLog(double, double, const Variant&) { NotBuilt("MakeChangeLog"); }
int32_t IKernel::SessionBreakExec(int32_t) { NotBuilt("SessionBreakExec"); }
// Same row shape as CopyRolePermissions and CopyStatPermissions: two int inputs with ret(hresult).
int32_t IKernel::CopyPropPermissions(int32_t, int32_t) { NotBuilt("CopyPropPermissions"); }
int32_t IKernel::DropUserSession(int32_t) { NotBuilt("DropUserSession"); }
// Void and without parameters, from a {} row ending in none.
void IKernel::SetTransaction() { NotBuilt("SetTransaction"); }
// Two ints and a string, all inputs.
int32_t IKernel::DocPUpdateEventColor(int32_t, int32_t, const std::string&) {
  NotBuilt("DocPUpdateEventColor");
}
int32_t IKernel::DocPColorList(int32_t, Variant&) { NotBuilt("DocPColorList"); }
// A string in, its text out.
int32_t IKernel::DocGetScriptSource(const std::string&, std::string&) {
  NotBuilt("DocGetScriptSource");
}
// A single string input, with no output.
int32_t IKernel::DocUpdateScriptSource(const std::string&) { NotBuilt("DocUpdateScriptSource"); }
int32_t IKernel::GetChangeLog(const std::string&, Variant&) { NotBuilt("GetChangeLog"); }
// IKernel's row has one in(i32), while IDocuments::GetFoldersLevel takes two; each class follows
// its own table.
int32_t IKernel::GetFoldersLevel(int32_t, Variant&) { NotBuilt("GetFoldersLevel"); }
// Same parameter shape as IDocuments::InsertFolder: parent, name, and the new id out.
int32_t IKernel::InsertFolder(int32_t, const std::string&, int32_t&) { NotBuilt("InsertFolder"); }
int32_t IKernel::UpdateFolder(int32_t, const std::string&) { NotBuilt("UpdateFolder"); }
int32_t IKernel::DeleteFolder(int32_t) { NotBuilt("DeleteFolder"); }
// Same row shape as AttachFolder and DetachFolder: two int inputs with ret(hresult).
int32_t IKernel::UpdateFolderParent(int32_t, int32_t) { NotBuilt("UpdateFolderParent"); }
int32_t IKernel::AttachFolder(int32_t, int32_t) { NotBuilt("AttachFolder"); }
int32_t IKernel::DetachFolder(int32_t, int32_t) { NotBuilt("DetachFolder"); }
int32_t IKernel::GetFolderDocs(int32_t, Variant&) { NotBuilt("GetFolderDocs"); }
int32_t IKernel::GetAllDocs(int32_t, Variant&) { NotBuilt("GetAllDocs"); }
// The info is in(var, kRowByIndex), as in IDocuments::DocRename's signature.
int32_t IKernel::DocRename(int32_t, const Variant&) { NotBuilt("DocRename"); }
int32_t IKernel::DocDelete(int32_t) { NotBuilt("DocDelete"); }
// in(f32) third is a float, and out(date) fourth is a double&; a Variant& and a std::string&
// follow.
int32_t IKernel::GetHistoryReport(int32_t, const Variant&, float, double&, Variant&, std::string&) {
  NotBuilt("GetHistoryReport");
}
// Four int inputs, no outputs.
int32_t IKernel::InsertParentLink(int32_t, int32_t, int32_t, int32_t) {
  NotBuilt("InsertParentLink");
}
int32_t IKernel::GetDocPropHist(int32_t, int32_t, Variant&) { NotBuilt("GetDocPropHist"); }
int32_t IKernel::GetDocHist(int32_t, Variant&) { NotBuilt("GetDocHist"); }
// Unlike most rows near it, this one returns ret(i32).
int32_t IKernel::GetPermOwnersLevel(int32_t, Variant&) { NotBuilt("GetPermOwnersLevel"); }
// Two out(var) lists after the id.
int32_t IKernel::GetPermQuery(int32_t, Variant&, Variant&) { NotBuilt("GetPermQuery"); }
// Two packed-table inputs after the id, with no outputs.
int32_t IKernel::SetPermQuery(int32_t, const Variant&, const Variant&) { NotBuilt("SetPermQuery"); }
// Lower-case f again, and it must match its row; the new id is the int32_t& out.
int32_t IKernel::DocfCreateCopy(int32_t, int32_t, int32_t&) { NotBuilt("DocfCreateCopy"); }
int32_t IKernel::CopyRolePermissions(int32_t, int32_t) { NotBuilt("CopyRolePermissions"); }
int32_t IKernel::StartRepByHTML(int32_t, const Variant&, std::string&) {
  NotBuilt("StartRepByHTML");
}
// Two ints in, then the out(var).
int32_t IKernel::GetReportFromTable(int32_t, int32_t, Variant&) { NotBuilt("GetReportFromTable"); }
int32_t IKernel::StartRepBySqlTable(int32_t, const Variant&, std::string&) {
  NotBuilt("StartRepBySqlTable");
}
// Outputs: two Variant& and a std::string& after the string input.
int32_t IKernel::GetSqlTable(const std::string&, Variant&, Variant&, std::string&) {
  NotBuilt("GetSqlTable");
}
// Two ints in, then a Variant& and a std::string& out.
int32_t IKernel::GetAccessFromTable(int32_t, int32_t, Variant&, std::string&) {
  NotBuilt("GetAccessFromTable");
}
// The second parameter is one row by index, as in UpdateFile.
int32_t IKernel::SaveHistoryReport(int32_t, const Variant&) { NotBuilt("SaveHistoryReport"); }
// A packed table and an int, both inputs.
int32_t IKernel::RunCrit(const Variant&, int32_t) { NotBuilt("RunCrit"); }
// Its row matches IEquipment's Provider_Generic entry for entry: two packed-table inputs, each
// followed by an out(var), then the session number.
int32_t IKernel::Provider_Generic(const Variant&, Variant&, const Variant&, Variant&, int32_t) {
  NotBuilt("Provider_Generic");
}
// Two packed-table inputs, the second and fifth, and one std::string& out in fourth place.
int32_t IKernel::DocFInsValList(int32_t, const Variant&, int32_t, std::string&, const Variant&) {
  NotBuilt("DocFInsValList");
}
int32_t IKernel::DownLoadVersionEx(Variant&, std::string&) { NotBuilt("DownLoadVersionEx"); }
// Three string inputs, ret(i32), and no outputs.
int32_t IKernel::WellcomeEx(const std::string&, const std::string&, const std::string&) {
  NotBuilt("WellcomeEx");
}
int32_t IKernel::CopyStatPermissions(int32_t, int32_t) { NotBuilt("CopyStatPermissions"); }
// A string in, a path string out, with ret(i32).
int32_t IKernel::GetResourceFPathByDescr(const std::string&, std::string&) {
  NotBuilt("GetResourceFPathByDescr");
}
int32_t IKernel::StartQueryBySqlTable(int32_t, const Variant&, std::string&) {
  NotBuilt("StartQueryBySqlTable");
}
// One out(var) and ret(hresult).
int32_t IKernel::QGetUserOff(Variant&) { NotBuilt("QGetUserOff"); }
// One int input, no output.
int32_t IKernel::DeleteEvent(int32_t) { NotBuilt("DeleteEvent"); }
// Two ints in, then an out(date) taken as double&.
int32_t IKernel::GetLastDocUpdate(int32_t, int32_t, double&) { NotBuilt("GetLastDocUpdate"); }
// Six parameters; the fourth is the out(wstr), and there is no trailing string as WellcomeNN has.
int32_t IKernel::Wellcome(const std::string&, const std::string&, const std::string&, std::string&,
                          int32_t, int32_t) {
  NotBuilt("Wellcome");
}
// Same shape as HasMail: one int32_t& out and ret(i32).
int32_t IKernel::HasWork(int32_t&) { NotBuilt("HasWork"); }
// One int in, the list out, with ret(hresult).
int32_t IKernel::GetFolderDocList(int32_t, Variant&) { NotBuilt("GetFolderDocList"); }
// Three int inputs, then the out(var) list, with ret(hresult).
int32_t IKernel::DocFGetPropertiesRbnList(int32_t, int32_t, int32_t, Variant&) {
  NotBuilt("DocFGetPropertiesRbnList");
}

}  // namespace talvex::remote
