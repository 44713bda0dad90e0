// Packet ids: every packet's default id, their uniqueness, and the declared
// values of e_server_msg_type and of the shared enumerations.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fish_def.pb.h"
#include "msg_type_def.pb.h"
#include "protocol/packet_catalogue.h"

namespace {

using fish_protocols::packet_catalogue;
using fish_protocols::packet_direction;

// Inclusive runs of declared values.
using value_runs = std::vector<std::pair<int, int>>;

// Both ends of a run count as inside, and an empty list of runs contains nothing.
bool in_runs(const value_runs& runs, int value) {
  for (const auto& [first, last] : runs) {
    if (value >= first && value <= last) return true;
  }
  return false;
}

// The + 1 is for the inclusive end: {10000, 10004} holds 5 values. The runs must not overlap, or
// shared values would be counted twice.
int run_length(const value_runs& runs) {
  int n = 0;
  for (const auto& [first, last] : runs) n += last - first + 1;
  return n;
}

// The lengths add up to 319. The gaps at 16175 and 16215 are single undeclared numbers, so the
// neighbouring runs must not be merged.
const value_runs kServerMsgTypeRuns = {
    {10000, 10004}, {10100, 10229}, {15000, 15004}, {15100, 15111}, {15201, 15231},
    {16000, 16000}, {16100, 16174}, {16176, 16214}, {16216, 16235}, {20000, 20000},
};

// Packets whose id name is not the message name with "e_mst_" for "packet".
const std::map<std::string, std::pair<std::string, int>> kRenamedIds = {
    {"packetc2l_Sd_item_exchange", {"e_mst_c2l_summer_item_exchange", 10178}},
    {"packetl2c_Sd_item_exchange_result", {"e_mst_l2c_summer_item_exchange_result", 16171}},
    {"packetl2c_get_grand_prix_rank_result", {"e_mst_l2c_grand_prix_rank_result", 16147}},
    {"packetc2l_sync_gold", {"e_mst_c2l_ask_sync_gold", 10126}},
    {"packetl2c_robot_enter", {"e_mst_c2l_robot_enter", 16000}},
    {"packet_c2l_benefits", {"e_mst_c2l_beneifts", 10129}},
    {"packet_l2c_benefits_result", {"e_mst_l2c_benefits_result", 16110}},
    {"packetc2l_recv_ticket_palace_reward", {"e_mst_c2l_get_recv_ticket_palace_reward", 10154}},
};

// A packet's id name normally follows from its message name; the exceptions are looked up in
// kRenamedIds and must match in both name and number.
TEST(PacketIds, EveryPacketCarriesTheIdNamedAfterIt) {
  const std::string kPacket = "packet";
  int renamed_seen = 0;
  for (const auto& packet : packet_catalogue()) {
    const std::string& name = packet.descriptor->name();
    const auto* id_value = packet.descriptor->field(0)->default_value_enum();
    // Without an explicit default, a proto2 enum field falls back to the first declared value, so
    // a forgotten default would otherwise still yield some id.
    ASSERT_TRUE(packet.descriptor->field(0)->has_default_value()) << name;
    EXPECT_EQ(id_value->number(), packet.id) << name;
    auto renamed = kRenamedIds.find(name);
    if (renamed != kRenamedIds.end()) {
      ++renamed_seen;
      EXPECT_EQ(id_value->name(), renamed->second.first) << name;
      EXPECT_EQ(id_value->number(), renamed->second.second) << name;
    } else {
      // Cuts the six letters of "packet": "packetc2l_hit_fish" becomes "e_mst_c2l_hit_fish".
      EXPECT_EQ(id_value->name(), "e_mst_" + name.substr(kPacket.size())) << name;
    }
  }
  // Each entry of the table must have met its packet, so an entry for a removed or respelled
  // message fails here.
  EXPECT_EQ(renamed_seen, static_cast<int>(kRenamedIds.size()));
}

TEST(PacketIds, IdsAreUniqueAndDeclared) {
  std::set<int> ids;
  for (const auto& packet : packet_catalogue()) {
    // insert reports false in second when the id is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(ids.insert(packet.id).second) << "id " << packet.id << " carried twice";
    EXPECT_TRUE(fish_protocols::e_server_msg_type_IsValid(packet.id));
  }
  EXPECT_EQ(ids.size(), 238u);
  // The rest of the 319 values: 78 ids without a message and the three range markers.
  EXPECT_EQ(fish_protocols::e_server_msg_type_descriptor()->value_count() - ids.size(), 81u);
  for (int marker : {fish_protocols::e_mst_start_c2l, fish_protocols::e_mst_start_l2c,
                     fish_protocols::e_mst_clend_index}) {
    EXPECT_EQ(ids.count(marker), 0u) << marker;
  }
}

// The value count and the validity scan work together: the scan checks each number from 0 to
// 25000, and the count catches declared values beyond that range as well as a second name for one
// number.
TEST(ServerMsgType, ValidExactlyForTheDeclaredRuns) {
  EXPECT_EQ(fish_protocols::e_server_msg_type_descriptor()->value_count(),
            run_length(kServerMsgTypeRuns));
  for (int value = 0; value <= 25000; ++value) {
    EXPECT_EQ(fish_protocols::e_server_msg_type_IsValid(value), in_runs(kServerMsgTypeRuns, value))
        << value;
  }
  // The scan above does not reach the negative numbers or INT_MAX; the two gaps are named again so
  // that a failure points straight at them.
  for (int value : {-1, INT_MIN, INT_MAX, 16175, 16215}) {
    EXPECT_FALSE(fish_protocols::e_server_msg_type_IsValid(value)) << value;
  }
}

// The spellings are part of the schema, odd ones included, and are parsed as they stand. The
// ASSERT stops the test before parsed is read when a name is unknown.
TEST(ServerMsgType, NamesKeepTheirSpelling) {
  const std::vector<std::pair<std::string, int>> spelled = {
      {"e_mst_c2l_beneifts", 10129},
      {"e_mst_l2c_get_champion_list_resutl", 16102},
      {"e_mst_c2l_draw_airpot", 10167},
      {"e_mst_l2c_abandon_baojin_match", 10141},
      {"e_mst_l2c_abandon_baojin_match_result", 16130},
      {"e_mst_c2l_robot_enter", 16000},
      {"e_mst_l2c_robot_leave", 16100},
  };
  for (const auto& [name, value] : spelled) {
    fish_protocols::e_server_msg_type parsed;
    ASSERT_TRUE(fish_protocols::e_server_msg_type_Parse(name, &parsed)) << name;
    EXPECT_EQ(parsed, value) << name;
  }
}

// Below 15000 ids name the client-to-logic direction, above it the other one,
// with one exception on each side.
TEST(ServerMsgType, DirectionPrefixFollowsTheRange) {
  const auto* type = fish_protocols::e_server_msg_type_descriptor();
  for (int i = 0; i < type->value_count(); ++i) {
    const auto* value = type->value(i);
    const int n = value->number();
    // The three range markers carry no direction prefix.
    if (n == 10000 || n == 15000 || n == 20000) continue;
    std::string expected = n < 15000 ? "e_mst_c2l_" : "e_mst_l2c_";
    // 10141 lies in the client range but has the logic-to-client prefix; 16000 is the reverse
    // case.
    if (n == 10141) expected = "e_mst_l2c_";
    if (n == 16000) expected = "e_mst_c2l_";
    EXPECT_EQ(value->name().substr(0, expected.size()), expected) << n;
  }
}

// One enumeration with its generated validity function and the runs of numbers it declares.
struct shared_enum_case {
  const char* name;
  bool (*is_valid)(int);
  value_runs declared;
};

// The rows must stand in the order in which msg_type_def.proto declares its enumerations, because
// the test pairs the two by index.
const std::vector<shared_enum_case> kSharedEnums = {
    {"e_msg_result_def", msg_type_def::e_msg_result_def_IsValid, {{0, 132}}},
    {"e_item_type_def",
     msg_type_def::e_item_type_def_IsValid,
     {{1, 35}, {37, 45}, {50, 58}, {60, 64}, {100, 102}, {104, 109}, {515, 515}, {666, 666}}},
    {"e_turret_def", msg_type_def::e_turret_def_IsValid, {{1, 1}}},
    {"e_item_id_def", msg_type_def::e_item_id_def_IsValid, {{1, 3}, {28, 28}, {30, 30}}},
    {"e_sex_def", msg_type_def::e_sex_def_IsValid, {{0, 3}}},
    {"ENotifyType", msg_type_def::ENotifyType_IsValid, {{196, 200}}},
    {"ENotifyShowPos", msg_type_def::ENotifyShowPos_IsValid, {{0, 1}}},
    {"BoxLotteryResult", msg_type_def::BoxLotteryResult_IsValid, {{0, 2}}},
    {"RechargeType", msg_type_def::RechargeType_IsValid, {{1, 11}, {20, 21}}},
};

TEST(SharedEnums, ValidExactlyForTheDeclaredValues) {
  const auto* file =
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName("msg_type_def.proto");
  ASSERT_NE(file, nullptr);
  // Equal sizes keep the index below within both lists, and make an enumeration added to the
  // schema fail until it has a row here.
  ASSERT_EQ(file->enum_type_count(), static_cast<int>(kSharedEnums.size()));
  for (std::size_t e = 0; e < kSharedEnums.size(); ++e) {
    const auto& expected = kSharedEnums[e];
    EXPECT_EQ(file->enum_type(static_cast<int>(e))->name(), expected.name);
    // For e_item_type_def the runs give 35 + 9 + 9 + 5 + 3 + 6 + 1 + 1 = 69 values.
    EXPECT_EQ(file->enum_type(static_cast<int>(e))->value_count(), run_length(expected.declared))
        << expected.name;
    // The range takes in the highest declared number, 666, and some undeclared ones on either side
    // of the runs.
    for (int value = -5; value <= 1000; ++value) {
      EXPECT_EQ(expected.is_valid(value), in_runs(expected.declared, value))
          << expected.name << " " << value;
    }
  }
}

TEST(SharedEnums, NotifyTypeIsDeclaredDescending) {
  const auto* type = msg_type_def::ENotifyType_descriptor();
  // The descriptor lists values in the order of the schema, so index 0 must be 200 and index 4
  // must be 196.
  for (int i = 0; i < type->value_count(); ++i) EXPECT_EQ(type->value(i)->number(), 200 - i);
}

}  // namespace
