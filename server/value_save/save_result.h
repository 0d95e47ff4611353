#pragma once
// What a document save through PKG_VALUES answers, from the package's result: the status is
// the result rounded; a result other than 0 names the document the package identified (the
// first of DLIST), with a protocol line when it identified more than one.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/object_value.h"

namespace talvex::value_save {

// The first words of a whole save's failure lines.
inline constexpr char kSaveFailure[] = "772. SQL ошибка при изменении значений(union) : ";

// Answers the status. When it is not 0: newid_doc := DLIST's first id (left as it is when DLIST
// is empty), and when DLIST holds more than one id, `line` writes kSaveFailure +
// "Проидентифицировано более одной записи. Требуется системная идентификация" + err_msg.
int32_t SaveStatus(double result, const db::ObjectValue& dlist, const std::string& err_msg,
                   int32_t& newid_doc, const std::function<void(const std::string&)>& line);

}  // namespace talvex::value_save
