#pragma once
// Private to the access layer: a libpq result owned by the layer, cleared when it goes.
#include <memory>

struct pg_result;

namespace talvex::db::internal {

struct ResultDeleter {
  void operator()(pg_result* result) const;
};
using ResultPtr = std::unique_ptr<pg_result, ResultDeleter>;

}  // namespace talvex::db::internal
