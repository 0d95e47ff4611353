#pragma once
// IReportXls: the interface of the report object (report streams of head documents, report
// SQL, HTML and Access reports). Plain, not dual: no IAppServer operations, and every method
// returns its HRESULT, which travels first in every reply, negative ones included; the
// [out,retval] value is an ordinary last out-parameter (RCode or res).
//
// One method per operation, in the interface's order (its wire form is the table of
// report_xls_interface.cc). Every method fails with NotImplemented (the client gets
// NO_IMPLEMENT) until the report object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/operation.h"
#include "platform/orb/remote_object.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kReportXlsIid[] = "90D9C79C-6B6E-4C9A-B992-89E94FB88018";
inline constexpr char kReportXlsRepositoryId[] = "IDL:TalvexServer/IReportXls:1.0";

class IReportXls : public orb::RemoteObject {
 public:
  // Creates the report provider on the client's session and a report run. Returns the HRESULT.
  virtual int32_t CreateReport();
  // The report stream of a head document and its subordinate documents. Returns the HRESULT.
  virtual int32_t GetBodyDoc(int32_t IdDoc, Variant& Doc);
  // The name index of the report stream. Returns the HRESULT.
  virtual int32_t GetIndex(Variant& IndTab);
  // Loads the report template document and its settings. Returns the HRESULT.
  virtual int32_t SetConfig(int32_t code, char delimiter);
  // Sets the default head document kind of the report. Returns the HRESULT.
  virtual int32_t SetDefaultHead(int32_t code);
  // Frees the report run and its provider. Returns the HRESULT.
  virtual int32_t DestroyReport();
  // Sets the report criteria rows. Returns the HRESULT; RCode is the retval.
  virtual int32_t SetFilter(const Variant& filter, int32_t& RCode);
  // Runs a report SQL with criteria: rows and column names. Returns the HRESULT (the number of
  // rows); RCode is the retval.
  virtual int32_t GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                              const Variant& crit, int32_t& RCode);
  // Runs an HTML report function with criteria: the HTML and an error text. Returns the
  // HRESULT; res is the retval.
  virtual int32_t GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                             std::string& emsg, int32_t& res);
  // Binds the object to the client's user number, contact id and connection, its "Kernel"
  // session and package wrappers. Returns the HRESULT; res is the retval.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection,
                               int32_t& res);
  // Releases the client's "Reports" session. Returns the HRESULT.
  virtual int32_t UnregisterUser();
  // Builds an Access database report file from report queries. Returns the HRESULT; RCode is
  // the retval.
  virtual int32_t GetRepBySqlAccess(int32_t regime, const Variant& listin, const Variant& listCrit,
                                    Variant& listout, std::string& emsg, int32_t& RCode);
  // Ends the client's registration. Returns the HRESULT.
  virtual int32_t DisconnectUser();
};

// The declaration of IReportXls's 13 operations (no base).
const orb::InterfaceDecl& ReportXlsInterface();

}  // namespace talvex::remote
