// Data set packets from outside (the "UPDATES" request): reading must fail cleanly or give a
// table that packs into a packet which reads and packs again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "server/core/tables/dataset_packet.h"

using talvex::Variant;
using talvex::core::EDatasetPacketError;
using talvex::core::TMemTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemTable table;
  try {
    talvex::core::VariantToMemTable(table, Variant::ByteArray(std::vector<uint8_t>(data, data + size)));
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
