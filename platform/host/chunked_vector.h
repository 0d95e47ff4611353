#pragma once
// ChunkedVector: a sequence that grows a chunk of kChunk elements at a time and never moves
// what it holds. For a store that only grows and lasts as long as the process: a vector doubles,
// so up to half of its block is slack, and each growth copies every element into a new block
// carved from whatever the heap holds at that moment. (std::deque does not move either, but
// its blocks hold 512 bytes: a few elements each, a heap block per few elements.)
#include <cstddef>
#include <utility>
#include <vector>

namespace talvex::host {

template <class T, std::size_t kChunk>
class ChunkedVector {
  static_assert(kChunk > 0);

 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t index) { return chunks_[index / kChunk][index % kChunk]; }
  const T& operator[](std::size_t index) const { return chunks_[index / kChunk][index % kChunk]; }

  void push_back(T&& value) {
    if (size_ % kChunk == 0) {
      chunks_.emplace_back();
      chunks_.back().reserve(kChunk);
    }
    chunks_.back().push_back(std::move(value));
    ++size_;
  }

  // Calls f(element) in order.
  template <class F>
  void ForEach(F&& f) {
    for (std::vector<T>& chunk : chunks_) {
      for (T& element : chunk) f(element);
    }
  }

 private:
  std::vector<std::vector<T>> chunks_;  // each reserved to kChunk; only the last is not full
  std::size_t size_ = 0;
};

}  // namespace talvex::host
