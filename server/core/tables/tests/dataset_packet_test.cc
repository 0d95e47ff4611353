// Data set packets against a database of the suite's own: every field type with NULLs, the
// empty and BLOB-only results, and packets the reader must refuse.
#include "server/core/tables/dataset_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/session_suite.h"
#include "server/core/tables/input_bounds.h"

namespace talvex::core {
namespace {

using Bytes = std::vector<uint8_t>;

// Every field type the access layer reports, the BLOB last; about one value in seven NULL.
constexpr const char* kEveryType =
    "select id, big, amount, ratio, name, code, made, stamp, flag, picture from packet_rows";

class DatasetPacketTest : public talvex::testing::SessionSuite {
 protected:
  static void SetUpTestSuite() {
    SessionSuite::SetUpTestSuite();
    Prepare(
        {"create table packet_rows (id integer, big bigint, amount numeric(10, 2), ratio float8,"
         " name varchar(40), code char(3), made date, stamp timestamp, flag boolean,"
         " picture bytea)",
         "insert into packet_rows select i,"
         " case when i % 7 <> 1 then i * 4000000000 end,"
         " case when i % 7 <> 2 then i / 4.0 end,"
         " case when i % 7 <> 3 then i * -1.5e-3 end,"
         " case when i % 7 <> 4 then 'строка ' || i end,"
         " case when i % 7 <> 5 then 'c' || (i % 10) end,"
         " case when i % 7 <> 6 then date '2000-01-01' + i end,"
         " case when i % 7 <> 0 then timestamp '2024-02-29 13:45:10' + i * interval '1 minute' end,"
         " case when i % 3 = 0 then null else i % 2 = 0 end,"
         " '\\x00ff'::bytea"
         " from generate_series(1, 10000) i"});
  }

