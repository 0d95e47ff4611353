#pragma once
// IAppServer: the data-provider interface from which the dual remote interfaces derive. Its
// seven operations reach every dual object; no object of this server exports a provider, so
// the defaults here are the whole of their behaviour: every call that names a provider fails
// with "Provider not exported: %s", and the provider names are Null.
#include <cstdint>
#include <string>

#include "platform/orb/operation.h"
#include "platform/orb/remote_object.h"
#include "platform/variant/variant.h"

namespace talvex::orb {

class IAppServer : public RemoteObject {
 public:
  virtual Variant AS_ApplyUpdates(const std::string& ProviderName, const Variant& Delta,
                                  int32_t MaxErrors, int32_t& ErrorCount, Variant& OwnerData);
  virtual Variant AS_GetRecords(const std::string& ProviderName, int32_t Count, int32_t& RecsOut,
                                int32_t Options, const std::string& CommandText, Variant& Params,
                                Variant& OwnerData);
  virtual Variant AS_DataRequest(const std::string& ProviderName, const Variant& Data);
  virtual Variant AS_GetProviderNames();
  virtual Variant AS_GetParams(const std::string& ProviderName, Variant& OwnerData);
  virtual Variant AS_RowRequest(const std::string& ProviderName, const Variant& Row,
                                int32_t RequestType, Variant& OwnerData);
  virtual void AS_Execute(const std::string& ProviderName, const std::string& CommandText,
                          Variant& Params, Variant& OwnerData);
};

// The base of every dual interface's declaration.
const InterfaceDecl& AppServerInterface();

}  // namespace talvex::orb
