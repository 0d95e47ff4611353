#include "server/kernel/file_steps.h"

#include "server/archive/file_info.h"

namespace talvex::kernel {

using archive::InfoContent;
using archive::InfoElement;
using archive::InfoInteger;
using archive::InfoText;

archive::FileNamesRow FileNamesFromInfo(const Variant& info) {
  return {InfoText(InfoElement(info, 0, 3)), InfoText(InfoElement(info, 1, 3)), db::Value(),
          InfoInteger(InfoElement(info, 2, 3))};
}

archive::NewFileRow NewFileFromInfo(const Variant& info) {
  return {InfoText(InfoElement(info, 0, 4)), InfoText(InfoElement(info, 1, 4)), db::Value(),
          InfoText(InfoElement(info, 2, 4)), InfoContent(InfoElement(info, 3, 4)), {}};
}

archive::FileContentRow FileContentFromInfo(const Variant& info) {
  return {InfoText(InfoElement(info, 0, 2)), InfoContent(InfoElement(info, 1, 2)), {}};
}

}  // namespace talvex::kernel
