#pragma once
// A Jet 4 file (Access 2000-2003 .mdb) held in memory to fill report tables: a table is emptied
// and refilled with rows by field name, its page maps, counters and every index rebuilt, and the
// result is saved as a new file renamed into place.
//
// All or nothing: FillTable checks every row before it changes the image, and works on a copy,
// so a refusal (a JetError naming the table, field or index) leaves the file as it was. Not safe
// for use from several threads at once.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/catalog.h"
#include "platform/jet/page_image.h"
#include "platform/jet/table_definition.h"
#include "platform/jet/value.h"

namespace talvex::jet {

class JetFile {
 public:
  // Reads the file whole (refusing one over 2 GB) and checks that it is Jet 4 without password
  // or encryption and that its catalog reads.
  static JetFile Open(const std::string& path);
  // The same for the file's bytes; max_size bounds the file (2 GB at most) now and as fills
  // grow it: a larger one is refused, and a fill that would grow it past max_size refused
  // with its table named.
  static JetFile FromBytes(std::vector<std::uint8_t> bytes, std::uint64_t max_size = kMaxFileSize);

  // The catalog's tables, system and linked ones included.
  const std::vector<CatalogTable>& Tables() const { return catalog_; }

  // The definition of a user table found by name as Jet finds it (case-insensitive).
  TableDefinition Table(const std::string& name) const;

  // Empties `table` and appends `rows`; rows[i][k] goes into the field whose name matches
  // columns[k] without regard to case. Autonumber fields get the table's next numbers.
  void FillTable(const std::string& table, const std::vector<std::string>& columns,
                 const std::vector<std::vector<Value>>& rows);

  // Writes the image to a new file beside `path` and renames it into place.
  void Save(const std::string& path) const;

  const PageImage& Image() const { return image_; }
  // The file's bytes, taken out: the file is left empty.
  std::vector<std::uint8_t> TakeBytes() && { return std::move(image_).TakeBytes(); }

 private:
  explicit JetFile(PageImage image);
  // FillTable, whose growth past the largest size is refused without the table named.
  void Fill(const std::string& table, const std::vector<std::string>& columns,
            const std::vector<std::vector<Value>>& rows);
  PageImage image_;
  std::vector<CatalogTable> catalog_;
};

}  // namespace talvex::jet
