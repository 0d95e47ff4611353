/*
 * Tests the settings utilities. PackStream writes a whole input stream as one zlib level-9 byte
 * array, and UnpackStream or UnpackBytes inflates it back, refusing anything that is not exactly
 * one complete stream or that inflates past a byte cap. The pack tests build their input in
 * memory, pack it, and check both the array and what comes back out. The bound tests also count
 * what reaches the output and what is charged to a call::Charge. The last tests cover the process
 * list, the OS and domain names, and the formatting helpers.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <regex>
#include <sstream>

#include "server/core/settings/pack_stream.h"
#include "server/core/settings/string_helpers.h"
#include "server/core/settings/system_info.h"

namespace talvex::core {
namespace {

TEST(PackStream, RoundTripsFromTheStreamsStart) {
  std::string data;
  // 100000 bytes of a repeating pattern (i * 7 mod 251), so the zlib stream holds real content and
  // not one run of a single byte.
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 % 251);
  std::istringstream in(data);
  in.seekg(500);  // packing rewinds first
  Variant packed = PackStream(in);
  ASSERT_TRUE(packed.IsByteArray());
  EXPECT_EQ(packed.LowBound(), 0);
  EXPECT_EQ(packed.Bytes()[0], 0x78);  // zlib header
  EXPECT_EQ(packed.Bytes()[1], 0xDA);  // of level 9

  std::ostringstream out;
  // Writing a prefix first checks that UnpackStream appends at the output's current position
  // instead of replacing what is there.
  out << "head:";
  UnpackStream(packed, out);
  EXPECT_EQ(out.str(), "head:" + data);
}

// A zlib stream with no content is a 2-byte header, a 2-byte final empty block and a 4-byte
// Adler-32 checksum: 2 + 2 + 4 = 8.
TEST(PackStream, AnEmptyStreamIsTheEightByteStreamOfNothing) {
  std::istringstream in("");
  Variant packed = PackStream(in);
  EXPECT_EQ(packed.Bytes().size(), 8u);
  std::ostringstream out;
  UnpackStream(packed, out);
  EXPECT_EQ(out.str(), "");
}

TEST(UnpackStream, RefusesWhatIsNotOneWholeStreamAndCapsTheSize) {
  std::istringstream in(std::string(100000, 'x'));
  const std::vector<uint8_t> good = PackStream(in).Bytes();
  // Dropping the last 5 bytes cuts into the checksum, so the inflater runs out of input before the
  // stream ends.
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  std::vector<uint8_t> trailing = good;
  // One extra byte after a complete stream must be refused as well.
  trailing.push_back(0);
  struct Case {
    Variant packed;
    size_t cap;
    const char* error;
  };
  const Case cases[] = {
      {Variant("text"), kMaxUnpackedSize, "the value is not a byte array"},
      {Variant::ByteArray({}), kMaxUnpackedSize, "the data end before the stream"},
      {Variant::ByteArray({1, 2, 3}), kMaxUnpackedSize, "incorrect header check"},
      {Variant::ByteArray(cut), kMaxUnpackedSize, "the data end before the stream"},
      {Variant::ByteArray(trailing), kMaxUnpackedSize, "data after the end of the stream"},
      {Variant::ByteArray(good), 99999, "the unpacked data exceed 99999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::ostringstream out;
    try {
      UnpackStream(c.packed, out, c.cap);
      ADD_FAILURE() << "unpacked";
    } catch (const PackError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("UnpackStream() error\r\n") + c.error);
    }
  }
  std::ostringstream out;
  // The cap is inclusive: 99999 fails for these 100000 bytes, while a cap of exactly 100000
  // passes.
  UnpackStream(Variant::ByteArray(good), out, 100000);  // exactly at the cap
  EXPECT_EQ(out.str().size(), 100000u);
}

// A counting stream: how many bytes reached it.
class CountingBuffer : public std::streambuf {
 public:
  // The number of bytes written. The bytes are only counted, never kept, so the test can measure
  // output without storing megabytes of it.
  size_t count = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
  // Returning c rather than eof reports the single-character write as a success, so the stream
  // never turns bad.
  int_type overflow(int_type c) override {
    ++count;
    return c;
  }
};

// A stream of a few kilobytes that inflates to far more than the bound is refused as soon as
// it passes it: no more than the bound reaches the stream, and the bytes' reader holds only a
// chunk before it refuses; one within the bound comes back whole.
TEST(UnpackBytes, RefusesAStreamPastItsBoundAfterCountingItAndReadsOneWithin) {
  // 64 MiB of zeros deflates to a few kilobytes, which makes a small input with a very large
  // inflated size.
  std::vector<uint8_t> zeros(size_t{64} << 20);
  uLongf size = compressBound(zeros.size());
  std::vector<uint8_t> bomb(size);
  ASSERT_EQ(compress2(bomb.data(), &size, zeros.data(), zeros.size(), 1), Z_OK);
  bomb.resize(size);
  // The source is freed before inflating, so the test never holds both full-size buffers at once.
  zeros = {};
  const Variant packed = Variant::ByteArray(std::move(bomb));
  // 1 MiB is 1048576 bytes, the number the refusal message below gives.
  constexpr size_t kBound = size_t{1} << 20;

  CountingBuffer counted;
  std::ostream out(&counted);
  EXPECT_THROW(UnpackStream(packed, out, kBound), UnpackBoundError);
  EXPECT_LE(counted.count, kBound);
  call::Charge held;  // no call here: the server's own, never refused
  try {
    UnpackBytes(packed, kBound, held);
    ADD_FAILURE() << "unpacked";
  } catch (const UnpackBoundError& e) {
    EXPECT_EQ(std::string(e.what()), "UnpackStream() error\r\nthe unpacked data exceed 1048576 bytes");
  }

  // A refused UnpackBytes leaves nothing charged to held.
  EXPECT_EQ(held.bytes(), 0);
  EXPECT_EQ(UnpackBytes(packed, size_t{64} << 20, held).size(), size_t{64} << 20);
  EXPECT_EQ(held.bytes(), int64_t{64} << 20);  // charged with the bytes it made
  const std::string text = "содержимое";
  std::istringstream in(text);
  // The text is ten Cyrillic letters of two UTF-8 bytes each, so its 20 bytes meet the bound of 20
  // exactly.
  EXPECT_EQ(UnpackBytes(PackStream(in), 20, held), std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_THROW(UnpackBytes(Variant::ByteArray({1, 2, 3}), kBound, held), PackError);
}

TEST(PackStream, AStreamThatCannotBeReadRaises) {
  std::istringstream in("data");
  in.setstate(std::ios::badbit);
  std::stringbuf* none = nullptr;
  // An istream built on a null buffer starts with badbit set, so every read from it fails.
  std::istream broken(none);
  EXPECT_THROW(PackStream(broken), PackError);
}

TEST(SystemInfo, ListsThisProcessInTheServerListLayout) {
  // The stale entry would fail the regex below, so the test also proves that ListProcesses
  // replaces the list rather than appending to it.
  std::vector<std::string> list{"stale"};
  ListProcesses(list);
  const std::regex line(
      R"((\d+) - (.*)\( Размер:\d+ HandleCount:\d+ PageFileBytes:\d+ WorkingSet:\d+\))");
  bool found_self = false;
  for (const std::string& entry : list) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(entry, m, line)) << entry;
    // Each line starts with a process id; the test's own process must be among the entries.
    if (std::stoi(m[1]) == getpid()) {
      found_self = true;
      EXPECT_EQ(std::string(m[2]), "talvex_core_set");  // the kernel keeps 15 characters
    }
  }
  EXPECT_TRUE(found_self);

  // These checks expect a non-Windows build: a non-empty OS name, IsWinNT false, and a domain name
  // without the text "(none)".
  EXPECT_NE(GetOSName(), "");
  EXPECT_FALSE(IsWinNT());
  EXPECT_EQ(GetNetDomainName().find("(none)"), std::string::npos);
}

TEST(StringHelpers, FormatStrAndIfThenStr) {
  EXPECT_EQ(FormatStr("Сервер %s. Подключений : %d", {"TServer", 2}),
            "Сервер TServer. Подключений : 2");
  // A format with more specifiers than arguments throws text::FormatError.
  EXPECT_THROW(FormatStr("%d", {}), text::FormatError);
  EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
  EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
}

}  // namespace
}  // namespace talvex::core
