#include "server/core/tables/query_binders.h"

#include <stdexcept>

namespace talvex::core {

int32_t BindQueryParams(const TAnyArray&, db::Query&, int32_t) { throw std::logic_error("not built yet"); }
int32_t BindDataSetParams(const TAnyArray&, db::Query&, int32_t) { throw std::logic_error("not built yet"); }
int32_t DeclareQueryParams(const TAnyArray&, db::Query&, int32_t) { throw std::logic_error("not built yet"); }
void ReadQueryParams(const TAnyArray&, const db::Query&, int32_t, Variant&) { throw std::logic_error("not built yet"); }
db::DataType AnyArrayTypeToOracleType(uint8_t, db::DataType fallback) { return fallback; }

}  // namespace talvex::core
