#pragma once
// One-row tables from loose values: the column kinds come from the values themselves, a
// variant array among them is spread into a count cell and one cell per element, and the
// table goes straight into a variant byte array. Tables made here are NullAware.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array_arg.h"

namespace talvex::core {

// The kind of a plain value's column, by its tag.
uint8_t VarRecKindToColumnKind(AnyArrayArg::Tag tag);
// The kind of a variant array element's column, by its variant type code.
uint8_t VarTypeToColumnKind(uint16_t vtype);
// The variant stored for a plain value: as AddRow stores it, except that an object gives 0
// (its nested cell stays empty).
Variant VarRecToVariant(const AnyArrayArg& arg);
// One kind per output column of the row that PackArgsToVariant builds.
std::vector<uint8_t> ArgsColumnKinds(const std::vector<AnyArrayArg>& args);

// The one-row table's image in a byte array. Throws what TAnyArray and the conversions throw
// (a non-array variant gets an integer column, so a text in it must be a number).
Variant PackArgsToVariant(const std::vector<AnyArrayArg>& args, bool compress);

// The generic SQL provider's answer to a failed request, uncompressed: 6 (the index of the last
// cell), the request's cells 1 to 3 (operation word first), -201, the message, the SQL text.
Variant PackProviderErrorReply(const std::string& operation, const std::string& request_cell2,
                               const std::string& request_cell3, const std::string& message,
                               const std::string& sql);

}  // namespace talvex::core
