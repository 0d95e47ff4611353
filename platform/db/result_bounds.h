#pragma once
// How much of the server's memory the rows of statements may take: each result at most a
// bound (a result that passes it is refused as soon as it does, its statement cancelled and
// what was read freed), and all results read or held at once at most a total, so that one
// query cannot take the process's memory, nor a few of them together. Both are process-wide
// and safe to set from any thread; they count from the next statement.
#include <cstdint>

namespace talvex::db {

// What a reply carries: a result past it could not be answered anyway.
inline constexpr std::int64_t kDefaultMaxResultBytes = (std::int64_t{128} << 20) - (std::int64_t{64} << 10);
inline constexpr std::int64_t kDefaultResultMemoryBytes = std::int64_t{1} << 30;

// The bytes one result may hold (its values and a cell's 16 bytes each); 0 or less: the default.
void SetMaxResultBytes(std::int64_t bytes);
std::int64_t MaxResultBytes();
// The bytes all results of the process may hold at once; 0 or less: the default.
void SetResultMemoryBytes(std::int64_t bytes);
std::int64_t ResultMemoryBytes();
// What the results alive now hold, counted as the total counts it.
std::int64_t ResultMemoryInUse();

namespace internal {

// The bytes one result holds, counted against its bound and the process's total; given back
// when it goes. Add throws OracleError ORA-04030, with a text that names the bound it would
// pass, and then counts nothing more.
class ResultCharge {
 public:
  // `bound`: the bytes this result may hold.
  explicit ResultCharge(std::int64_t bound);
  ~ResultCharge();
  ResultCharge(const ResultCharge&) = delete;
  ResultCharge& operator=(const ResultCharge&) = delete;

  void Add(std::int64_t bytes);
  std::int64_t bytes() const { return bytes_; }

 private:
  std::int64_t bound_;
  std::int64_t bytes_ = 0;
  std::int64_t reserved_ = 0;  // taken from the total, in steps, ahead of bytes_
};

}  // namespace internal
}  // namespace talvex::db
