// Frame records: byte layouts, round trips and reads from short input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyrProto/src/proto.h"

namespace {

using vyr::Bytes;
using vyr::MSGBASE;
using vyr::MSGROOT;
using vyr::MSGROOT_HSize;

// Gives the fields different values, and the wider ones a different value per byte, so that a
// swapped field or byte order shows up in the output.
MSGROOT distinct_header() {
  MSGROOT h;
  h.CheckSum2 = {1, 2, 3};
  h.CheckSum = 4;
  h.Code = -5;
  h.CategorySum = 6;
  h.Category = 7;
  h.msgMagic = 0x0B0A0908;
  h.ProtocolVersion = 0x0D0C;
  h.ZipFlag = 14;
  h.Protocol = 15;
  h.Index = 16;
  h.ProtocolSum = 17;
  return h;
}

TEST(AgentProto, HeaderWritesEachFieldAtItsOffsetLittleEndian) {
  MSGBASE base;
  base.head = distinct_header();
  base.dwObjectID = 0x15141312;
  Bytes out;
  base.write(out);
  // The header takes 17 bytes and dwObjectID the last four. Code -5 appears as 0xFB at offset 4,
  // msgMagic starts at 7 and ProtocolVersion at 11.
  const Bytes expected = {1, 2, 3, 4, 0xFB, 6, 7, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                          14, 15, 16, 17, 0x12, 0x13, 0x14, 0x15};
  EXPECT_EQ(out, expected);

  auto back = MSGBASE::read(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().debug(), base.debug());
  EXPECT_EQ(back.value().head.Code, -5);
  EXPECT_EQ(back.value().dwObjectID, 0x15141312u);
}

TEST(AgentProto, DebugFormNamesEveryFieldInOrder) {
  MSGBASE base;
  base.head = distinct_header();
  base.dwObjectID = 9;
  // Numbers print in decimal whatever their width: 0x0B0A0908 is 185207048 and 0x0D0C is 3340.
  EXPECT_EQ(base.debug(),
            "MSGBASE { head: MSGROOT { CheckSum2: [1, 2, 3], CheckSum: 4, Code: -5, CategorySum: 6, Category: 7, "
            "msgMagic: 185207048, ProtocolVersion: 3340, ZipFlag: 14, Protocol: 15, Index: 16, ProtocolSum: 17 }, "
            "dwObjectID: 9 }");
}

TEST(AgentProto, GreetingFrameIsTheTwentyFourKnownBytes) {
  Bytes payload;
  vyr::make_base(84, 47).write(payload);
  payload.push_back(1);
  // The two length bytes hold 0x16 = 22, low byte first, and count the payload alone: 21 bytes of
  // base record plus the pushed 1. Category 84 is the 0x54, Protocol 47 the 0x2F.
  const Bytes expected = {0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00,
                          0x00, 0xC2, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(vyr::make_frame(payload), expected);
}

// Reading succeeds with checksums, magic and version all zero, so a caller that cares about them
// has to compare them itself.
TEST(AgentProto, AnySeventeenBytesAreAHeader) {
  const Bytes zeros(17, 0);
  auto zero = MSGROOT::read(zeros);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero.value().debug(), MSGROOT{}.debug());

  Bytes code(17, 0);
  // Offset 4 is Code, a signed byte, so 255 reads back as -1.
  code[4] = 255;
  auto negative = MSGROOT::read(code);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative.value().Code, -1);
}

