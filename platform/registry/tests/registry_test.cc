/*
 * Tests parsing and lookup of registry exports in several forms: a UTF-16 export, UTF-8 files and
 * REGEDIT4 files in UTF-8 or code page 1251. They also cover case-insensitive enumeration order,
 * the file-and-line errors for malformed or refused input, the key depth limit, and Load's size
 * limit.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace talvex::registry {
namespace {

// UTF-8 text as regedit writes a file: UTF-16LE after a byte order mark.
std::string AsUtf16File(std::string_view utf8) {
  // Decodes UTF-8 of one to three bytes per character and writes each code point as a single
  // little-endian unit. For example, 'Д' (D0 94) gives 0x414, written as 14 04.
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = utf8[i];
    char32_t cp;
    if (b < 0x80) {
      cp = b, i += 1;
    } else if (b < 0xE0) {
      cp = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F), i += 2;
    } else {
      cp = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F), i += 3;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// CRLF line ends as regedit writes them. The export holds an empty value, Cyrillic, escaped
// backslashes and quotes, a dword, the default value, a comment, a hex(2) value continued over two
// lines, and raw binary. It also has a key two levels down whose parent SERVICES is never named.
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\r\n"
    "\"ServiceName\"=\"host=/tmp port=5432\"\r\n"
    "\"Password\"=\"\"\r\n"
    "\"Descr\"=\"Основная база\"\r\n"
    "\"Quoted\"=\"C:\\\\Oracle\\\\ \\\"q\\\"\"\r\n"
    "\"Count\"=dword:0000000a\r\n"
    "@=\"default\"\r\n"
    "; a comment\r\n"
    "\"Home\"=hex(2):25,00,48,00,4f,00,\\\r\n"
    "  4d,00,45,00,25,00,00,00\r\n"
    "\"Raw\"=hex:01,ff\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\Сервис]\r\n"
    "\"Descr\"=\"Тест\"\r\n";

TEST(Registry, ReadsAUtf16ExportAsRegeditWritesIt) {
  Registry reg = Registry::Parse(AsUtf16File(kExport), "talvex.reg");
  const Key* key = reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("ServiceName"), "host=/tmp port=5432");
  EXPECT_EQ(key->ReadString("Descr"), "Основная база");
  EXPECT_EQ(key->ReadString("Quoted"), "C:\\Oracle\\ \"q\"");
  // The hex(2) bytes are UTF-16LE for "%HOME%" followed by a NUL unit, which is dropped; the text
  // stays unexpanded.
  EXPECT_EQ(key->ReadString("Home"), "%HOME%");
  EXPECT_EQ(key->FindValue("Home")->type, kExpandString);
  EXPECT_EQ(key->ReadString(""), "default");
  // dword digits are hexadecimal, so 0000000a reads as 10.
  EXPECT_EQ(key->ReadInteger("Count"), 10u);
  EXPECT_EQ(key->FindValue("Raw")->data, (std::vector<uint8_t>{0x01, 0xFF}));

  // An empty value exists; a missing one does not.
  EXPECT_EQ(key->ReadString("Password"), "");
  EXPECT_TRUE(key->ValueExists("Password"));
  EXPECT_EQ(key->ReadString("UserName"), std::nullopt);
  EXPECT_FALSE(key->ValueExists("UserName"));

  // A type mismatch throws instead of converting.
  EXPECT_THROW(key->ReadString("Count"), RegistryError);
  EXPECT_THROW(key->ReadInteger("Descr"), RegistryError);

  // Keys and value names match without regard to case, Cyrillic included.
  const Key* service =
      reg.OpenKeyReadOnly("hkey_local_machine\\software\\talvex\\talvex\\services\\СЕРВИС");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->Name(), "Сервис");
  EXPECT_EQ(service->ReadString("DESCR"), "Тест");
  EXPECT_EQ(key->OpenKey("SERVICES\\Сервис"), service);
  EXPECT_EQ(reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\SOFTWARE\\OTHER"), nullptr);

  // Keys the file names are declared; those that are only the parents of named ones are not.
  EXPECT_TRUE(key->Declared());
  EXPECT_TRUE(service->Declared());
  EXPECT_FALSE(key->OpenKey("SERVICES")->Declared());
  EXPECT_FALSE(reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\SOFTWARE")->Declared());
}

TEST(Registry, ReadsUtf8AndRegedit4FilesInUtf8OrCodePage1251) {
  // The same "Да" three ways: UTF-8 after a byte order mark, REGEDIT4 in valid UTF-8, and REGEDIT4
  // bytes that are not valid UTF-8 and so are read as code page 1251.
  const std::string files[] = {
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\A]\n\"X\"=\"Да\"\n",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"X\"=\"Да\"\n",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"X\"=\"\xC4\xE0\"\n",  // code page 1251
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Registry reg = Registry::Parse(file, "f.reg");
    const Key* key = reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\A");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString("X"), "Да");
  }
  // Expand strings of REGEDIT4 files are bytes of the ANSI code page.
  Registry reg =
      Registry::Parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"E\"=hex(2):c4,e0,00\n", "f.reg");
  EXPECT_EQ(reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\A")->ReadString("E"), "Да");
}

TEST(Registry, EnumeratesSubkeysByTheirUpperCasedNames) {
  std::string text = "REGEDIT4\n";
  // Listed out of order; "B_x" after "Ba" because '_' sorts after the upper-case letters.
  for (const char* name : {"b", "Ba", "B_x", "a", "Я", "ж", "A1"}) {
    text += std::string("[HKEY_LOCAL_MACHINE\\S\\") + name + "]\n";
  }
  // The same key again in other case merges with the first.
  text += "[HKEY_LOCAL_MACHINE\\s\\BA]\n\"V\"=\"1\"\n";
  Registry reg = Registry::Parse(text, "f.reg");
  const Key* key = reg.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\S");
  ASSERT_NE(key, nullptr);
  // Compared upper-cased, the order is A < A1 < B < BA < B_X, then Ж (U+0416) before Я (U+042F).
  EXPECT_EQ(key->GetKeyNames(), (std::vector<std::string>{"a", "A1", "b", "Ba", "B_x", "ж", "Я"}));
  EXPECT_EQ(key->OpenKey("ba")->ReadString("v"), "1");
  // Value names likewise, each as the file first spells it.
  Registry values = Registry::Parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\S]\n\"b\"=\"1\"\n\"A\"=\"2\"\n\"B\"=\"3\"\n", "f.reg");
  // The line "B" replaces the data of "b", so two names remain, not three.
  EXPECT_EQ(values.OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\S")->GetValueNames(), (std::vector<std::string>{"A", "b"}));
}

TEST(Registry, RefusesWhatIsNotASettingsExport) {
  using namespace std::literals;
  struct Case {
    std::string_view text;
    const char* error;
  };
  const Case cases[] = {
      {"", "f.reg:1: not a registry export file"},
      {"Windows Registry Editor Version 4.00\n", "f.reg:1: not a registry export"},
      {"REGEDIT4\n\"X\"=\"1\"\n", "f.reg:2: a value before the first key"},
      {"REGEDIT4\n[A\n", "f.reg:2: a key line must end with ']'"},
      {"REGEDIT4\n[-A]\n", "f.reg:2: key deletions are not accepted"},
      {"REGEDIT4\n[A]\n\"X\"=-\n", "f.reg:3: value deletions are not accepted"},
      {"REGEDIT4\n[A]\n\"X=\"1\"\n", "f.reg:3: expected '='"},
      {"REGEDIT4\n[A]\n\"X\"=\"1\n", "f.reg:3: missing closing quote"},
      {"REGEDIT4\n[A]\n\"X\"=\"1\" 2\n", "f.reg:3: unexpected text after the closing quote"},
      {"REGEDIT4\n[A]\n\"X\"=dword:123456789\n", "f.reg:3: a dword needs 1 to 8"},
      {"REGEDIT4\n[A]\n\"X\"=dword:1g\n", "f.reg:3: a dword needs 1 to 8"},
      {"REGEDIT4\n[A]\n\"X\"=hex:1,02\n", "f.reg:3: bad hex byte"},
      {"REGEDIT4\n[A]\n\"X\"=hex(4):01,02\n", "f.reg:3: a dword needs 4 bytes"},
      {"REGEDIT4\n[A]\n\"X\"=hex(zz):01\n", "f.reg:3: bad hex(type)"},
      {"REGEDIT4\n[A]\n\"X\"=hex:01,\\\n", "f.reg:3: a continued line at the end"},
      {"REGEDIT4\n[A]\nX=1\n", "f.reg:3: unexpected text"},
      {"\xFF\xFEx"sv, "f.reg: UTF-16 text of an odd number of bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Registry::Parse(c.text, "f.reg");
      ADD_FAILURE() << "parsed";
    } catch (const RegistryError& e) {
      EXPECT_TRUE(std::string_view(e.what()).starts_with(c.error)) << e.what();
    }
  }
}

// A file whose one key line names `depth` levels, the root included, with a value in the last.
std::string NestedFile(size_t depth) {
  std::string path = "HKEY_LOCAL_MACHINE";
  for (size_t i = 1; i < depth; ++i) path += "\\K";
  return "REGEDIT4\n\n[" + path + "]\n\"V\"=\"deep\"\n";
}

TEST(Registry, RefusesKeyPathsDeeperThan64LevelsWithTheFileAndLine) {
  const Registry reg = Registry::Parse(NestedFile(kMaxKeyDepth), "f.reg");
  std::string path = "HKEY_LOCAL_MACHINE";
  // The lower-case k also checks case-insensitive lookup down the whole path.
  for (size_t i = 1; i < kMaxKeyDepth; ++i) path += "\\k";
  ASSERT_NE(reg.OpenKeyReadOnly(path), nullptr);
  EXPECT_EQ(reg.OpenKeyReadOnly(path)->ReadString("V"), "deep");

  // Both depths fail with the same message, since the depth is counted before CreateKey runs.
  for (size_t depth : {kMaxKeyDepth + 1, size_t{100000}}) {
    SCOPED_TRACE(depth);
    try {
      Registry::Parse(NestedFile(depth), "f.reg");
      ADD_FAILURE() << "parsed";
    } catch (const RegistryError& e) {
      EXPECT_EQ(std::string(e.what()), "f.reg:3: a key path deeper than 64 levels");
    }
  }
  // Empty names between backslashes count as nothing, as they make no key.
  EXPECT_NO_THROW(Registry::Parse("REGEDIT4\n[A\\\\" + std::string(200, '\\') + "B]\n", "f.reg"));
}

TEST(Registry, LoadsAFileAndNamesAFileItCannotRead) {
  // A folder of this process's own: two checkouts' suites may run at once.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("talvex_registry_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ok.reg", std::ios::binary) << AsUtf16File(kExport);
  EXPECT_NE(Registry::Load(dir / "ok.reg").OpenKeyReadOnly("HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX"),
            nullptr);
  EXPECT_THROW(Registry::Load(dir / "missing.reg"), RegistryError);

  // A file past 1 MiB is refused by its size, not parsed; one at the limit is read.
  struct Case {
    size_t size;
    bool loads;
  };
  // Load reads up to kMaxFileBytes + 1 bytes. A file at the limit comes back short and parses,
  // while one byte more fills the buffer and is refused.
  for (const Case c : {Case{kMaxFileBytes, true}, Case{kMaxFileBytes + 1, false},
                       Case{size_t{100} << 20, false}}) {
    SCOPED_TRACE(c.size);
    // The export, as plain UTF-8, followed by a comment line padded to exactly c.size bytes, so a
    // file within the limit still parses.
    const std::string head = std::string(kExport) + "; ";
    std::ofstream(dir / "big.reg", std::ios::binary | std::ios::trunc)
        << head << std::string(c.size - head.size(), 'x');
    if (c.loads) {
      EXPECT_NO_THROW(Registry::Load(dir / "big.reg"));
      continue;
    }
    try {
      Registry::Load(dir / "big.reg");
      ADD_FAILURE() << "loaded";
    } catch (const RegistryError& e) {
      EXPECT_EQ(std::string(e.what()), (dir / "big.reg").string() +
                                           ": larger than 1048576 bytes, too large for a settings file");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace talvex::registry
