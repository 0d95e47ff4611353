#include "platform/inflate/room.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace talvex::inflate {
namespace {

std::size_t WholePages(std::size_t bytes) {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

Room::Room(Room&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

Room& Room::operator=(Room&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

Room::~Room() { Free(); }

void Room::Free() {
  if (mapped_ != 0) {
    munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = mapped_ = 0;
}

void Room::Resize(std::size_t size, std::size_t keep) {
  keep = std::min({keep, size, size_});
  if (size == 0) {
    Free();
    return;
  }
  if (size < kMappedRoom) {
    if (mapped_ == 0) {
      void* moved = std::realloc(data_, size);
      if (moved == nullptr) throw std::bad_alloc();
      data_ = static_cast<std::uint8_t*>(moved);
    } else {
      auto* heap = static_cast<std::uint8_t*>(std::malloc(size));
      if (heap == nullptr) throw std::bad_alloc();
      std::memcpy(heap, data_, keep);
      Free();
      data_ = heap;
    }
    size_ = size;
    return;
  }
  const std::size_t pages = WholePages(size);
  void* mapped = mapped_ != 0 ? mremap(data_, mapped_, pages, MREMAP_MAYMOVE)
                              : mmap(nullptr, pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  if (mapped_ == 0) {
    std::memcpy(mapped, data_, keep);
    Free();
  }
  data_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
  mapped_ = pages;
}

}  // namespace talvex::inflate
