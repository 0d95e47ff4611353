#pragma once
// Data pages (type 0x01): a header, a table of row offsets, and rows packed from the page's end
// downwards. Long-value pages have the same shape with "LVAL" in place of the owner's page.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/jet/page_image.h"

namespace talvex::jet {

inline constexpr std::size_t kDataHeaderSize = 14;
// The most a single row can take on an empty page.
inline constexpr std::size_t kMaxRowSize = kPageSize - kDataHeaderSize - 2;
// A row number is one byte.
inline constexpr std::size_t kMaxRowsPerPage = 255;

struct RowSpan {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
};

// Row pointers as Jet keeps them in maps and long values: page << 8 | row.
inline std::uint32_t RowPointer(std::uint32_t page, std::uint8_t row) { return page << 8 | row; }

// The row `row` of data page `page`; throws JetError when it is deleted or out of the page.
RowSpan RowAt(const PageImage& image, std::uint32_t page, std::uint32_t row);
RowSpan RowAt(const PageImage& image, std::uint32_t row_pointer);

// The live rows of a data page owned by `owner` (rows moved elsewhere are followed once).
std::vector<RowSpan> LiveRows(const PageImage& image, std::uint32_t page);

// Fills data pages one after another; `take_page` gives the next page number to write.
class DataPageWriter {
 public:
  template <typename TakePage>
  DataPageWriter(PageImage& image, const std::uint8_t owner[4], TakePage take_page)
      : image_(image), take_page_(std::move(take_page)) {
    for (int i = 0; i < 4; ++i) owner_[i] = owner[i];
  }
  ~DataPageWriter() = default;
  // Stores a row (at most kMaxRowSize bytes) and answers where it went.
  std::uint32_t Add(const std::string& row);
  // Writes the page being filled.
  void Flush();
  std::size_t FreeOnCurrentPage() const;

 private:
  PageImage& image_;
  std::function<std::uint32_t()> take_page_;
  std::uint8_t owner_[4];
  std::vector<std::uint8_t> page_;
  std::uint32_t page_number_ = 0;
  std::size_t rows_ = 0, top_ = kPageSize;
};

}  // namespace talvex::jet
