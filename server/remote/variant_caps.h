#pragma once
// Caps of the VARIANT parameters that the server reads (platform/orb/operation.h): the most
// elements of arrays of variants that one value may carry, nested arrays included, a byte array
// counting as one element. Each is named after the shape of what its operation reads there, so
// a table entry says what travels: in(var, kPackedTable), in(var, Rows(24)).
#include <cstddef>
#include <cstdint>

#include "platform/orb/operation.h"
#include "server/core/tables/input_bounds.h"

namespace talvex::remote::caps {

// A packed table image, a dataset packet, an XML transport table or a file's content: one
// byte array, whatever it holds.
inline constexpr uint32_t kPackedTable = orb::kFewElements;
// A number or a text (a code, a statement, a separated list, a name).
inline constexpr uint32_t kScalar = orb::kFewElements;
// One row of a few values read by index (a file's or a document's name, description, content
// type, content and text to index): the largest holds five.
inline constexpr uint32_t kRowByIndex = 16;
// One short row of at most eight values read by index (a resource's five).
inline constexpr uint32_t kShortRow = 8;

// Rows of an array that nothing else bounds: generous for any client, small for the server. The
// same rows bound what a packed table or data set packet from a client may unpack to.
inline constexpr uint32_t kMaxRows = core::kMaxInputRows;
// A flat array of values, one per row (the recipients' contact ids).
inline constexpr uint32_t kList = kMaxRows;
// An array of rows, each itself an array of `width` values.
constexpr uint32_t Rows(uint32_t width) { return kMaxRows * (width + 1); }

// All the arguments of a request to a factory or to an object that no client registered
// through (orb::Broker::SetUnregisteredRequestLimit): the greetings and registrations carry a
// few short texts and numbers, every other operation answers "not registered" at once. A
// client past it gets IMP_LIMIT, and each connection holds at most this much of a request
// before its object is registered; a registered client's requests keep the message size.
inline constexpr std::size_t kUnregisteredRequestOctets = std::size_t{64} << 10;

}  // namespace talvex::remote::caps
