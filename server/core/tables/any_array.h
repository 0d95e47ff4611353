#pragma once
// TAnyArray: the typed table in which most lists cross the wire. A table declares its column
// kinds once and then holds fixed-size rows; it writes itself into a flat image (optionally one
// zlib stream) carried in a variant byte array and rebuilds itself from one. A nested cell owns
// a whole table, so one value can carry a tree of tables.
//
// Cells are held as values, not as image bytes: text cells keep their code page 1251 bytes
// (the image's form; GetValue/SetValue speak UTF-8), float cells their 10 extended bytes, so
// an image read and written again comes out byte for byte the same.
//
// A table belongs to one thread at a time. Failures throw the EAnyArrayError family; a failed
// operation leaves what it already changed, except loading, which leaves the table cleared.
//
// A table read from an image (a client's input) holds what it takes charged to the memory of
// the reading thread's call (platform/call) for as long as it keeps those rows, and is charged
// before it makes them, the inflated image too while it is read: past the user's share or the
// total, loading throws ORA-04030 (db::OracleError) and leaves the table cleared.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array_arg.h"
#include "server/core/tables/extended_float.h"
#include "server/core/tables/input_bounds.h"

namespace talvex::core {

// Column kinds, one byte each in the image.
enum AnyArrayKind : uint8_t {
  akInteger = 0,   // int32
  akByte = 1,      // 0..255
  akFloat = 2,     // 10-byte extended, read back as double
  akString = 3,    // text
  akDateTime = 4,  // TDateTime double
  akNested = 5,    // an owned TAnyArray
  akNull = 6,      // no value; valid only with NullAware::kOn
};

// Fixed per service when a table is made. On: kind akNull is valid, a date cell holding 0 reads
// back as Null, and an invalid kind reads "Invalid %d type" (off: "Invalid %d element type").
enum class NullAware : bool { kOff = false, kOn = true };

class EAnyArrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EAnyArrayValuesError : public EAnyArrayError {  // untyped table, row counts
 public:
  using EAnyArrayError::EAnyArrayError;
};
class EAnyArrayTypesError : public EAnyArrayError {  // empty kind list
 public:
  using EAnyArrayError::EAnyArrayError;
};
class EAnyArrayTypeError : public EAnyArrayError {  // invalid kind byte
 public:
  using EAnyArrayError::EAnyArrayError;
};
class EAnyArrayValueError : public EAnyArrayError {  // one cell: bounds, range, nesting
 public:
  using EAnyArrayError::EAnyArrayError;
};
class EAnyArrayImageError : public EAnyArrayError {  // an image that is not a sound table
 public:
  using EAnyArrayError::EAnyArrayError;
};
class EAnyArrayImageTooLarge : public EAnyArrayImageError {  // past the size its reader allows
 public:
  using EAnyArrayImageError::EAnyArrayImageError;
};

// The parts of an uncompressed image, in bytes.
struct AnyArrayPackedSize {
  int64_t header = 8;
  int64_t kinds = 0;
  int64_t data = 0;
  int64_t tail = 0;  // texts and nested images
  int64_t Total() const { return header + kinds + data + tail; }
};

class TAnyArray {
 public:
  // Row slots are reserved in steps of this many rows.
  static constexpr int32_t kCapacityStep = 4096;
  // Reading refuses images that nest tables deeper than this, inflate past this size or hold
  // more values than this, nested tables included: images come from clients (input_bounds.h).
  static constexpr int kMaxImageDepth = 64;
  static constexpr size_t kMaxInflatedImageBytes = kMaxInputBytes;
  static constexpr int64_t kMaxImageCells = kMaxInputCells;

  explicit TAnyArray(NullAware null_aware);
  static TAnyArray CreateTyped(const std::vector<uint8_t>& kinds, NullAware null_aware);
  // LoadFromVariant into a new table.
  static TAnyArray CreateFromVariant(const Variant& image, bool compressed, NullAware null_aware,
                                     size_t max_image_bytes = kMaxInflatedImageBytes);
  TAnyArray(TAnyArray&&) noexcept;
  TAnyArray& operator=(TAnyArray&&) noexcept;
  TAnyArray(const TAnyArray&) = delete;  // use Assign: copies are deep and may fail
  TAnyArray& operator=(const TAnyArray&) = delete;
  ~TAnyArray();

  NullAware null_aware() const { return null_aware_; }

