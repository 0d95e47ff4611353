// A report call's folder: names strictly checked, a folder no other call has, a stored file
// inflated no further than its bound, and everything removed with the call, links as links.
#include "server/immediate_reports/report_call_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "server/core/settings/pack_stream.h"

namespace talvex::immediate_reports {
namespace {

namespace fs = std::filesystem;

// `size` zero bytes as one zlib stream: a few hundred kilobytes for a hundred megabytes.
Variant PackedZeros(std::size_t size) {
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<uint8_t> packed;
  std::vector<unsigned char> zeros(1 << 20, 0), chunk(1 << 16);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const std::size_t n = std::min(size, zeros.size());
    size -= n;
    flush = size == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return Variant::ByteArray(std::move(packed));
}

Variant Packed(const std::string& text) {
  std::istringstream in(text);
  return core::PackStream(in);
}

class ReportCallFolderTest : public ::testing::Test {
 protected:
  ReportCallFolderTest() {
    fs::remove_all(reports_);
    fs::create_directories(reports_);
    std::ofstream(reports_ / "other.txt") << "another call's file";
  }
  ~ReportCallFolderTest() override { fs::remove_all(reports_); }

  // What REPORTS holds besides other.txt, which must stay as it was, and this server's lock
  // file, which stays while it runs.
  std::vector<fs::path> Left() {
    std::ifstream in(reports_ / "other.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another call's file");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(reports_)) {
      if (entry.path().filename() != "other.txt" && entry.path().filename() != LockName()) {
        left.push_back(entry.path());
      }
    }
    return left;
  }
  // This server as its call folders and lock file name it.
  static std::string Instance() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::string(host) + "-" + std::to_string(getpid());
  }
  static std::string LockName() { return "server-" + Instance() + ".lock"; }

  const fs::path reports_ = fs::temp_directory_path() / ("report_calls_" + std::to_string(getpid()));
};

TEST(ReportFileNameTest, OnlyPlainNamesThatNoProgramReadsAsAnOption) {
  const std::string longest(128, 'x');
  struct Case {
    std::string name;
    bool allowed;
  } cases[] = {
      {"out.txt", true}, {"отчет 2026.xls", true}, {"a", true}, {longest, true},
      {longest + "x", false}, {"", false}, {".", false}, {"..", false}, {".hidden", false},
      {"-rf", false}, {" x", false}, {"x ", false}, {"x.", false}, {"a/b", false},
      {"a\\b", false}, {"c:x", false}, {"a*", false}, {"a\nb", false}, {"a\x7f", false},
      {"a\xc2\x85", false}, {"a\xff", false}, {"a\xd0", false}, {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReportFileName(c.name), c.allowed);
  }
}

TEST_F(ReportCallFolderTest, EachCallWritesInAFolderOfItsOwnThatGoesWithIt) {
  {
    ReportCallFolder first(reports_), second(reports_);
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(first.Path().parent_path(), reports_);
    // Named after this server, which holds its lock file beside them.
    EXPECT_TRUE(first.Path().filename().string().starts_with("call-" + Instance() + "-")) << first.Path();
    EXPECT_TRUE(fs::exists(reports_ / LockName()));
    EXPECT_EQ(fs::status(first.Path()).permissions(), fs::perms::owner_all);
    first.WriteFile("other.txt", Packed("текст"));
    std::ifstream in(first.Path() / "other.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "текст");
    EXPECT_THROW(first.WriteFile("../other.txt", Variant::ByteArray({})), std::invalid_argument);
    // What the command leaves goes too; a link goes as a link.
    fs::create_directory(first.Path() / "made by the command");
    fs::create_symlink(reports_ / "other.txt", first.Path() / "link");
    EXPECT_EQ(Left().size(), 2u);
  }
  EXPECT_EQ(Left(), std::vector<fs::path>{});
}

TEST_F(ReportCallFolderTest, AStoredFileInflatesNoFurtherThanTheBound) {
  const Variant bomb = PackedZeros(kMaxReportFileBytes + 1);
  ASSERT_LT(bomb.Bytes().size(), std::size_t{1} << 20);
  {
    ReportCallFolder call(reports_);
    EXPECT_THROW(call.WriteFile("bomb.bin", bomb), core::PackError);
    EXPECT_LE(fs::file_size(call.Path() / "bomb.bin"), kMaxReportFileBytes);
  }
  EXPECT_EQ(Left(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace talvex::immediate_reports
