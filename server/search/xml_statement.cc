/*
 * Turns one XML text into a statement text. The XML goes in pieces as XML_SYS$, the user XML and
 * string filter are empty collections, PKG_XML's QUERY_FILTER fills the statement object, and its
 * pieces are joined.
 */
#include "server/search/xml_statement.h"

#include "platform/db/object_value.h"
#include "server/core/packages/pkg_xml.h"
#include "server/search/filter_collection.h"

namespace talvex::search {

std::string StatementFromXml(core::TPkgXml& pkg_xml, db::Session& session, const std::string& xml,
                             double query_mode, double permissions, int piece_chars) {
  db::ObjectValue xml_sys = FilterCollection(session, xml, piece_chars);
  db::ObjectValue xml_user = EmptyTextCollection(session);
  db::ObjectValue str_filter = EmptyTextCollection(session);
  db::ObjectValue statement;
  pkg_xml.QueryFilter(xml_sys, xml_user, str_filter, query_mode, statement, 1, permissions);
  return StatementText(statement);
}

}  // namespace talvex::search
