#include "platform/db/client_query.h"

#include "platform/db/errors.h"
#include "platform/db/sql_lexer.h"

namespace talvex::db::internal {

void CheckClientQuery(std::string_view sql) {
  bool first = true, ended = false;
  for (const Token& t : Lex(sql)) {
    if (t.kind == Token::kSpace || t.kind == Token::kComment) continue;
    if (ended) throw DbError("A client statement must be one statement: the text holds more than one");
    if (first && !t.Is('(') && !t.IsWord("select") && !t.IsWord("with") && !t.IsWord("values") &&
        !t.IsWord("table")) {
      throw DbError("A client statement must be a query (SELECT, WITH, VALUES or TABLE): " +
                    std::string(t.text.substr(0, 30)));
    }
    first = false;
    ended = t.Is(';');
  }
  if (first) throw DbError("SQL text is empty");
}

}  // namespace talvex::db::internal
