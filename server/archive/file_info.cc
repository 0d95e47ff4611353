#include "server/archive/file_info.h"

#include <stdexcept>
#include <string>

namespace talvex::archive {

const Variant& InfoElement(const Variant& info, int index, int count) {
  if (!info.IsVariantArray() || static_cast<int>(info.Elements().size()) < count) {
    throw std::invalid_argument("Описание файла должно быть массивом из " + std::to_string(count) +
                                " элементов");
  }
  return info.Elements()[index];
}

db::Value InfoText(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  return db::Value(VarToStr(v));
}

db::Value InfoInteger(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  return db::Value(v.ToInt32());
}

db::Value InfoContent(const Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return db::Value();
  if (!v.IsByteArray()) throw std::invalid_argument("Содержимое файла должно быть массивом байт");
  return db::Value::BorrowedBytes(v.Bytes());
}

}  // namespace talvex::archive
