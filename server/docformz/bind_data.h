#pragma once
// The translated search's text and bind data as DOCUMENTS.DOCF_SEARCH_XML_STRING takes them.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/docformz/xml_search/dynamic_binder.h"

namespace talvex::docformz {

// The binder's element rows as a new T_DOCF_SEARCH_DYN_BIND_DATA on `session`.
inline db::ObjectValue BindDataValue(db::Session& session,
                                     const std::vector<BindElementRow>& rows) {
  db::ObjectValue data(session, "T_DOCF_SEARCH_DYN_BIND_DATA");
  data.Clear();
  for (const BindElementRow& row : rows) {
    db::ObjectValue& element = data.AppendObject();
    element.SetAttr("DATA_KIND", row.data_kind);
    if (row.s_param) element.SetAttr("S_PARAM", *row.s_param);
    if (row.n_param) element.SetAttr("N_PARAM", static_cast<double>(*row.n_param));
    if (row.ref_var) element.SetAttr("REF_VAR", static_cast<double>(*row.ref_var));
  }
  return data;
}

// The text without its CR LF pairs.
inline std::string WithoutCrLf(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 2);
  }
  return text;
}

}  // namespace talvex::docformz
