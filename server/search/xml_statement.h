#pragma once
// The statement PKG_XML builds from one XML text alone, as both objects' DocFGetSqlFromXml
// ask for it.
#include <string>

namespace talvex::db {
class Session;
}
namespace talvex::core {
class TPkgXml;
}

namespace talvex::search {

// `xml` in pieces of `piece_chars` characters on `session` as XML_SYS$, one empty text as
// XML_USER$ and as STR_FILTER; QUERY_FILTER with `query_mode`, PMASK 1 and `permissions`
// (its message is not read); the statement's pieces joined. Throws what the database throws.
std::string StatementFromXml(core::TPkgXml& pkg_xml, db::Session& session, const std::string& xml,
                             double query_mode, double permissions, int piece_chars);

}  // namespace talvex::search
