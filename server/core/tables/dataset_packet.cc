#include "server/core/tables/dataset_packet.h"

#include <stdexcept>

namespace talvex::core {

int32_t DataSetToVariant(db::Query&, Variant&) { throw std::logic_error("not built yet"); }
int64_t VariantToMemTable(TMemTable&, const Variant&) { throw std::logic_error("not built yet"); }
int16_t CountDataFields(const TMemTable&) { throw std::logic_error("not built yet"); }

}  // namespace talvex::core
