// Data set packets from outside (the "UPDATES" request): reading must fail cleanly or give a
// table that packs into a packet which reads and packs again to the same bytes. The first byte
// chooses what the rest is: odd, a body that the target packs itself (a stream the fuzzer
// changed would seldom inflate, leaving the body's reader unexplored); even, a whole packet.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/core/tables/dataset_packet.h"

using talvex::Variant;
using talvex::core::EDatasetPacketError;
using talvex::core::TMemTable;

namespace {

std::vector<uint8_t> PacketOfBody(const uint8_t* body, size_t size) {
  uLongf packed = compressBound(size);
  std::vector<uint8_t> packet(8 + packed);
  if (compress2(packet.data() + 8, &packed, body, size, 1) != Z_OK) std::abort();
  packet.resize(8 + packed);
  packet[0] = 8;
  for (int i = 0; i < 4; ++i) packet[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> input = (data[0] & 1) ? PacketOfBody(data + 1, size - 1)
                                             : std::vector<uint8_t>(data + 1, data + size);
  TMemTable table;
  try {
    talvex::core::VariantToMemTable(table, Variant::ByteArray(std::move(input)));
  } catch (const EDatasetPacketError&) {
    return 0;
  }
  if (static_cast<size_t>(talvex::core::CountDataFields(table)) != table.fields.size()) std::abort();
  Variant packet;
  talvex::core::MemTableToVariant(table, packet);
  TMemTable again;
  talvex::core::VariantToMemTable(again, packet);
  Variant repacked;
  talvex::core::MemTableToVariant(again, repacked);
  if (repacked.Bytes() != packet.Bytes()) std::abort();
  return 0;
}
