#include "platform/inflate/charged_inflate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/errors.h"
#include "platform/testing/process_memory.h"
#include "platform/testing/zeros_stream.h"

namespace talvex::inflate {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

constexpr std::size_t kMiB = std::size_t{1} << 20;

Bytes Deflated(const Bytes& plain) {
  uLongf size = compressBound(plain.size());
  Bytes packed(size);
  EXPECT_EQ(compress2(packed.data(), &size, plain.data(), plain.size(), 9), Z_OK);
  packed.resize(size);
  return packed;
}

Bytes Text(std::size_t size) {
  Bytes text(size);
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>('a' + i * 7 % 26);
  return text;
}

Bytes Of(const Inflated& inflated) { return Bytes(inflated.bytes().begin(), inflated.bytes().end()); }

// The test process's resident memory at its peak since the last ResetPeakMemory, in bytes.
std::int64_t PeakResident() { return std::int64_t{1024} * testing::ProcessMemoryKib(getpid(), "VmHWM"); }

class ChargedInflateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    call::SetMemoryBytes(64 * kMiB);  // a holder's share: 16 MiB
    call::SetHolderSharePercent(25);
  }
  void TearDown() override {
    call_.reset();
    EXPECT_EQ(holder_->bytes(), 0);
    call::SetMemoryBytes(0);
    call::SetHolderSharePercent(0);
  }

  std::shared_ptr<call::Holder> holder_ = std::make_shared<call::Holder>();
  std::optional<call::Scope> call_{std::in_place, holder_, -1, true};
};

// Whatever does not inflate to what its reader allows fails with what went wrong, from every
// road, and leaves nothing charged.
TEST_F(ChargedInflateTest, RefusesWhatIsNotOneWholeStreamWithinItsBound) {
  const Bytes text = Text(300000);
  const Bytes good = Deflated(text);
  Bytes cut(good.begin(), good.end() - 10), trailing = good, bad_check = good;
  trailing.push_back(0);
  bad_check.back() ^= 1;
  struct Case {
    const char* what;
    Bytes stream;
    std::size_t bound;
    Fault fault;
    std::size_t count;
    const char* message;
  } cases[] = {
      {"not zlib", {1, 2, 3, 4}, kMiB, Fault::kNotZlib, 0, "incorrect header check"},
      {"empty", {}, kMiB, Fault::kEndsEarly, 0, "the stream ends early"},
      {"cut short", cut, kMiB, Fault::kEndsEarly, 0, "the stream ends early"},
      {"wrong check", bad_check, kMiB, Fault::kNotZlib, 0, "incorrect data check"},
      {"a byte after it", trailing, kMiB, Fault::kTrailing, 1, "1 bytes follow the end of the stream"},
      {"one byte past the bound", good, text.size() - 1, Fault::kTooLarge, text.size() - 1,
       "the stream inflates to more than 299999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int road = 0; road < 3; ++road) {
      SCOPED_TRACE(road);
      try {
        if (road == 0) ToMemory(c.stream, c.bound);
        if (road == 1) ToStatedSize(c.stream, c.bound);
        if (road == 2) InflatedSize(c.stream, c.bound);
        ADD_FAILURE() << "inflated";
      } catch (const InflateError& e) {
        EXPECT_EQ(e.fault(), c.fault);
        EXPECT_EQ(e.count(), c.count);
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      EXPECT_EQ(holder_->bytes(), 0);
    }
  }
  // A stream that ends before its stated size.
  try {
    ToStatedSize(good, text.size() + 1);
    ADD_FAILURE() << "inflated";
  } catch (const InflateError& e) {
    EXPECT_EQ(e.fault(), Fault::kShort);
    EXPECT_EQ(e.count(), text.size());
    EXPECT_EQ(std::string(e.what()), "the stream inflates to 300000 bytes, not the stated 300001");
  }
}

// Within its bound a stream comes back byte for byte, exactly at the bound too, and holds its
// size charged while it lives, nothing once it goes.
TEST_F(ChargedInflateTest, InflatesWithinItsBoundChargingWhatItHolds) {
  call::SetMemoryBytes(256 * kMiB);  // room for three of them at once
  // Sizes in the heap, one whose last step mapped pages that it then leaves for the heap, and
  // one that stays in mapped pages (Room::kMappedRoom).
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, 3 * kMiB + 17, 5 * kMiB + 3}) {
    SCOPED_TRACE(size);
    const Bytes text = Text(size);
    const Bytes stream = Deflated(text);
    {
      const Inflated grown = ToMemory(stream, 8 * kMiB);
      EXPECT_EQ(Of(grown), text);
      EXPECT_EQ(grown.charged(), static_cast<std::int64_t>(size));
      const Inflated at_bound = ToMemory(stream, size);
      EXPECT_EQ(Of(at_bound), text);
      const Inflated stated = ToStatedSize(stream, size);
      EXPECT_EQ(Of(stated), text);
      EXPECT_EQ(stated.charged(), static_cast<std::int64_t>(size));
      EXPECT_GE(holder_->bytes(), static_cast<std::int64_t>(3 * size));
      std::size_t sunk = 0;
      ToSink(stream, size, [&](std::span<const std::uint8_t> chunk) {
        EXPECT_LE(chunk.size(), std::size_t{64} << 10);
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), text.begin() + static_cast<std::ptrdiff_t>(sunk)));
        sunk += chunk.size();
      });
      EXPECT_EQ(sunk, size);
    }
    EXPECT_EQ(holder_->bytes(), 0);
  }
}

