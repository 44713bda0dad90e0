// Registration data: which packets packet_manager files, per handler file and
// direction, and how the catalogue answers lookups.
#include "protocol/packet_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using fish_protocols::find_packet;
using fish_protocols::packet_catalogue;
using fish_protocols::packet_direction;

TEST(PacketCatalogue, RegisteredCountsPerDirection) {
  int registered[2] = {0, 0};
  int unregistered[2] = {0, 0};
  for (const auto& packet : packet_catalogue()) {
    const int side = packet.direction == packet_direction::client_to_logic ? 0 : 1;
    // Chooses the array by the registered flag and the slot by direction: 0 for client-to-logic, 1
    // for logic-to-client. The four totals, 97 + 138 + 1 + 2, make 238 packets.
    ++(packet.registered ? registered : unregistered)[side];
  }
  EXPECT_EQ(registered[0], 97);
  EXPECT_EQ(registered[1], 138);
  EXPECT_EQ(unregistered[0], 1);
  EXPECT_EQ(unregistered[1], 2);
}

// The listed packets can still be looked up by id; being unregistered only clears their flag.
TEST(PacketCatalogue, UnregisteredPacketsAreTheListedOnes) {
  for (const auto& listed : fish_protocols::kUnregisteredPackets) {
    const auto* packet = find_packet(listed.id);
    ASSERT_NE(packet, nullptr) << listed.message;
    EXPECT_EQ(packet->descriptor->name(), listed.message);
    EXPECT_FALSE(packet->registered);
  }
}

// Each handler file registers its schema file's packets; the counts add up to 235.
TEST(PacketCatalogue, RegisteredCountsPerSchemaFile) {
  const std::map<std::string, int> kRegistered = {
      {"fish_protocol.proto", 49},
      {"fish_rank.proto", 2},
      {"fish_logic.proto", 71},
      {"fish_match.proto", 18},
      {"fish_bombfairyland.proto", 10},
      {"fish_activity.proto", 18},
      {"fish_dragon_palace.proto", 10},
      {"fish_activity2.proto", 15},
      {"fish_armedshark_palace.proto", 10},
      {"fish_legendaryfish_palace.proto", 11},
      {"fish_mythical_palace.proto", 5},
      {"fish_ticket_palace.proto", 4},
      {"fish_monkey_palace.proto", 12},
  };
  std::map<std::string, int> counted;
  for (const auto& packet : packet_catalogue()) {
    // A file's first packet creates its counter at 0. Comparing whole maps also fails on a schema
    // file that has registered packets but no row above.
    if (packet.registered) ++counted[packet.descriptor->file()->name()];
  }
  EXPECT_EQ(counted, kRegistered);
}

// Names come in two spellings, with and without an underscore after "packet". Either way the next
// letters must agree with the catalogue's direction.
TEST(PacketCatalogue, DirectionFollowsTheNamePrefix) {
  int underscored = 0;
  for (const auto& packet : packet_catalogue()) {
    const std::string& name = packet.descriptor->name();
    const bool client = packet.direction == packet_direction::client_to_logic;
    // rfind with position 0 can match only at the start, so it serves as a prefix test.
    if (name.rfind("packet_", 0) == 0) {
      ++underscored;
      EXPECT_EQ(name.rfind(client ? "packet_c2l_" : "packet_l2c_", 0), 0u) << name;
    } else {
      EXPECT_EQ(name.rfind(client ? "packetc2l_" : "packetl2c_", 0), 0u) << name;
    }
  }
  // Pins the exceptions to two, so a new packet with the underscored spelling fails here.
  EXPECT_EQ(underscored, 2);
}

struct lookup_case {
  const char* what;
  int id;
  const char* message;  // nullptr: no packet
};

// Besides real packets, the table covers ids that must find nothing: a declared id without a
// message, a range marker, a number missing from the enumeration and a negative one.
const lookup_case kLookups[] = {
    {"first client id", 10001, "packetc2l_get_room_info"},
    {"robot enter, logic-to-client under a c2l name", 16000, "packetl2c_robot_enter"},
    {"renamed id", 10129, "packet_c2l_benefits"},
    {"last id", 16235, "packetl2c_change_bullet_power_result"},
    {"declared without a message", 10101, nullptr},
    {"range marker", 15000, nullptr},
    {"undeclared", 16175, nullptr},
    {"negative", -1, nullptr},
};

TEST(PacketCatalogue, FindPacketByIdAndCreateFromThePrototype) {
  for (const auto& c : kLookups) {
    const auto* packet = find_packet(c.id);
    if (c.message == nullptr) {
      EXPECT_EQ(packet, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(packet, nullptr) << c.what;
    EXPECT_EQ(packet->descriptor->name(), c.message) << c.what;
    // New() hands the caller a heap object, which the unique_ptr frees. An untouched message must
    // already report the looked-up id through the default of its first field.
    std::unique_ptr<google::protobuf::Message> made(packet->prototype->New());
    EXPECT_EQ(made->GetDescriptor(), packet->descriptor) << c.what;
    EXPECT_EQ(made->GetReflection()->GetEnumValue(*made, packet->descriptor->field(0)), c.id)
        << c.what;
  }
  // The dereference relies on the loop above: 16000 is in the table with a message, so a null
  // result would already have ended the test.
  EXPECT_EQ(find_packet(16000)->direction, packet_direction::logic_to_client);
}

}  // namespace
