/*
 * Turns a client's variant array of recipients into integer-array text such as "{3,7}".
 * RecipientIdsArray refuses a non-array or empty array, then joins each element's id, which
 * RecipientId reads by the element's variant type. A nested array or an unlisted type falls
 * through to the last refusal. Any refusal throws std::invalid_argument and drops the whole list.
 */
#include "server/directory/recipient_ids.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace talvex::directory {
namespace {

[[noreturn]] void Refuse(const std::string& why) {
  throw std::invalid_argument("Получатели: " + why);
}

// One recipient's id, or a refusal.
int32_t RecipientId(const Variant& v) {
  switch (v.type()) {
    case VarType::kSmallint:
    case VarType::kInteger:
    case VarType::kByte:
      if (!v.IsArray()) return v.ToInt32();
      break;
    case VarType::kDouble:
    case VarType::kSingle: {
      if (v.IsArray()) break;
      const double d = v.ToDouble();
      // A double counts only when it is whole and in range, so 12.0 gives 12, while 12.5 or 3e10
      // are refused.
      if (std::trunc(d) == d && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
      Refuse("не целое число " + VarToStr(v));
    }
    case VarType::kString:
    case VarType::kOleStr: {
      if (v.IsArray()) break;
      const std::string text = v.ToString();
      int32_t id = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
      // from_chars must consume the whole text, so " 12" and "12a" are refused, and so is an empty
      // text.
      if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return id;
      Refuse("не число \"" + text.substr(0, 64) + "\"");
    }
    default:
      break;
  }
  Refuse("недопустимое значение типа " + VarTypeName(v.VType()));
}

}  // namespace

std::string RecipientIdsArray(const Variant& recipients) {
  if (!recipients.IsVariantArray()) Refuse("ожидается массив");
  if (recipients.Elements().empty()) Refuse("пустой список");
  std::string text = "{";
  for (const Variant& element : recipients.Elements()) {
    if (text.size() > 1) text += ',';
    text += std::to_string(RecipientId(element));
  }
  return text + "}";
}

}  // namespace talvex::directory
