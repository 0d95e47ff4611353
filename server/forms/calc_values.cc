#include "server/forms/calc_values.h"

#include <exception>

#include "platform/db/session.h"

namespace talvex::forms {

void DeleteCalcValues(db::Query& statement, int32_t document_id, int32_t repeat) {
  try {
    statement.SetVariable("DOCUMENT_ID", document_id);
    statement.SetVariable("REPEAT", repeat);
    statement.Execute();
    statement.GetSession()->Commit();
  } catch (const std::exception&) {
    try {
      if (statement.GetSession() != nullptr) statement.GetSession()->Rollback();
    } catch (const std::exception&) {
      // The statement's own failure is what the client needs to hear of.
    }
    throw;
  }
}

}  // namespace talvex::forms