  static Variant Packet(const std::string& sql) {
    db::Query q(session_.get());
    q.SetSQL(sql);
    Variant packet;
    const int32_t size = DataSetToVariant(q, packet);
    EXPECT_EQ(size, static_cast<int32_t>(packet.Bytes().size()));
    return packet;
  }
  static TMemTable Read(const Variant& packet) {
    TMemTable table;
    VariantToMemTable(table, packet);
    return table;
  }
  static int64_t LE(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return n == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
  }
  // Inflates the packet's stream independently of the reader: must be one whole zlib stream.
  static Bytes Body(const Bytes& packet) {
    Bytes body(static_cast<size_t>(LE(packet, 2, 4)) + 1);
    uLongf size = body.size();
    EXPECT_EQ(uncompress(body.data(), &size, packet.data() + 8, packet.size() - 8), Z_OK);
    body.resize(size);
    return body;
  }
};

TEST_F(DatasetPacketTest, EveryFieldTypeWithNullsRoundTripsAndBlobsStayOut) {
  const Variant packet = Packet(std::string(kEveryType) + " order by id");
  const Bytes& bytes = packet.Bytes();
  EXPECT_EQ(LE(bytes, 0, 2), 8);
  EXPECT_EQ(LE(bytes, 6, 2), 9);  // picture is left out
  EXPECT_EQ(static_cast<int64_t>(Body(bytes).size()), LE(bytes, 2, 4));

  TMemTable read;
  EXPECT_EQ(VariantToMemTable(read, packet), LE(bytes, 2, 4));
  EXPECT_EQ(CountDataFields(read), 9);

  db::Query q(session_.get());
  q.SetSQL(std::string(kEveryType) + " order by id");
  q.Execute();
  TMemTable expected = MemTableFromQuery(q);
  ASSERT_EQ(expected.rows.size(), 10000u);
  EXPECT_EQ(CountDataFields(expected), 9);
  expected.fields.pop_back();
  for (auto& row : expected.rows) row.pop_back();

  ASSERT_EQ(read.fields.size(), expected.fields.size());
  for (size_t i = 0; i < read.fields.size(); ++i) {
    EXPECT_EQ(read.fields[i].name, expected.fields[i].name);
    EXPECT_EQ(read.fields[i].type, expected.fields[i].type) << read.fields[i].name;
  }
  const std::vector<db::DataType> types = {db::otInteger, db::otInteger, db::otFloat,
                                           db::otFloat,   db::otString,  db::otChar,
                                           db::otDate,    db::otDate,    db::otBoolean};
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(read.fields[i].type, types[i]) << i;
  EXPECT_TRUE(read.rows == expected.rows);
  EXPECT_TRUE(read.rows[0][1].IsNull());  // id 1: big NULL
  EXPECT_EQ(read.rows[1][4].AsString(), "строка 2");
  EXPECT_EQ(read.rows[9999][1].AsInteger(), 40000000000000);
}

TEST_F(DatasetPacketTest, NoRowsGiveTheHeaderAndAWholeStreamOfTheFields) {
  const Variant packet = Packet(std::string(kEveryType) + " where false");
  const Bytes& bytes = packet.Bytes();
  EXPECT_EQ(LE(bytes, 0, 2), 8);
  EXPECT_EQ(LE(bytes, 6, 2), 9);
  EXPECT_GT(LE(bytes, 2, 4), 0);
  EXPECT_EQ(static_cast<int64_t>(Body(bytes).size()), LE(bytes, 2, 4));
  const TMemTable read = Read(packet);
  EXPECT_EQ(read.fields.size(), 9u);
  EXPECT_TRUE(read.rows.empty());
}

TEST_F(DatasetPacketTest, OnlyBlobFieldsGiveCountZeroBodyZeroAndReadNothing) {
  const Variant packet = Packet("select picture, picture as again from packet_rows");
  const Bytes& bytes = packet.Bytes();
  EXPECT_EQ(LE(bytes, 0, 2), 8);
  EXPECT_EQ(LE(bytes, 2, 4), 0);
  EXPECT_EQ(LE(bytes, 6, 2), 0);
  EXPECT_GT(bytes.size(), 8u);
  EXPECT_TRUE(Body(bytes).empty());
  TMemTable read;
  read.fields.push_back({"stale", db::otInteger});
  EXPECT_EQ(VariantToMemTable(read, packet), 0);
  EXPECT_TRUE(read.fields.empty());
  EXPECT_TRUE(read.rows.empty());
}

TEST_F(DatasetPacketTest, ALargerHeaderAndAWrongFieldCountReadTheSame) {
  const Variant packet = Packet(std::string(kEveryType) + " where id <= 50 order by id");
  const TMemTable original = Read(packet);
  ASSERT_EQ(original.rows.size(), 50u);

  Bytes larger = packet.Bytes();
  larger.insert(larger.begin() + 8, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
  larger[0] = 13;
  Bytes miscounted = packet.Bytes();
  miscounted[6] = 77;
  for (const Bytes& variant : {larger, miscounted}) {
    const TMemTable read = Read(Variant::ByteArray(variant));
    EXPECT_EQ(read.fields.size(), original.fields.size());
    EXPECT_TRUE(read.rows == original.rows);
  }
}

// A packet of the given body bytes, compressed whole, with the header's numbers as given.
Bytes PacketOf(const std::string& body, int64_t stated) {
  uLongf size = compressBound(body.size());
  Bytes packet(8 + size);
  EXPECT_EQ(compress2(packet.data() + 8, &size, reinterpret_cast<const Bytef*>(body.data()),
                      body.size(), 1),
            Z_OK);
  packet.resize(8 + size);
  packet[0] = 8;
  for (int i = 0; i < 4; ++i) packet[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(stated >> (8 * i));
  return packet;
}

TEST_F(DatasetPacketTest, MalformedPacketsAreRefused) {
  const Bytes good = Packet(std::string(kEveryType) + " where id <= 3 order by id").Bytes();
  const std::string sound_body(reinterpret_cast<const char*>(Body(good).data()), Body(good).size());
  auto with = [&](size_t at, uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
  Bytes trailing = good;
  trailing.push_back(0);

  struct Case {
    const char* what;
    Variant packet;
  };
  const std::vector<Case> cases = {
      {"Null", Variant::Null()},
      {"empty variant", Variant()},
      {"text", Variant("abcdefghij")},
      {"no bytes", Variant::ByteArray({})},
      {"seven bytes", Variant::ByteArray(cut(7))},
      {"header size 7", Variant::ByteArray(with(0, 7))},
      {"header size past the packet", Variant::ByteArray(with(1, 0x7F))},
      {"header size negative", Variant::ByteArray(with(1, 0x80))},
      {"header alone", Variant::ByteArray(cut(8))},
      {"stream cut short", Variant::ByteArray(cut(good.size() - 3))},
      {"bytes past the stream", Variant::ByteArray(trailing)},
      {"garbage after the header", Variant::ByteArray(Bytes{8, 0, 5, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5, 6})},
      {"body size larger", Variant::ByteArray(with(2, static_cast<uint8_t>(good[2] + 1)))},
      {"body size smaller", Variant::ByteArray(with(2, static_cast<uint8_t>(good[2] - 1)))},
      {"body size negative", Variant::ByteArray(with(5, 0x80))},
      {"body size past the cap", Variant::ByteArray(PacketOf(std::string(100, 'x'), int64_t{1} << 30))},
      {"body size one past the cap",
       Variant::ByteArray(PacketOf(std::string(100, 'x'), static_cast<int64_t>(kMaxInputBytes) + 1))},
      {"body without signature", Variant::ByteArray(PacketOf("hello", 5))},
      {"body cut after its fields", Variant::ByteArray(PacketOf(sound_body.substr(0, sound_body.size() - 1),
                                                                 static_cast<int64_t>(sound_body.size() - 1)))},
      {"body with bytes past its records", Variant::ByteArray(PacketOf(sound_body + "x",
                                                                        static_cast<int64_t>(sound_body.size() + 1)))},
  };
  for (const Case& c : cases) {
    TMemTable table;
    EXPECT_THROW(VariantToMemTable(table, c.packet), EDatasetPacketError) << c.what;
  }
  TMemTable table;
  EXPECT_EQ(VariantToMemTable(table, Variant::ByteArray(PacketOf(sound_body, static_cast<int64_t>(sound_body.size())))),
            static_cast<int64_t>(sound_body.size()));
  EXPECT_EQ(table.rows.size(), 3u);
}

// A packet of one small value per record inflates many times over and each value read is a
// cell of tens of bytes: a client's packet holds at most the largest input table's values.
TEST_F(DatasetPacketTest, ReadsAtMostTheLargestInputTable) {
  const std::string rows = "select i from generate_series(1, " + std::to_string(kMaxInputCells);
  TMemTable table;
  VariantToMemTable(table, Packet(rows + ") i"));
  EXPECT_EQ(table.rows.size(), static_cast<size_t>(kMaxInputCells));
  const Variant over = Packet(rows + " + 1) i");
  EXPECT_THAT([&] { VariantToMemTable(table, over); },
              ::testing::ThrowsMessage<EDatasetPacketError>(
                  "Data set packet body holds more than 524280 values"));
}

TEST_F(DatasetPacketTest, TablesPackAsTheirQueriesDo) {
  db::Query q(session_.get());
  q.SetSQL(std::string(kEveryType) + " where id <= 20 order by id");
  q.Execute();
  const TMemTable table = MemTableFromQuery(q);
  Variant from_table;
  MemTableToVariant(table, from_table);
  EXPECT_EQ(from_table.Bytes(), Packet(std::string(kEveryType) + " where id <= 20 order by id").Bytes());
}

}  // namespace
}  // namespace talvex::core
