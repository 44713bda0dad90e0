// game_host on the shipped tables, played where the default set's own rows lead a client:
// eggs and torpedoes bought by item id for gold and used or opened leave the buyer no
// richer; in the giant-shark room a player of turret level 40 (rate 2500) buys the execute
// from the shop, fires an execute shot at a giant shark, the kill drops a copper key and
// the key lottery pays a prize from the room's jackpot. Neither writes an error line.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "fish_armedshark_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_default_set_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stopped host's log files: written, and without a line of error level or above.
void expect_no_error_line(const testsupport::TempDir& dir) {
  const std::string logs = dir.path() + "/host/logs/";
  EXPECT_NE(file_text(logs + "game_host_Log4info.log"), "");
  EXPECT_EQ(file_text(logs + "game_host_Log4error.log"), "");
  EXPECT_EQ(file_text(logs + "game_host_Log4crit.log"), "");
}

// Every egg and torpedo the purchase sells by item id, and where its use takes it: the
// torpedoes opened in the bag (whereUse 2), the others used at the table.
struct warhead {
  int32_t item;
  int32_t where;
};
constexpr warhead kWarheads[] = {{18, 0}, {19, 0}, {20, 0}, {21, 0}, {23, 2}, {24, 2},   {25, 2},
                                 {26, 2}, {27, 2}, {96, 2}, {1005, 0}, {1006, 0}};
constexpr int32_t kEach = 10;

TEST(GameHostDefaultSet, TenOfEachEggAndTorpedoBoughtAndUsedLeaveNoMoreGold) {
  constexpr int32_t kBuyer = 631;
  constexpr int64_t kStartGold = 400000000;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\n"));
  GameClient client(host.port());
  ASSERT_EQ(host_test::sit(client, kBuyer), kStartGold);

  for (const warhead& w : kWarheads) {
    SCOPED_TRACE("item " + std::to_string(w.item));
    fish_protocols::packetc2l_buy_item buy;
    buy.set_isshop(false);
    buy.set_shop_id(w.item);
    buy.set_shop_count(kEach);
    ASSERT_TRUE(client.send_packet(buy));
    const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
    ASSERT_TRUE(bought);
    ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
    for (int32_t n = 0; n < kEach; ++n) {
      fish_protocols::packetc2l_use_item use;
      use.set_item_id(w.item);
      use.set_whereuse(w.where);
      ASSERT_TRUE(client.send_packet(use));
      const auto used = client.wait_packet<fish_protocols::packetl2c_use_item_result>();
      ASSERT_TRUE(used) << "use " << n;
      EXPECT_EQ(used->result(), msg_type_def::e_rmt_success) << "use " << n;
    }
  }
  const int64_t after = host_test::scene_gold(client, kBuyer);
  ASSERT_GE(after, 0);
  EXPECT_LE(after, kStartGold) << "gold made from bought eggs and torpedoes";
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  expect_no_error_line(dir);
}

// The host's attributes document of a player, as the host reads it at login.
void put_attributes(const testsupport::MongoStandin& mongo, const std::string& database, int64_t player,
                    const std::map<std::string, int64_t>& values) {
  mongoc_client_t* client = mongoc_client_new(mongo.uri().c_str());
  ASSERT_NE(client, nullptr);
  mongoc_collection_t* coll = mongoc_client_get_collection(client, database.c_str(), "host_player_attributes");
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_INT64(&doc, "_id", player);
  for (const auto& [field, value] : values) BSON_APPEND_INT64(&doc, field.c_str(), value);
  bson_error_t error;
  EXPECT_TRUE(mongoc_collection_insert_one(coll, &doc, nullptr, nullptr, &error)) << error.message;
  bson_destroy(&doc);
  mongoc_collection_destroy(coll);
  mongoc_client_destroy(client);
}

