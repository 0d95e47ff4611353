#include "platform/db/statement.h"

#include <libpq-fe.h>

#include <string_view>

#include "platform/db/errors.h"

namespace talvex::db::internal {
namespace {
constexpr unsigned kByteaOid = 17;
}

void ResultDeleter::operator()(pg_result* result) const { PQclear(result); }

void Params::Add(const Value& value, DataType type) {
  const bool bytes = type == otBLOB;
  std::string_view data;
  if (bytes && value.kind() == Value::Kind::kBytes) {
    // Sent from where the value keeps them (a file's content is not copied): a copy of the
    // value holds them while they wait.
    const Bytes& b = kept_.emplace_back(value).ByteString();
    data = std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  } else if (!value.IsNull()) {
    if (bytes) {
      const Bytes b = value.AsBytes();
      data = storage_.emplace_back(b.begin(), b.end());
    } else {
      data = storage_.emplace_back(value.AsString());
      // Text parameters travel up to their first NUL: the rest would be lost unseen.
      if (data.find('\0') != std::string_view::npos) throw DbError("A text value cannot hold a NUL character");
    }
  }
  // Oracle's rule: a zero-length string is NULL; a zero-length LOB stays an empty LOB.
  const bool empty_lob = !value.IsNull() && data.empty() && (type == otBLOB || type == otCLOB);
  values_.push_back(empty_lob ? "" : data.empty() ? nullptr : data.data());
  lengths_.push_back(static_cast<int>(data.size()));
  formats_.push_back(bytes ? 1 : 0);
  types_.push_back(bytes ? kByteaOid : 0);
  signature_ += bytes ? 'b' : 't';
}

}  // namespace talvex::db::internal
