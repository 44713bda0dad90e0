// game_host with the shipped activity schedule, which opens the kill-crab activity
// (200000): the crab information comes once the activity opened; an attack without item
// 77 is refused; seated in room 1 at rate 10 the client kills a crab (fish 1000), whose
// drop is one item 77, logs in again and attacks with it; the harm ranking answers with
// his harm and four thresholds (on a copy of the tables whose crab comes often and dies
// within a few shots). After the activity's end a start settles the stored records once,
// across a stop. Three starts, a few seconds each.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "fish_activity2.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "host/attribute_store.h"
#include "host_attributes.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_kill_crab_test {
namespace {

namespace fp = fish_protocols;
using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr const char* kConfDb = "host_kill_crab_conf";
constexpr int32_t kDiver = 691;
constexpr int64_t kStartGold = 2000000;
constexpr int32_t kTurretLevel = 4;  // rate 10
constexpr int32_t kRate = 10;
constexpr int32_t kCrab = 1000;
constexpr int32_t kCrabItem = 77;
constexpr int32_t kActivity = 200000;
constexpr const char* kCrabPlayers = "brinemorActivityKillCrabPlayer";
constexpr const char* kCrabRanks = "brinemorActivityKillCrabRank";
constexpr int kMostShots = 4000;
constexpr int kShotsAtOneFish = 1200;  // then it is taken to have swum off
constexpr std::chrono::seconds kKillLimit{30};

fp::packetc2l_req_attack_crab attack(int32_t op) {
  fp::packetc2l_req_attack_crab msg;
  msg.set_attackop(op);
  return msg;
}

// Shoots the newest crab at kRate until the client kills one: its death message.
std::optional<fp::packetl2c_bc_fish_die> kill_crab(GameClient& client, host_test::table_view& view) {
  view.wanted = {kCrab};
  const auto deadline = std::chrono::steady_clock::now() + kKillLimit;
  int32_t bullet = 1;
  int shots = 0;
  int at_target = 0;
  int32_t target = 0;
  while (!view.kill && shots < kMostShots && std::chrono::steady_clock::now() < deadline) {
    view.catch_up(client);
    while (const auto f = client.next_frame(0ms)) view.take(*f);
    const int32_t next = view.target();
    if (next != target) at_target = 0;
    target = next;
    if (target == 0) {
      if (const auto f = client.next_frame(100ms)) view.take(*f);
      continue;
    }
    if (at_target >= kShotsAtOneFish) {
      std::erase(view.fish, target);
      continue;
    }
    fp::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
    fire.set_bullet_rate(kRate);
    fp::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet);
    hit.set_fish_id(target);
    if (!client.send_packet(fire) || !client.send_packet(hit)) return std::nullopt;
    ++bullet;
    ++shots;
    ++at_target;
    if (shots % 16 == 0) std::this_thread::sleep_for(20ms);
  }
  while (const auto f = client.next_frame(100ms)) view.take(*f);
  return view.kill;
}

