#include "platform/orb/bounded_reader.h"

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>
#include <omniORB4/codeSets.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace talvex::orb {
namespace {

using omni::omniCodeSet;

struct Wire {
  bool little_endian;
  CORBA::ULong wide_code_set;
};

// Writes in the wire's code sets and byte order, then reads with
// `read` from a stream over the same octets, and with `reference` from another.
template <class Write, class Read>
void ThroughTheWire(const Wire& wire, Write write, Read read, Read reference = nullptr) {
  const GIOP::Version version = {1, 2};
  cdrMemoryStream out;
  out.setByteSwapFlag(wire.little_endian);
  out.TCS_C(omniCodeSet::getTCS_C(omniCodeSet::ID_UTF_8, version));
  out.TCS_W(omniCodeSet::getTCS_W(wire.wide_code_set, version));
  write(out);
  CORBA::Long(77) >>= out;  // what follows must stay in place
  std::vector<char> octets(static_cast<const char*>(out.bufPtr()),
                           static_cast<const char*>(out.bufPtr()) + out.bufSize());
  for (Read reader : {read, reference}) {
    if (reader == nullptr) continue;
    cdrMemoryStream in(octets.data(), octets.size());
    in.setByteSwapFlag(wire.little_endian);
    in.TCS_C(out.TCS_C());
    in.TCS_W(out.TCS_W());
    reader(in);
    CORBA::Long after = 0;
    after <<= in;
    EXPECT_EQ(after, 77);
  }
}

// How a client writes a UTF-16 text: with a byte-order mark in the stream's order, with one in
// the other order, or without (then big-endian).
enum class Utf16Form { kMarkInStreamOrder, kMarkSwapped, kNoMark };

// Written by hand as other brokers write it: omniORB's own UTF-16 writer leaks its buffer under
// a UCS-4 native code set.
void WriteUtf16Units(cdrStream& out, bool little_endian, const std::u16string& units, Utf16Form form) {
  const bool little = form == Utf16Form::kMarkInStreamOrder   ? little_endian
                      : form == Utf16Form::kMarkSwapped ? !little_endian
                                                        : false;
  std::string octets;
  auto put = [&](char16_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    octets += little ? std::string{low, high} : std::string{high, low};
  };
  if (form != Utf16Form::kNoMark) put(0xFEFF);
  for (char16_t unit : units) put(unit);
  CORBA::ULong(static_cast<CORBA::ULong>(octets.size())) >>= out;
  out.put_octet_array(reinterpret_cast<const CORBA::Octet*>(octets.data()),
                      static_cast<int>(octets.size()));
}

void WriteUtf16(cdrStream& out, bool little_endian, const std::string& text, Utf16Form form) {
  WriteUtf16Units(out, little_endian, text::Utf8ToUtf16(text), form);
}

// What omniORB's own reader makes of a wide text, as UTF-8.
std::string OmniOrbsWideText(cdrStream& in) {
  CORBA::WString_var read = in.unmarshalWString();
  return text::WideToUtf8(read.in());
}

// Our reader must read what omniORB's own would, in either wide code set and byte order.
TEST(BoundedReader, TextsReadBackAsOmniOrbReadsThemInEitherCodeSetAndByteOrder) {
  std::string long_cyrillic;
  for (int i = 0; i < 300; ++i) long_cyrillic += "ж";
  const std::vector<std::string> texts = {"Лес", "Ёлка и ещё", long_cyrillic,
                                          std::string(3000, 'x') + "Привет, мир"};
  struct Writer {
    CORBA::ULong code_set;
    Utf16Form form;  // for UTF-16
  };
  for (bool little_endian : {true, false}) {
    for (const Writer& writer : {Writer{omniCodeSet::ID_UTF_16, Utf16Form::kMarkInStreamOrder},
                                 Writer{omniCodeSet::ID_UTF_16, Utf16Form::kMarkSwapped},
                                 Writer{omniCodeSet::ID_UTF_16, Utf16Form::kNoMark},
                                 Writer{omniCodeSet::ID_UCS_4, Utf16Form::kNoMark}}) {
      for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::Message()
                     << "little-endian " << little_endian << ", wide code set " << std::hex
                     << writer.code_set << ", form " << static_cast<int>(writer.form) << ", "
                     << text.substr(0, 20));
        auto write = [&](cdrStream& out) {
          if (writer.code_set == omniCodeSet::ID_UCS_4) {
            out.marshalWString(text::Utf8ToWide(text).c_str());
          } else {
            WriteUtf16(out, little_endian, text, writer.form);
          }
        };
        std::string ours, as_text, omniorbs;
        ThroughTheWire(
            Wire{little_endian, writer.code_set}, write,
            std::function<void(cdrStream&)>([&](cdrStream& in) {
              CORBA::WString_var read = ReadWString(in);
              ours = text::WideToUtf8(read.in());
            }),
            std::function<void(cdrStream&)>([&](cdrStream& in) { omniorbs = OmniOrbsWideText(in); }));
        ThroughTheWire(Wire{little_endian, writer.code_set}, write,
                       std::function<void(cdrStream&)>([&](cdrStream& in) { as_text = ReadWideText(in); }));
        EXPECT_EQ(ours, omniorbs);
        EXPECT_EQ(as_text, omniorbs);
        EXPECT_EQ(ours, text);
      }
    }
    for (const std::string& text : texts) {
      ThroughTheWire(
          Wire{little_endian, omniCodeSet::ID_UTF_16},
          [&](cdrStream& out) { out.marshalString(text.c_str()); },
          std::function<void(cdrStream&)>([&](cdrStream& in) {
            CORBA::String_var read = ReadString(in);
            EXPECT_EQ(std::string(read.in()), text);
          }));
    }
  }
}