TEST(AgentProto, ReadLeavesLaterBytesForTheCaller) {
  // Four bytes more than a MSGBASE needs. The header read must stop at 17, which is where the low
  // byte of dwObjectID sits.
  Bytes bytes(25, 0);
  bytes[17] = 0x2A;
  vyr::ByteCursor cursor(bytes);
  ASSERT_TRUE(MSGROOT::read(cursor));
  EXPECT_EQ(cursor.position(), 17u);
  auto base = MSGBASE::read(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(base);
  EXPECT_EQ(base.value().dwObjectID, 0x2Au);
}

// For every short length, the field that the input ends in.
struct ShortCase {
  std::size_t length;
  std::string field;
};

// Walks the ascending start offsets and keeps the last one that is not past `length`. Length 12
// gives ProtocolVersion, which starts at 11 and lacks its second byte; length 3 gives CheckSum,
// because CheckSum2 is then complete.
std::string header_field_at(std::size_t length) {
  static const std::vector<std::pair<std::size_t, std::string>> starts = {
      {0, "CheckSum2"}, {3, "CheckSum"}, {4, "Code"},     {5, "CategorySum"}, {6, "Category"},     {7, "msgMagic"},
      {11, "ProtocolVersion"}, {13, "ZipFlag"}, {14, "Protocol"}, {15, "Index"}, {16, "ProtocolSum"}};
  std::string field;
  for (const auto& [offset, name] : starts)
    if (offset <= length) field = name;
  return field;
}

TEST(AgentProto, ShortHeaderNamesTheFieldWhereInputEnds) {
  for (std::size_t length = 0; length < 17; ++length) {
    SCOPED_TRACE(length);
    // The cursor starts after three bytes of an earlier record and stays there.
    Bytes bytes(3 + length, 0xEE);
    vyr::ByteCursor cursor(bytes);
    cursor.take(3);
    auto header = MSGROOT::read(cursor);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().message,
              "unexpected end of input at field `" + header_field_at(length) + "` of MSGROOT");
    EXPECT_EQ(cursor.position(), 3u);
  }
}

TEST(AgentProto, ShortNestedRecordsNameOuterAndInnerField) {
  // With 17 or 20 bytes a MSGBASE has its whole header but not all four bytes of dwObjectID. In
  // MSGROOT_HSize the two-byte msglen comes first, so 18 bytes leave 16 for the header and its
  // last field, at offset 16, is missing.
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"MSGBASE", 17, "field `dwObjectID` of MSGBASE"},
      {"MSGBASE", 20, "field `dwObjectID` of MSGBASE"},
      {"MSGBASE", 10, "field `head` of MSGBASE: field `msgMagic` of MSGROOT"},
      {"MSGBASE", 16, "field `head` of MSGBASE: field `ProtocolSum` of MSGROOT"},
      {"MSGROOT_HSize", 1, "field `msglen` of MSGROOT_HSize"},
      {"MSGROOT_HSize", 18, "field `root` of MSGROOT_HSize: field `ProtocolSum` of MSGROOT"},
  };
  for (const auto& [record, length, where] : cases) {
    SCOPED_TRACE(record + " from " + std::to_string(length));
    // The buffer is four bytes longer than the span given to the cursor, so a read past the span
    // stays inside the allocation and shows as a wrong result.
    Bytes bytes(length + 4, 0);
    vyr::ByteCursor cursor(std::span<const std::uint8_t>(bytes.data(), length));
    std::string message;
    if (record == "MSGBASE") {
      auto r = MSGBASE::read(cursor);
      ASSERT_FALSE(r);
      message = r.error().message;
    } else {
      auto r = MSGROOT_HSize::read(cursor);
      ASSERT_FALSE(r);
      message = r.error().message;
    }
    EXPECT_EQ(message, "unexpected end of input at " + where);
    // Even when the inner header was complete, as with 17 bytes, the cursor goes back to the start
    // of the outer record.
    EXPECT_EQ(cursor.position(), 0u);
  }
}

TEST(AgentProto, HSizeViewsTheFrameWithItsLengthPrefix) {
  Bytes payload;
  vyr::make_base(84, 52).write(payload);
  // Pads the 21-byte base record to 101 bytes, which with the prefix makes a frame of 103. The
  // view needs just the first 19 of them.
  payload.resize(101, 0);
  const Bytes frame = vyr::make_frame(payload);
  ASSERT_EQ(frame.size(), 103u);
  auto view = MSGROOT_HSize::read(frame);
  ASSERT_TRUE(view);
  EXPECT_EQ(view.value().msglen, 101);
  EXPECT_EQ(view.value().root.Category, 84);
  EXPECT_EQ(view.value().root.Protocol, 52);
  // 194 is 0xC2, which make_base fills in without being asked.
  EXPECT_EQ(view.value().root.ProtocolVersion, 194);
}

}  // namespace
