// Packet bodies: the id travels beside the body, so an untouched packet has an
// empty body; undeclared enumeration numbers never reach a field.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "protocol/packet_catalogue.h"

namespace {

using fish_protocols::packet_catalogue;
using google::protobuf::Message;

// A body holding one varint field.
std::string varint_body(int field, std::uint64_t value) {
  std::string body;
  {
    // The inner scope matters: the coded stream gives back its unused buffer space when it is
    // destroyed, and until then the string may be longer than what was written.
    google::protobuf::io::StringOutputStream out(&body);
    google::protobuf::io::CodedOutputStream coded(&out);
    // The low three bits of a tag are the wire type, 0 for a varint. Field 1 gives tag 8, field 2
    // gives 16.
    coded.WriteTag(static_cast<std::uint32_t>(field) << 3);
    coded.WriteVarint64(value);
  }
  return body;
}

// Runs over the whole catalogue. The id is the default of each packet's first field, so it can be
// read from a parsed empty body although the field is not present.
TEST(PacketBody, UntouchedPacketSerializesEmptyAndParsesBackToItsId) {
  for (const auto& packet : packet_catalogue()) {
    std::unique_ptr<Message> message(packet.prototype->New());
    const auto* id_field = packet.descriptor->field(0);
    const auto* reflection = message->GetReflection();
    EXPECT_EQ(message->SerializeAsString(), "") << packet.descriptor->name();

    std::unique_ptr<Message> parsed(packet.prototype->New());
    ASSERT_TRUE(parsed->ParseFromString("")) << packet.descriptor->name();
    EXPECT_FALSE(reflection->HasField(*parsed, id_field));
    EXPECT_EQ(reflection->GetEnumValue(*parsed, id_field), packet.id);

    // Setting the id explicitly does put field 1 into the body.
    reflection->SetEnumValue(message.get(), id_field, packet.id);
    // For id 10001 the body is three bytes: tag 08, then 91 4E, since 10001 = 78 * 128 + 17.
    EXPECT_EQ(message->SerializeAsString(), varint_body(1, static_cast<std::uint64_t>(packet.id)))
        << packet.descriptor->name();
  }
}

// The number is signed so that -1 can be listed; cast to 64 unsigned bits it becomes a ten-byte
// varint.
struct unknown_number_case {
  const char* what;
  int field;
  std::int64_t number;
};

// Numbers that e_server_msg_type does not declare, in field 1 of a packet.
const unknown_number_case kUndeclaredIds[] = {
    {"gap between runs", 1, 16175},
    {"second gap", 1, 16215},
    {"below the first marker", 1, 9999},
    {"above the closing marker", 1, 20001},
    {"negative", 1, -1},
};

// An undeclared number is moved to the unknown fields: the id field stays absent and reads as its
// default, while the number is written out again unchanged.
TEST(PacketBody, UndeclaredIdKeepsTheDefaultAndSurvivesReserialization) {
  for (const auto& c : kUndeclaredIds) {
    const std::string body = varint_body(c.field, static_cast<std::uint64_t>(c.number));
    fish_protocols::packetc2l_hit_fish hit;
    ASSERT_TRUE(hit.ParseFromString(body)) << c.what;
    EXPECT_FALSE(hit.has_packet_id()) << c.what;
    EXPECT_EQ(hit.packet_id(), fish_protocols::e_mst_c2l_hit_fish) << c.what;
    const auto& unknown = hit.GetReflection()->GetUnknownFields(hit);
    ASSERT_EQ(unknown.field_count(), 1) << c.what;
    EXPECT_EQ(unknown.field(0).number(), c.field) << c.what;
    // Cast back to signed, so that the case of -1 compares equal.
    EXPECT_EQ(static_cast<std::int64_t>(unknown.field(0).varint()), c.number) << c.what;
    EXPECT_EQ(hit.SerializeAsString(), body) << c.what;
  }
}

TEST(PacketBody, UndeclaredResultCodeKeepsFailAndUndeclaredFieldIsKept) {
  fish_protocols::packetl2c_enter_table_result reply;
  // 133 is one past the last declared result code, 132. The field therefore reads as its default,
  // and the number is kept as an unknown field.
  ASSERT_TRUE(reply.ParseFromString(varint_body(2, 133)));
  EXPECT_EQ(reply.result(), msg_type_def::e_rmt_fail);
  EXPECT_EQ(reply.GetReflection()->GetUnknownFields(reply).field_count(), 1);

  // packetc2l_hit_fish has no field 2: a sender that writes it is not lost.
  fish_protocols::packetc2l_hit_fish hit;
  const std::string body = varint_body(2, 7);
  ASSERT_TRUE(hit.ParseFromString(body));
  EXPECT_EQ(hit.bullet_id(), 0);
  EXPECT_EQ(hit.SerializeAsString(), body);
}

// Twelve replies carry their result as e_msg_result_def defaulting to e_rmt_fail;
// every other result field of the schema is a plain int32.
TEST(PacketBody, ResultFieldsOfTheTwelveRepliesDefaultToFail) {
  const std::set<std::string> kEnumResults = {
      "packetl2c_enter_table_result",      "packetl2c_change_table_result",
      "packetl2c_buy_item_result",         "packetl2c_use_item_result",
      "packetl2c_change_turret_result",    "packetl2c_medium_grade_exchange_result",
      "packetl2c_turret_levelup_result",   "packetl2c_buy_func_item_result",
      "packetl2c_torpedo_exchange_result", "packetl2c_torpedo_compose_result",
      "packetl2c_get_airdrop_list_result", "packetl2c_goldfish_lottery_result",
  };
  std::set<std::string> seen;
  for (const auto& packet : packet_catalogue()) {
    const auto* result = packet.descriptor->FindFieldByName("result");
    // Packets without a result field are outside this check.
    if (result == nullptr) continue;
    const std::string& name = packet.descriptor->name();
    // The enum results are collected by name and compared as a set at the end, so a reply that
    // gains an enum result fails the test just as one that loses it does.
    if (result->type() == google::protobuf::FieldDescriptor::TYPE_ENUM) {
      seen.insert(name);
      EXPECT_EQ(result->enum_type(), msg_type_def::e_msg_result_def_descriptor()) << name;
      std::unique_ptr<Message> reply(packet.prototype->New());
      EXPECT_EQ(reply->GetReflection()->GetEnumValue(*reply, result), msg_type_def::e_rmt_fail)
          << name;
    } else {
      EXPECT_EQ(result->type(), google::protobuf::FieldDescriptor::TYPE_INT32) << name;
    }
  }
  EXPECT_EQ(seen, kEnumResults);
}

// double is a C++ keyword, so protoc appends an underscore to the accessors; the descriptor keeps
// the schema's name. The field is at index 1 because the packet id takes index 0.
TEST(PacketBody, FieldNamedDoubleGetsTheTrailingUnderscore) {
  fish_protocols::packet_c2l_benefits request;
  request.set_double_(true);
  EXPECT_TRUE(request.double_());
  EXPECT_EQ(request.GetDescriptor()->field(1)->name(), "double");
}

}  // namespace