// The UTF-8 reading of UTF-16 texts, chunk by chunk, gives what omniORB's reading and
// text::WideToUtf8 give, for units no valid UTF-8 makes too: a lone surrogate, a NUL (the text
// ends there), a byte-order mark inside the text, a pair cut by the end of a chunk.
TEST(BoundedReader, WideTextsReadAsUtf8AsOmniOrbAndWideToUtf8ReadThem) {
  const std::u16string pair = u"\xD83D\xDE00";
  std::vector<std::u16string> texts = {u"a\xD800" u"b", u"a\xDC00", u"\xD83D", u"ab\0cd", u"\xFEFF\xFEFFx",
                                       u"x\xFFFE", u"Жук" + pair};
  // The first chunk ends after 524,287 units without a mark, 524,286 after one.
  for (std::size_t before : {kReadChunk / 2 - 2, kReadChunk / 2 - 1}) {
    texts.push_back(std::u16string(before, u'x') + pair + u"y");
    texts.push_back(std::u16string(before, u'x') + u"\xD83Dy");
  }
  for (bool little_endian : {true, false}) {
    for (Utf16Form form : {Utf16Form::kMarkInStreamOrder, Utf16Form::kMarkSwapped, Utf16Form::kNoMark}) {
      for (const std::u16string& units : texts) {
        SCOPED_TRACE(::testing::Message() << "little-endian " << little_endian << ", form "
                                          << static_cast<int>(form) << ", " << units.size() << " units");
        std::string ours, omniorbs;
        ThroughTheWire(
            Wire{little_endian, omniCodeSet::ID_UTF_16},
            [&](cdrStream& out) { WriteUtf16Units(out, little_endian, units, form); },
            std::function<void(cdrStream&)>([&](cdrStream& in) { ours = ReadWideText(in); }),
            std::function<void(cdrStream&)>([&](cdrStream& in) { omniorbs = OmniOrbsWideText(in); }));
        EXPECT_EQ(ours, omniorbs);
      }
    }
  }
}

