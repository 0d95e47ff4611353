// The base texts of an installation (get_xml_base) and the replication changes since a moment
// (PKG_REPLICATION), read on the main session, where both put the whole object back.
#include <exception>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/packages/pkg_replication.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/xml_transport.h"

namespace talvex::docformz {
namespace {

using db::otCLOB;
using db::otFloat;

constexpr char kLoadFailure[] = "802. SQL ошибка при загрузке XML : ";

const db::StatementSet kBaseTexts("docformz xml base", {
    {"qGet_XML",
     "begin\n"
     "  :result := get_xml_base(clob_prop$ => :clob_prop,\n"
     "                          clob_voc$ => :clob_voc,\n"
     "                          clob_res$ => :clob_res);\n"
     "end;",
     {{"RESULT", otFloat}, {"CLOB_PROP", otCLOB}, {"CLOB_VOC", otCLOB}, {"CLOB_RES", otCLOB}}},
});

}  // namespace

int32_t TDocFormz::LoadXML(Variant& CLOB1, Variant& CLOB2, Variant& CLOB3) {
  CLOB1 = CLOB2 = CLOB3 = Variant();
  if (!Registered()) return kSqlEof;
  try {
    // The object's statements and wrappers alike, so that no later call runs half on a
    // numbered session.
    FollowSession(MainSession());
    db::Query base(MainSession().get());
    kBaseTexts.Define(base, "qGet_XML");
    base.Execute();
    CLOB1 = forms::ClobTable(base.GetVariable("CLOB_PROP"));
    CLOB2 = forms::ClobTable(base.GetVariable("CLOB_VOC"));
    CLOB3 = forms::ClobTable(base.GetVariable("CLOB_RES"));
    return kOk;
  } catch (const std::exception& e) {
    CLOB1 = CLOB2 = CLOB3 = Variant();
    WriteUserProtocol(kLoadFailure + std::string(e.what()));
    return kSqlError;
  }
}

int32_t TDocFormz::LoadLastXML(double DATE, Variant& CLProp, Variant& CLVoc, Variant& Del_List) {
  CLProp = CLVoc = Del_List = Variant();
  if (!Registered()) return kSqlEof;
  try {
    FollowSession(MainSession());
    // A wrapper of this call alone.
    core::TPkgReplication replication;
    replication.SetSession(MainSession().get());
    db::Value voc, prop;
    db::ObjectValue deleted;  // not handed on: Del_List goes back empty
    replication.GetLastData(db::DateTime{DATE}, voc, prop, deleted);
    CLProp = forms::ClobTable(prop);
    CLVoc = forms::ClobTable(voc);
    return kOk;
  } catch (const std::exception& e) {
    CLProp = CLVoc = Variant();
    WriteUserProtocol(kLoadFailure + std::string(e.what()));
    return kSqlError;
  }
}

}  // namespace talvex::docformz
