#include "server/core/tables/any_array_arg.h"

#include "platform/text/cp1251.h"

namespace talvex::core {

AnyArrayArg::AnyArrayArg(char v)
    : tag_(Tag::kChar), value_(text::Cp1251ToUtf8(std::string_view(&v, 1))) {}

AnyArrayArg AnyArrayArg::Currency(int64_t ten_thousandths) {
  return AnyArrayArg(Tag::kCurrency, Variant::Currency(ten_thousandths));
}

}  // namespace talvex::core