// omniORB's UTF-16 reader writes past its buffer for an empty text under a UCS-4 native code
// set (seen under AddressSanitizer); omniORB itself sends one as a byte-order mark alone.
TEST(BoundedReader, EmptyWideTextsInEveryFormReadAsEmpty) {
  for (const std::string& body : {std::string(), std::string("\xFE\xFF"), std::string("\xFF\xFE")}) {
    const auto write_body = [&](cdrStream& out) {
      CORBA::ULong(static_cast<CORBA::ULong>(body.size())) >>= out;
      out.put_octet_array(reinterpret_cast<const CORBA::Octet*>(body.data()), static_cast<int>(body.size()));
    };
    ThroughTheWire(Wire{true, omniCodeSet::ID_UTF_16}, write_body, std::function<void(cdrStream&)>([](cdrStream& in) {
                     CORBA::WString_var read = ReadWString(in);
                     EXPECT_STREQ(read.in(), L"");
                   }));
    ThroughTheWire(Wire{true, omniCodeSet::ID_UTF_16}, write_body,
                   std::function<void(cdrStream&)>([](cdrStream& in) { EXPECT_EQ(ReadWideText(in), ""); }));
  }
}

TEST(BoundedReader, BoundsAndMissingOctetsFail) {
  const Wire wire{true, omniCodeSet::ID_UTF_16};
  ThroughTheWire(
      wire, [](cdrStream& out) { out.marshalString("four"); },
      std::function<void(cdrStream&)>([](cdrStream& in) {
        EXPECT_THROW(CORBA::String_var(ReadString(in, 3)), CORBA::MARSHAL);
      }));
  ThroughTheWire(
      wire, [](cdrStream& out) { WriteUtf16(out, true, "four", Utf16Form::kMarkInStreamOrder); },
      std::function<void(cdrStream&)>([](cdrStream& in) {
        EXPECT_THROW(CORBA::WString_var(ReadWString(in, 3)), CORBA::MARSHAL);
      }));
  for (Utf16Form form : {Utf16Form::kMarkInStreamOrder, Utf16Form::kNoMark}) {
    ThroughTheWire(
        wire, [&](cdrStream& out) { WriteUtf16(out, true, "four", form); },
        std::function<void(cdrStream&)>([](cdrStream& in) { EXPECT_THROW(ReadWideText(in, 3), CORBA::MARSHAL); }));
    ThroughTheWire(
        wire, [&](cdrStream& out) { WriteUtf16(out, true, "four", form); },
        std::function<void(cdrStream&)>([](cdrStream& in) { EXPECT_EQ(ReadWideText(in, 4), "four"); }));
  }
  // An odd number of octets is no UTF-16 text.
  ThroughTheWire(
      wire,
      [](cdrStream& out) {
        CORBA::ULong(3) >>= out;
        out.put_octet_array(reinterpret_cast<const CORBA::Octet*>("abc"), 3);
      },
      std::function<void(cdrStream&)>([](cdrStream& in) {
        EXPECT_THROW(ReadWideText(in), CORBA::MARSHAL);
        in.skipInput(3);
      }));
  for (CORBA::ULong length : {CORBA::ULong{5000}, CORBA::ULong{0xFFFFFFFF}}) {
    cdrMemoryStream short_text;
    length >>= short_text;
    short_text.put_octet_array(reinterpret_cast<const CORBA::Octet*>("abc"), 3);
    EXPECT_THROW(CORBA::String_var(ReadString(short_text)), CORBA::MARSHAL);
    short_text.rewindInputPtr();
    EXPECT_THROW(ReadOctets(short_text, ReadLength(short_text, 1)), CORBA::MARSHAL);
  }
  cdrMemoryStream longs;
  CORBA::ULong(0x40000001) >>= longs;  // 2^32 + 4 octets of longs
  EXPECT_THROW(ReadLength(longs, 4), CORBA::MARSHAL);
}

TEST(BoundedReader, OctetsComeWholeAcrossChunks) {
  std::vector<uint8_t> bytes(kReadChunk * 2 + 17);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  cdrMemoryStream stream;
  CORBA::ULong(static_cast<CORBA::ULong>(bytes.size())) >>= stream;
  stream.put_octet_array(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(ReadOctets(stream, ReadLength(stream, 1)), bytes);
}

}  // namespace
}  // namespace talvex::orb
