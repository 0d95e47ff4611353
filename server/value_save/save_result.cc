/*
 * Turns a numeric save result into a rounded status and, when it is non-zero, takes the identified
 * document id from DLIST.
 */
#include "server/value_save/save_result.h"

#include <cmath>

namespace talvex::value_save {

int32_t SaveStatus(double result, const db::ObjectValue& dlist, const std::string& err_msg,
                   int32_t& newid_doc, const std::function<void(const std::string&)>& line) {
  // For example, 2.6 gives 3 and -0.4 gives 0, so a result near zero returns early without
  // touching newid_doc.
  const auto status = static_cast<int32_t>(std::lround(result));
  if (status == 0) return status;
  // A DLIST that is not a collection counts as zero ids, so newid_doc stays unchanged.
  const int ids = dlist.IsCollection() ? dlist.ElementCount() : 0;
  if (ids > 1) {
    line(std::string(kSaveFailure) +
         "Проидентифицировано более одной записи. Требуется системная идентификация" + err_msg);
  }
  if (ids > 0) newid_doc = static_cast<int32_t>(dlist.Element(0).AsInteger());
  return status;
}

}  // namespace talvex::value_save