// A bomb (a quarter of a megabyte of stream that inflates to 256 MiB) is refused with the
// user's share, 16 MiB, before its bytes are made: the process's memory grows by about the
// share while it is tried (far from the bomb's size), and nothing stays charged. Outside a call (the server's own
// work) only the reader's bound stops it. A stated size past the share is refused before
// anything is inflated.
TEST_F(ChargedInflateTest, ABombIsRefusedWithTheUsersShareBeforeItsBytesAreMade) {
  const Bytes bomb = testing::ZerosStream(256 * kMiB, 9);
  ASSERT_LT(bomb.size(), kMiB);
  ASSERT_TRUE(testing::ResetPeakMemory(getpid()));
  const std::int64_t resident = PeakResident();
  EXPECT_THAT([&] { ToMemory(bomb, 1024 * kMiB); },
              ::testing::ThrowsMessage<db::OracleError>(HasSubstr("ORA-04030: the memory one user's calls may hold")));
  EXPECT_LT(PeakResident() - resident, static_cast<std::int64_t>(2 * 16 * kMiB));
  EXPECT_EQ(holder_->bytes(), 0);
  EXPECT_THAT([&] { ToStatedSize(Deflated({1, 2, 3}), 17 * kMiB); },
              ::testing::ThrowsMessage<db::OracleError>(HasSubstr("ORA-04030")));
  EXPECT_EQ(holder_->bytes(), 0);

  call_.reset();  // the server's own work
  EXPECT_THAT([&] { ToMemory(bomb, 32 * kMiB); },
              ::testing::ThrowsMessage<InflateError>(HasSubstr("inflates to more than 33554432 bytes")));
  EXPECT_EQ(call::OwnMemoryInUse(), 0);
}

// The total refuses too, whichever user asks: the second user's bytes find the total taken.
TEST_F(ChargedInflateTest, TheTotalRefusesAsTheShareDoes) {
  call::SetHolderSharePercent(100);
  const Bytes stream = Deflated(Text(40 * kMiB));
  const Inflated first = ToMemory(stream, 64 * kMiB);
  call::Scope other(std::make_shared<call::Holder>(), -1, true);
  EXPECT_THAT([&] { ToMemory(stream, 64 * kMiB); },
              ::testing::ThrowsMessage<db::OracleError>(HasSubstr("ORA-04030: the server's memory")));
}

}  // namespace
}  // namespace talvex::inflate
