#pragma once
// The report stream: the binary records that GetBodyDoc and GetIndex hand to clients, written
// little-endian without alignment. Names travel as indexes of the run's name table; texts and
// names as code page 1251 bytes (a character without one becomes '?'), their lengths counting
// those bytes.
//
//   head         'O' + 8-bit name index, or 'N' + 16-bit from index 256 on
//   group open   'C' + 8-bit name index, or 'D' + 16-bit from index 256 on
//   group close  'U'
//   field        flag byte 0x80 + flags, name index, then unless empty: length, text, and the
//                format index when bit 2 is set
//   section      'S', letter, 32-bit size (bytes after it up to and including 'E'), content, 'E'
//
// Field flags: bits 0-1 the length class (0 no text, 1 8-bit, 2 16-bit, 3 32-bit length);
// bit 2 a format index follows the text; bit 3 both indexes are 8-bit (both 255 or less).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace talvex::reports {

class ReportStream {
 public:
  // Told the bytes the stream's buffer is about to hold before it allocates them (while it grows,
  // its old room and the new one at once; then the new; 0 once cleared); it throws to refuse, and
  // the record that needed the room is then not written.
  using RoomCheck = std::function<void(size_t bytes)>;

  // Texts up to this many bytes take a 16-bit length, longer ones a 32-bit one.
  static constexpr size_t kMaxShortText = 64000;
  // The most bytes of a name the index section stores (its one-byte length).
  static constexpr size_t kMaxStoredName = 255;

  void Head(uint16_t name);
  void GroupOpen(uint16_t name);
  void GroupClose();
  // A field record of `text` (UTF-8). A text that is empty once the characters up to ' ' are
  // trimmed from both ends is an empty field (class 0, no length, text or format index);
  // otherwise the text is written whole, blanks included. Format index 0 means none.
  void Field(uint16_t name, uint16_t format, std::string_view text);
  // The index section 'I' of `names` (UTF-8, each beginning with its type letter): the count,
  // 5 reserved zero bytes, one (32-bit offset, 8-bit length) entry per name, then each name
  // without its type letter, cut to kMaxStoredName bytes. Offsets count from the count field.
  void IndexSection(std::span<const std::string> names);

  const std::string& Bytes() const { return bytes_; }
  // Empties the stream and lets its room go.
  void Clear();
  void SetRoomCheck(RoomCheck check) { check_ = std::move(check); }

 private:
  void Index(uint16_t index, bool narrow);
  // Room for `more` bytes past the end, checked before the buffer grows (by doubling).
  void Room(size_t more);

  std::string bytes_;
  RoomCheck check_;
};

}  // namespace talvex::reports
