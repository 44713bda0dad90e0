// The service's agent messages: the greeting, the worked action request, the
// result record and its text fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameNet/proto.h"

namespace {

using namespace portico::gameNet;
using vyr::Bytes;

TEST(AgentRecords, GreetingPayloadIsTheTwentyTwoKnownBytes) {
  // No length prefix here: the base record fills offsets 0 to 20, with category 0x54 at 6, version
  // 0xC2 at 11 and protocol 0x2F at 14, and a single 1 follows it.
  const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x00, 0x00,
                          0xC2, 0x00, 0x00, 0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(connect_payload(), expected);
}

TEST(AgentRecords, ActionKindsMapToTheirProtocols) {
  // The numbers do not rise with the kind: 1 gives 52 but 3 gives 48. A kind outside 1 to 4,
  // negative ones included, has no protocol.
  const std::vector<std::pair<int, std::optional<std::uint8_t>>> cases = {
      {1, 52}, {2, 54}, {3, 48}, {4, 50}, {0, std::nullopt}, {5, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [kind, protocol] : cases) EXPECT_EQ(action_protocol(kind), protocol) << "kind " << kind;
}

TEST(AgentRecords, ActionRequestWorkedExample) {
  // Order "A1", propid 0x01020304, kind 1, point -1.
  const Bytes payload = action_payload(52, "A1", 0x01020304, -1);
  // The offsets built up here are base 0 to 20, order id 21 to 52, propid 53 to 56, four zero
  // bytes, point 61 to 64, then zeros up to 101. Each resize pads to where the next field starts.
  Bytes expected = {0, 0, 0, 0, 0, 0, 0x54, 0, 0, 0, 0, 0xC2, 0, 0, 0x34, 0, 0, 0, 0, 0, 0};
  expected.push_back(0x41);
  expected.push_back(0x31);
  expected.resize(53, 0);
  for (std::uint8_t b : {0x04, 0x03, 0x02, 0x01}) expected.push_back(b);  // propid
  expected.resize(61, 0);                                                // reserved1
  for (int i = 0; i < 4; ++i) expected.push_back(0xFF);                  // point -1
  expected.resize(101, 0);                                               // reserved2, reserved3
  EXPECT_EQ(payload, expected);

  const Bytes frame = vyr::make_frame(payload);
  ASSERT_EQ(frame.size(), 103u);
  // The prefix counts the payload's 101 bytes and not its own two.
  EXPECT_EQ(frame[0], 101);
  EXPECT_EQ(frame[1], 0);

  auto back = MSG_VARNEX_ACTION::read(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().propid, 0x01020304u);
  EXPECT_EQ(back.value().point, -1);
  EXPECT_EQ(back.value().base.head.Protocol, 52);
}

TEST(AgentRecords, LongOrderIdIsCutToThirtyTwoBytesWithoutTerminator) {
  const std::string id(40, 'x');
  const Bytes payload = action_payload(48, id, 7, 100);
  // All 32 id bytes are used and the low byte of propid follows directly at 53, so a reader must
  // bound the text by the field's width, not search for a zero.
  EXPECT_EQ(std::string(payload.begin() + 21, payload.begin() + 53), std::string(32, 'x'));
  EXPECT_EQ(payload[53], 7);
  EXPECT_EQ(payload.size(), 101u);
}

TEST(AgentRecords, ResultRecordRoundTripsAtItsOffsets) {
  MSG_VARNEX_RESULT result;
  // Sets the edges of the fields: res at 21, the name from 22, and error byte 255 at 309. The
  // error text therefore starts at 54, which leaves 32 bytes for the name.
  result.hero = vyr::make_base(kAgentCategory, 49);
  result.res = 1;
  result.userNameRaw[0] = 'o';
  result.errorRaw[255] = 'e';
  Bytes out;
  result.write(out);
  ASSERT_EQ(out.size(), 310u);
  EXPECT_EQ(out[21], 1);
  EXPECT_EQ(out[22], 'o');
  EXPECT_EQ(out[309], 'e');
  auto back = MSG_VARNEX_RESULT::read(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().debug(), result.debug());
}

TEST(AgentRecords, RawTextLeavesOutEveryZeroByte) {
  // A zero is dropped wherever it stands and does not end the text: 0 a 0 b 0 gives "ab", not an
  // empty string.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {{'o', 'r', 'd', 0, 0, 0}, "ord"},
      {{0, 'a', 0, 'b', 0}, "ab"},
      {{0, 0}, ""},
      {{}, ""},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(text_from_raw(raw), text);
}

}  // namespace