TEST(GameHostDefaultSet, AnExecuteAtRate2500InTheSharkRoomDropsAKeyThatTheLotteryPays) {
  constexpr int32_t kDiver = 632;
  constexpr int32_t kSharkRoom = 6;
  constexpr int32_t kGiantShark = 23;  // Fish_FishCFG: Type 8, the key carrier
  constexpr int32_t kRate = 2500;      // OpenRate of turret level 40; the copper key's band
  constexpr int32_t kExecuteEntry = 7;  // Fish_ShopCFG: one execute (item 74) for diamonds
  constexpr int32_t kExecuteItem = 74;
  constexpr int32_t kExecuteBullet = 20;
  constexpr int32_t kCopperKey = 151;
  constexpr std::chrono::seconds kSharkLimit{180};

  mongoc_init();
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  put_attributes(mongo, "host_keeps", kDiver, {{"gold", 50000000}, {"diamond", 1000}, {"turret_level", 40}});
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(""));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kDiver, "diver"), 1);

  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(true);
  buy.set_shop_id(kExecuteEntry);
  ASSERT_TRUE(client.send_packet(buy));
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSharkRoom);
  ASSERT_TRUE(client.send_packet(enter));
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  std::map<int32_t, int32_t> kinds;  // fish in sight: id → kind
  for (const auto& fish : scene->scene_info().fish_infos()) kinds[fish.id()] = fish.fish_id();
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  ASSERT_TRUE(client.send_packet(rate));
  const auto rate_told = client.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(rate_told);
  ASSERT_EQ(rate_told->turret_rate(), kRate);

  // The spawner's fish until a giant shark swims in.
  std::size_t read = 0;
  auto take = [&](const GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body)) kinds[created.fish_info().id()] = created.fish_info().fish_id();
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (died.ParseFromString(f.body)) kinds.erase(died.fish_id());
    }
  };
  auto shark_in_sight = [&]() -> std::optional<int32_t> {
    for (; read < client.skipped().size(); ++read) take(client.skipped()[read]);
    for (const auto& [id, kind] : kinds)
      if (kind == kGiantShark) return id;
    return std::nullopt;
  };
  std::optional<int32_t> shark;
  const auto deadline = std::chrono::steady_clock::now() + kSharkLimit;
  while (!(shark = shark_in_sight()) && std::chrono::steady_clock::now() < deadline) {
    if (const auto created = client.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 500ms)) take(*created);
  }
  ASSERT_TRUE(shark) << "no giant shark in " << kSharkLimit.count() << " s";

  fish_protocols::packetc2l_manual_fire fire = host_test::shot(1, 1);
  fire.set_bullet_rate(kRate);
  fire.set_bullet_type(kExecuteBullet);
  fire.mutable_exparam()->set_refitemid(kExecuteItem);
  fire.mutable_exparam()->set_fishid(*shark);
  ASSERT_TRUE(client.send_packet(fire));
  const auto fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->result(), 1) << "the execute shot was refused";
  fish_protocols::packetc2l_hit_fish hit;
  hit.set_bullet_id(1);
  hit.set_fish_id(*shark);
  ASSERT_TRUE(client.send_packet(hit));
  std::optional<fish_protocols::packetl2c_bc_fish_die> kill;
  for (int frames = 0; frames < 50 && !kill; ++frames) {
    const auto died = client.wait_packet<fish_protocols::packetl2c_bc_fish_die>();
    if (!died) break;
    if (died->fish_id() == *shark) kill = died;
  }
  ASSERT_TRUE(kill) << "the execute did not kill the shark";
  EXPECT_EQ(kill->kill_id(), kDiver);
  bool key = false;
  for (const auto& item : kill->items()) key = key || (item.item_id() == kCopperKey && item.item_count() == 1);
  EXPECT_TRUE(key) << "no copper key with the kill";

  fish_protocols::packetc2l_armedshark_palace_lottery lottery;
  lottery.set_keyid(kCopperKey);
  ASSERT_TRUE(client.send_packet(lottery));
  const auto prize = client.wait_packet<fish_protocols::packetl2c_armedshark_palace_lottery_result>();
  ASSERT_TRUE(prize);
  EXPECT_EQ(prize->result(), msg_type_def::e_rmt_success);
  EXPECT_GT(prize->gold(), 0);
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  expect_no_error_line(dir);
  mongoc_cleanup();
}

}  // namespace game_host_default_set_test
