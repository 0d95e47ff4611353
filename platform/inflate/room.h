#pragma once
// The memory inflated bytes are made in (charged_inflate.h). One thread at a time.
#include <cstddef>
#include <cstdint>

namespace talvex::inflate {

// Memory for inflated bytes: below kMappedRoom from the heap; from it on pages mapped for it
// alone, which grow and shrink without a copy and go back to the system as soon as they are
// freed, so that what a refused or finished inflation leaves in the heaps stays small.
class Room {
 public:
  static constexpr std::size_t kMappedRoom = std::size_t{4} << 20;

  Room() = default;
  Room(Room&& other) noexcept;
  Room& operator=(Room&& other) noexcept;
  ~Room();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Makes it `size` bytes long, keeping the first `keep` of its bytes. Throws std::bad_alloc.
  void Resize(std::size_t size, std::size_t keep);
  // Whether it is mapped pages, which move without a copy; heap memory is copied as it grows
  // (the old room and the new at once).
  bool Mapped() const { return mapped_ != 0; }

 private:
  void Free();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the mapping's length, whole pages; 0 for heap memory
};

}  // namespace talvex::inflate