TEST(GameHostKillCrab, AClientKillsACrabForItsClawAndAttacksItsOwnCrabWithIt) {
  mongoc_init();
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ASSERT_GT(host_test::load_shipped_schedule(mongo.host_port(), kConfDb), 0);
  host_test::put_attributes(mongo, host_test::kShippedGameDb, kDiver,
                            {{"gold", kStartGold}, {"turret_level", kTurretLevel}});
  // The case plays the claw's road, not the odds: on a copy of the tables the crab comes
  // often and dies within a few shots.
  ShippedHost host(dir, mongo, [](const std::string& config) {
    host_test::edit_table(config, "Fish_NormalOutFishActivityCFG.xml", "ParamID=\"1000\"", "OutWeight=\"60\"",
                          "OutWeight=\"1000\"");
    host_test::edit_table(config, "Fish_OddsCFG.xml", "ID=\"1000\"", "HitRate=\"5700\"", "HitRate=\"200000\"");
  });
  ASSERT_TRUE(host.start("configdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb + "\n"));
  std::optional<GameClient> client_slot(std::in_place, host.port());
  GameClient& client = *client_slot;
  ASSERT_EQ(client.login(kDiver, "crab diver"), 1);

  const auto info = host_test::crab_info_once_open(client);
  ASSERT_TRUE(info) << "no crab information: the activity did not open";
  EXPECT_EQ(info->curlifeid(), 1);
  EXPECT_GT(info->curlifevalue(), 0);
  EXPECT_LT(info->starttime(), info->endtime());

  ASSERT_TRUE(client.send_packet(attack(1)));
  const auto refused = client.wait_packet<fp::packetl2c_req_attack_crab_result>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), msg_type_def::e_rmt_item_not_enough);
  EXPECT_FALSE(refused->has_attackop());

  ASSERT_EQ(host_test::sit_once_open(client, 1), msg_type_def::e_rmt_success);
  ASSERT_TRUE(client.send_packet(fp::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fp::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  host_test::table_view view(kDiver);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  fp::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  ASSERT_TRUE(client.send_packet(rate));
  const auto told = client.wait_packet<fp::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kRate);

  const auto killed = kill_crab(client, view);
  ASSERT_TRUE(killed) << "no crab killed; fish seen: " << view.kind_of.size();
  const bool claw = std::any_of(killed->items().begin(), killed->items().end(), [](const fp::msg_item& item) {
    return item.item_id() == kCrabItem && item.item_count() == 1;
  });
  EXPECT_TRUE(claw) << "the crab's drop: " << killed->ShortDebugString();

  // Logging in again keeps the claw while the activity runs.
  client_slot.reset();
  std::this_thread::sleep_for(500ms);
  GameClient& again = client_slot.emplace(host.port());
  ASSERT_EQ(again.login(kDiver, "crab diver"), 1);
  // The information comes once the stored crab is read; an attack before it is refused.
  const auto stored = host_test::crab_info_once_open(again);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->curlifeid(), 1);
  ASSERT_TRUE(again.send_packet(attack(1)));
  const auto attacked = again.wait_packet<fp::packetl2c_req_attack_crab_result>(3000ms);
  ASSERT_TRUE(attacked);
  EXPECT_EQ(attacked->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(attacked->attackop(), 1);
  EXPECT_GE(attacked->harmvalue(), 100) << "lottery 1's range";
  EXPECT_LE(attacked->harmvalue(), 500);
  EXPECT_GT(attacked->rewardid(), 0);

  ASSERT_TRUE(again.send_packet(fp::packetc2l_req_crab_harm_rank()));
  const auto ranking = again.wait_packet<fp::packetl2c_req_crab_harm_rank_result>();
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->thresholdvalue_size(), 4);
  EXPECT_EQ(ranking->selfharmvalue(), attacked->harmvalue());
  EXPECT_EQ(ranking->selfrank(), 1);
  ASSERT_EQ(ranking->ranklist_size(), 1);
  EXPECT_EQ(ranking->ranklist(0).playerid(), kDiver);

  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

// A start after the activity ended settles its stored records: the first 50 by harm are
// mailed once (their final records stored, then the records removed). A start after a
// stop that came between the final records and the removal mails nothing again and
// removes what was left.
TEST(GameHostKillCrab, AStartAfterTheActivityEndedSettlesItOnceAcrossAStop) {
  mongoc_init();
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ASSERT_GT(host_test::load_shipped_schedule(mongo.host_port(), kConfDb, kActivity), 0);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const auto put_records = [&db] {
    ASSERT_TRUE(db.insert(kCrabPlayers, R"({"playerId": 692, "nickName": "first", "harmValue": 9000})"));
    ASSERT_TRUE(db.insert(kCrabPlayers, R"({"playerId": 693, "nickName": "second", "harmValue": 4000})"));
  };
  ASSERT_NO_FATAL_FAILURE(put_records());
  const std::string conf = "isDefaultServer=1\nconfigdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb + "\n";
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(conf));
  EXPECT_TRUE(host_test::eventually([&] {
    return db.find(host::kMailCollection).size() == 2 && db.find(kCrabRanks).size() == 2 &&
           db.find(kCrabPlayers).empty();
  }))
      << db.find(host::kMailCollection).size() << " mails, " << db.find(kCrabRanks).size() << " final records";
  const std::vector<std::string> mails = db.find(host::kMailCollection, R"({"player_id": 692})");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("room_6_rank_1"), std::string::npos) << mails[0];
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  ASSERT_NO_FATAL_FAILURE(put_records());  // the removal a stop left undone
  ASSERT_TRUE(host.start(conf));
  EXPECT_TRUE(host_test::eventually([&] { return db.find(kCrabPlayers).empty(); }));
  std::this_thread::sleep_for(1500ms);  // past the host's next write
  EXPECT_EQ(db.find(host::kMailCollection).size(), 2u) << "settled before: no mail again";
  EXPECT_EQ(db.find(kCrabRanks).size(), 2u);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace
}  // namespace game_host_kill_crab_test
