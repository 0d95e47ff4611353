#pragma once
// SharedPool: one pool of small blocks that live long, taken from any thread under one lock.
// std::pmr::synchronized_pool_resource keeps a pool per thread: a server thread that lives for
// one connection made fresh chunks for the few blocks it took, and left them mostly empty.
#include <cstddef>
#include <memory_resource>
#include <mutex>

namespace talvex::host {

class SharedPool final : public std::pmr::memory_resource {
 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    return pool_.allocate(bytes, alignment);
  }
  void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
    std::lock_guard lock(mutex_);
    pool_.deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::mutex mutex_;
  // Chunks of at most 256 blocks: a chunk's count doubles as a pool grows, and the newest,
  // mostly unused, would stay as large as all the others together.
  std::pmr::unsynchronized_pool_resource pool_{std::pmr::pool_options{256, 0}};  // GUARDED_BY(mutex_)
};

}  // namespace talvex::host
