// Packed table images from outside: reading must fail cleanly or give a table that writes an
// image which reads back to the same image.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "server/core/tables/any_array.h"

namespace {

using talvex::core::EAnyArrayError;
using talvex::core::NullAware;
using talvex::core::TAnyArray;

void ReadEveryCell(TAnyArray& table) {
  for (int32_t r = 0; r < table.Count(); ++r) {
    for (int32_t c = 0; c < table.TypesCount(); ++c) {
      if (table.Types(c) == talvex::core::akNested) {
        ReadEveryCell(table.GetNested(r, c));
      } else {
        (void)table.GetValue(r, c);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool compressed = data[0] & 1;
  const NullAware aware = (data[0] & 2) ? NullAware::kOn : NullAware::kOff;
  TAnyArray table(aware);
  try {
    table.LoadFromBuffer(std::span(data + 1, size - 1), compressed);
  } catch (const EAnyArrayError&) {
    return 0;
  }
  std::vector<uint8_t> image = table.SaveToBuffer(false);
  TAnyArray again(aware);
  again.LoadFromBuffer(image, false);
  if (again.SaveToBuffer(false) != image) std::abort();
  try {
    ReadEveryCell(again);  // nested cells made here are untyped, so read the copy
  } catch (const talvex::VariantError&) {
    // a date outside the calendar cannot be shown as text: not our concern here
  }
  return 0;
}
