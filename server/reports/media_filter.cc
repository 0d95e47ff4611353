#include "server/reports/media_filter.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace talvex::reports {
namespace {

// Little-endian reads that answer nothing once the data runs out.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}

  std::optional<uint16_t> U16() {
    if (data_.size() - pos_ < 2) return std::nullopt;
    const uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::optional<int32_t> I32() {
    const std::optional<uint16_t> low = U16();
    if (!low) return std::nullopt;
    const std::optional<uint16_t> high = U16();
    if (!high) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*low) | static_cast<uint32_t>(*high) << 16);
  }
  // At most `count` items of `size` bytes fit what is left: no reservation beyond the data.
  size_t Fitting(size_t count, size_t size) const {
    return std::min(count, (data_.size() - pos_) / size);
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// A list of ids; false when the data ran out inside it (the ids read whole are kept).
bool ReadIds(Reader& in, std::vector<int32_t>& ids) {
  const std::optional<uint16_t> count = in.U16();
  if (!count) return false;
  ids.reserve(in.Fitting(*count, 4));
  for (uint16_t i = 0; i < *count; ++i) {
    const std::optional<int32_t> id = in.I32();
    if (!id) return false;
    ids.push_back(*id);
  }
  return true;
}

// One block appended to `tree`; false when the data ran out inside it or before it.
bool ReadBlock(Reader& in, std::vector<TTreeFltrBlock>& tree) {
  const std::optional<uint16_t> count = in.U16();
  if (!count) return false;
  TTreeFltrBlock& block = tree.emplace_back();
  block.reserve(in.Fitting(*count, 6));
  for (uint16_t i = 0; i < *count; ++i) {
    const std::optional<int32_t> id = in.I32();
    if (!id) return false;
    const std::optional<uint16_t> next = in.U16();
    if (!next) return false;
    block.push_back({*id, *next});
  }
  return true;
}

}  // namespace

void TDocReportFltr::Clear() {
  // Their room goes too: a run keeps its filter's bytes charged (MostHeldBytes).
  std::vector<int32_t>().swap(FFilterList1);
  std::vector<int32_t>().swap(FFilterList2);
  std::vector<TTreeFltrBlock>().swap(FTree);
  std::vector<std::vector<int32_t>>().swap(FTreeIds);
}

size_t TDocReportFltr::MostHeldBytes(std::span<const uint8_t> data) {
  const size_t blocks = Reader(data).U16().value_or(0);
  return 2 * data.size() + 128 * blocks;
}

void TDocReportFltr::LoadFromStream(std::span<const uint8_t> data) {
  Clear();
  Reader in(data);
  const std::optional<uint16_t> n = in.U16();
  if (!n || *n == 0) return;
  if (*n == 1) {
    throw std::invalid_argument("Медиафильтр шаблона отчета испорчен: число блоков -1");
  }
  if (ReadIds(in, FFilterList1) && ReadIds(in, FFilterList2)) {
    for (int block = 0; block < *n - 2; ++block) {
      if (!ReadBlock(in, FTree)) break;
    }
  }
  FTreeIds.reserve(FTree.size());
  for (const TTreeFltrBlock& block : FTree) {
    std::vector<int32_t>& ids = FTreeIds.emplace_back();
    ids.reserve(block.size());
    for (const TTreeFltrEntry& entry : block) ids.push_back(entry.id);
  }
}

}  // namespace talvex::reports
