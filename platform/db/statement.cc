#include "platform/db/statement.h"

#include <libpq-fe.h>

#include "platform/db/errors.h"

namespace talvex::db::internal {
namespace {
constexpr unsigned kByteaOid = 17;
}

void ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

void Params::Add(const Value& value, DataType type) {
  const bool bytes = type == otBLOB;
  const std::string* text = nullptr;
  if (!value.IsNull()) {
    if (bytes) {
      const Bytes b = value.AsBytes();
      text = &storage_.emplace_back(b.begin(), b.end());
    } else {
      text = &storage_.emplace_back(value.AsString());
      // Text parameters travel up to their first NUL: the rest would be lost unseen.
      if (text->find('\0') != std::string::npos) throw DbError("A text value cannot hold a NUL character");
    }
    // Oracle's rule: a zero-length string is NULL; a zero-length LOB stays an empty LOB.
    if (text->empty() && type != otBLOB && type != otCLOB) text = nullptr;
  }
  values_.push_back(text != nullptr ? text->data() : nullptr);
  lengths_.push_back(text != nullptr ? static_cast<int>(text->size()) : 0);
  formats_.push_back(bytes ? 1 : 0);
  types_.push_back(bytes ? kByteaOid : 0);
  signature_ += bytes ? 'b' : 't';
}

}  // namespace talvex::db::internal