  // Clears the table, then declares the columns. An empty list fails with
  // EAnyArrayTypesError, an invalid kind with EAnyArrayTypeError naming its 1-based position;
  // either leaves the table cleared.
  void SetTypes(const std::vector<uint8_t>& kinds);
  // Frees every row with its texts and nested tables; the table becomes untyped.
  void Clear();

  int32_t TypesCount() const { return static_cast<int32_t>(types_.size()); }
  uint8_t Types(int32_t col) const;  // the kind of a column
  int32_t RowSize() const { return row_size_; }
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  // Row slots reserved: the next multiple of kCapacityStep above the largest count set, or
  // exactly the count of a loaded image; shrinking keeps it.
  int32_t Capacity() const { return capacity_; }

  // Grows (zero-filled rows) or shrinks the table to n rows; returns n.
  int32_t SetCount(int32_t n);
  // Appends a row and stores one value per column through SetValue; returns its index. The
  // row is added first: when a value fails, the row stays, filled up to that column.
  int32_t AddRow(const std::vector<AnyArrayArg>& values);

  // Converts the value to the column's kind. A Boolean stores 1/0 in a byte column (-1 would
  // not fit). A nested column accepts only 0 (leaves the cell as it is); fill it through
  // GetNested. Conversion failures throw VariantError.
  void SetValue(int32_t row, int32_t col, const Variant& value);
  // Integer, byte: integer; float: double; string: text; date: date (Null for 0 when
  // NullAware); nested and akNull: Empty (use GetNested for the table).
  Variant GetValue(int32_t row, int32_t col) const;
  // The table owned by a nested cell, made empty and untyped on first access. Valid until its
  // row is removed or the table is cleared, loaded or destroyed.
  TAnyArray& GetNested(int32_t row, int32_t col);

  // Sizes of the uncompressed image; fail on an untyped table or untyped nested table.
  AnyArrayPackedSize GetPackedSize() const;
  int64_t PackedSize() const { return GetPackedSize().Total(); }
  // An image as one zlib level-9 stream, as SaveToBuffer(true) writes it, holding no more than
  // its bytes.
  static std::vector<uint8_t> Compress(const std::vector<uint8_t>& image);

  // The image, as one zlib stream (level 9) when compress is set. Images over 2 GiB fail.
  std::vector<uint8_t> SaveToBuffer(bool compress) const;
  // Replaces the contents with the image. Never reads past it and never trusts it: an image
  // that is short, inconsistent, trailed by extra bytes or does not inflate fails with
  // EAnyArrayImageError (an invalid kind with EAnyArrayTypeError), one that would inflate to
  // (or, uncompressed, holds) more than `max_image_bytes` with EAnyArrayImageTooLarge before
  // more of it is inflated: a reader that allows less than kMaxInflatedImageBytes says so.
  // What it inflates and makes is charged first (see above).
  void LoadFromBuffer(std::span<const uint8_t> image, bool compressed,
                      size_t max_image_bytes = kMaxInflatedImageBytes);
  // The same through a one-dimensional byte array with lower bound 0.
  Variant SaveToVariant(bool compress) const;
  void LoadFromVariant(const Variant& image, bool compressed,
                       size_t max_image_bytes = kMaxInflatedImageBytes);
  // A deep copy of other (through its image).
  void Assign(const TAnyArray& other);

 private:
  // Alternative i holds a cell of kind i.
  using Cell = std::variant<int32_t, uint8_t, Extended80, std::string, double,
                            std::unique_ptr<TAnyArray>, std::monostate>;
  using Row = std::unique_ptr<Cell[]>;

  Row NewRow() const;
  bool IsValidKind(uint8_t kind) const;
  void RequireTyped() const;
  void CheckCell(int32_t row, int32_t col) const;
  void Reserve(int32_t count);
  void WriteImage(uint8_t* out) const;  // exactly PackedSize() bytes
  // LoadFromBuffer with a budget of values and of image bytes (Assign copies the server's own
  // tables unbounded).
  void LoadImage(std::span<const uint8_t> image, bool compressed, int64_t max_cells,
                 size_t max_bytes);
  // `cells_left` counts down the values still allowed over the whole image; what the rows take
  // is charged to `held` before they are made.
  void ReadImage(std::span<const uint8_t> image, int depth, int64_t& cells_left, call::Charge& held);

  NullAware null_aware_;
  std::vector<uint8_t> types_;
  int32_t row_size_ = 0;
  int32_t capacity_ = 0;
  std::vector<Row> rows_;
  call::Charge held_;  // what the rows read from an image take, nested tables' included
};

}  // namespace talvex::core
