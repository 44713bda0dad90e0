// game_host on a copy of the shipped tables whose trigger fish spawn often: a client of turret level 7 (rate 100) shoots the dice
// fish in room 1 until it dies, takes the dice game's prize, shoots the egg fish and opens
// its kun egg, and in the dragon palace shoots the flood dragon and draws it.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "host_attributes.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_mini_games_test {
namespace {

namespace fp = fish_protocols;
using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kDiver = 681;
constexpr int64_t kStartGold = 5000000;
constexpr int32_t kTurretLevel = 7;  // OpenRate 100, room 1's highest rate
constexpr int32_t kRate = 100;
constexpr int32_t kPalaceRoom = 5;
constexpr int32_t kDiceFish = 309;
constexpr int32_t kEggFish = 26;
constexpr int32_t kFloodDragon = 705;
constexpr int32_t kKunCoin = 93;
constexpr int kMostShots = 4000;
constexpr int kShotsAtOneFish = 800;  // then it is taken to have swum off
constexpr std::chrono::seconds kKillLimit{40};
// The trigger fish's hit rate on the case's tables: one shot in four kills (of 1,000,000).
constexpr int32_t kFewShotsRate = 250000;

// Every frame the client read, in order, with the fish it saw.
struct watcher {
  explicit watcher(GameClient& client) : client(client), view(kDiver) {}

  GameClient& client;
  host_test::table_view view;
  std::vector<GameClient::frame> seen;
  std::size_t skipped_read = 0;
  std::string last_hunt;  // what the last kill_one did, for a failure's message

  void take(const GameClient::frame& f) {
    view.take(f);
    seen.push_back(f);
  }
  // What arrived, waiting up to `wait` for the first frame.
  void drain(std::chrono::milliseconds wait) {
    for (; skipped_read < client.skipped().size(); ++skipped_read) take(client.skipped()[skipped_read]);
    while (const auto f = client.next_frame(wait)) {
      take(*f);
      wait = 0ms;
    }
  }
  // The first M read from the `from`th frame on, waiting up to `limit`.
  template <class M>
  std::optional<M> find(std::size_t from, std::chrono::milliseconds limit = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int32_t id = M::default_instance().packet_id();
    for (std::size_t at = from;; ++at) {
      while (at >= seen.size()) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        drain(50ms);
      }
      M msg;
      if (seen[at].packet_id == id && msg.ParseFromString(seen[at].body)) return msg;
    }
  }
};

// Enters the room, reads its fish and sets the rate; false when a step is refused.
bool enter(GameClient& client, watcher& w, int32_t room) {
  if (host_test::sit_once_open(client, room) != msg_type_def::e_rmt_success) return false;
  if (!client.send_packet(fp::packetc2l_get_scene_info())) return false;
  const auto scene = client.wait_packet<fp::packetl2c_get_scene_info_result>();
  if (!scene) return false;
  w.view = host_test::table_view(kDiver);
  for (const auto& fish : scene->scene_info().fish_infos()) w.view.add(fish.id(), fish.fish_id());
  // What came before the scene's answer is in it; what comes while the rate is set is read
  // (a trigger fish may be born there, and its kind comes again only once it is gone).
  w.skipped_read = client.skipped().size();
  fp::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  if (!client.send_packet(rate)) return false;
  const auto told = client.wait_packet<fp::packetl2c_bc_change_rate>();
  return told && told->turret_rate() == kRate;
}

// Shoots fish of the kind at kRate until the client kills one: its death message.
std::optional<fp::packetl2c_bc_fish_die> kill_one(watcher& w, int32_t kind, int32_t& bullet) {
  w.view.wanted = {kind};
  w.view.kill.reset();
  const auto deadline = std::chrono::steady_clock::now() + kKillLimit;
  int shots = 0;
  int at_target = 0;
  int32_t target = 0;
  int targets = 0;
  int empty_waits = 0;
  while (!w.view.kill && shots < kMostShots && std::chrono::steady_clock::now() < deadline) {
    const int32_t next = w.view.target();
    if (next != target) {
      at_target = 0;
      if (next != 0) ++targets;
    }
    target = next;
    if (target == 0) {
      ++empty_waits;
      w.drain(100ms);
      continue;
    }
    if (at_target >= kShotsAtOneFish) {
      std::erase(w.view.fish, target);
      continue;
    }
    fp::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
    fire.set_bullet_rate(kRate);
    fp::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet);
    hit.set_fish_id(target);
    if (!w.client.send_packet(fire) || !w.client.send_packet(hit)) return std::nullopt;
    ++bullet;
    ++shots;
    ++at_target;
    w.drain(shots % 16 == 0 ? 25ms : 0ms);
  }
  w.drain(100ms);
  std::size_t created = 0;
  for (const auto& [id, k] : w.view.kind_of) created += k == kind ? 1 : 0;
  w.last_hunt = "kind " + std::to_string(kind) + ": " + std::to_string(shots) + " shots at " + std::to_string(targets) +
                " fish, " + std::to_string(empty_waits) + " waits with none in sight, " + std::to_string(created) +
                " of the kind in sight at the end, " + std::to_string(w.seen.size()) + " frames read";
  return w.view.kill;
}

TEST(GameHostMiniGames, TheDiceFishTheEggFishAndTheFloodDragonOpenTheirDrawsForTheirKiller) {
  mongoc_init();
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::put_attributes(mongo, host_test::kShippedGameDb, kDiver,
                            {{"gold", kStartGold}, {"turret_level", kTurretLevel}});
  // The draws are played here, not the odds (the odds suite's): the three fish come at
  // once rather than within half a minute, their spawn rows weighing as much as the rest of
  // their rooms' rows together, and die within a few shots, before they swim off, so that a
  // loaded machine reaches each kill in seconds.
  ShippedHost host(dir, mongo, [](const std::string& config) {
    for (const auto& [file, kind] : std::vector<std::pair<const char*, int32_t>>{
             {"Fish_NormalOutFish_Room1.xml", kDiceFish},
             {"Fish_NormalOutFish_Room1.xml", kEggFish},
             {"Fish_NormalOutFish_Room5.xml", kFloodDragon}}) {
      host_test::edit_table(config, file, "ParamID=\"" + std::to_string(kind) + "\"", "OutWeight=\"60\"",
                            "OutWeight=\"1000\"");
    }
    for (const auto& [kind, rate] : std::vector<std::pair<int32_t, const char*>>{
             {kDiceFish, "6466"}, {kEggFish, "19207"}, {kFloodDragon, "26944"}}) {
      host_test::edit_table(config, "Fish_OddsCFG.xml", "<Data ID=\"" + std::to_string(kind) + "\" ",
                            "HitRate=\"" + std::string(rate) + "\"", "HitRate=\"" + std::to_string(kFewShotsRate) + "\"");
    }
  });
  ASSERT_TRUE(host.start(""));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kDiver, "dice diver"), 1);
  watcher w(client);
  ASSERT_TRUE(enter(client, w, 1));
  int32_t bullet = 1;

  // The dice fish: the game opens for the table with rate × "NagaScore" 100.
  std::size_t mark = w.seen.size();
  const auto dice_kill = kill_one(w, kDiceFish, bullet);
  ASSERT_TRUE(dice_kill) << "no dice fish killed; " << w.last_hunt;
  const auto opened = w.find<fp::packetl2c_bc_trigger_dice_game>(mark);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->playerid(), kDiver);
  EXPECT_EQ(opened->basegold(), kRate * 100);
  const int64_t before_take = host_test::scene_gold(client, kDiver);
  mark = w.seen.size();
  fp::packetc2l_req_lottery_dice_game take;
  take.set_optype(3);
  ASSERT_TRUE(client.send_packet(take));
  const auto taken = client.wait_packet<fp::packetl2c_req_lottery_dice_game_result>();
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::vector<int>({taken->result(), taken->optype(), taken->curgold(), taken->resultnum()}),
            std::vector<int>({1, 3, kRate * 100, -1}));
  const auto settled = w.find<fp::packetl2c_bc_dice_game_lottery_result>(mark);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->playerid(), kDiver);
  EXPECT_EQ(settled->totalgold(), kRate * 100);
  EXPECT_EQ(host_test::scene_gold(client, kDiver), before_take + kRate * 100);

  // The egg fish: its egg opens with index 2 and pays 10 to 50 kun coins at rate 100.
  mark = w.seen.size();
  const auto egg_kill = kill_one(w, kEggFish, bullet);
  ASSERT_TRUE(egg_kill) << "no egg fish killed; " << w.last_hunt;
  const auto laid = w.find<fp::packetl2c_bc_trigger_egg_treasure>(mark);
  ASSERT_TRUE(laid);
  EXPECT_EQ(laid->turrerrate(), kRate);
  mark = w.seen.size();
  fp::packetc2l_egg_treasure_lottery open;
  open.set_index(2);
  ASSERT_TRUE(client.send_packet(open));
  const auto egg = w.find<fp::packetl2c_egg_treasure_lottery_result>(mark);
  ASSERT_TRUE(egg);
  EXPECT_EQ(egg->playerid(), kDiver);
  EXPECT_EQ(egg->result(), 1);
  EXPECT_EQ(egg->index(), 2);
  EXPECT_GE(egg->gold(), kRate * 10);
  EXPECT_LE(egg->gold(), kRate * 80);
  EXPECT_GE(egg->coin(), 10);
  EXPECT_LE(egg->coin(), 50);
  EXPECT_EQ(egg->coin() % 10, 0);
  ASSERT_TRUE(client.send_packet(fp::packetc2l_check_state()));
  const auto state = client.wait_packet<fp::packetl2c_check_state_result>();
  ASSERT_TRUE(state);
  int64_t coins = 0;
  for (const auto& item : state->itemlist())
    if (item.item_id() == kKunCoin) coins += item.item_count();
  EXPECT_EQ(coins, egg->coin());

  // Leaving keeps the gold the prizes brought.
  const int64_t before_leave = host_test::scene_gold(client, kDiver);
  ASSERT_TRUE(client.send_packet(fp::packetc2l_leave_table()));
  ASSERT_TRUE(client.wait_packet<fp::packetl2c_leave_table_result>());

  // The dragon palace: the flood dragon's kill opens its flight, and the draw answers.
  ASSERT_TRUE(enter(client, w, kPalaceRoom));
  EXPECT_EQ(host_test::scene_gold(client, kDiver), before_leave);
  mark = w.seen.size();
  const auto dragon_kill = kill_one(w, kFloodDragon, bullet);
  ASSERT_TRUE(dragon_kill) << "no flood dragon killed; " << w.last_hunt;
  EXPECT_EQ(dragon_kill->dimensity(), 0) << "its dimensity waits for the draw";
  const auto flies = w.find<fp::packetl2c_bc_trigger_flood_dragon_fly>(mark);
  ASSERT_TRUE(flies);
  EXPECT_EQ(flies->playerid(), kDiver);
  mark = w.seen.size();
  ASSERT_TRUE(client.send_packet(fp::packetc2l_flood_dragon_fly_lottery()));
  const auto drawn = w.find<fp::packetl2c_flood_dragon_fly_lottery_result>(mark);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->result(), 1);
  EXPECT_EQ(drawn->playerid(), kDiver);
  EXPECT_EQ(drawn->bulletrate(), kRate);
  EXPECT_EQ(drawn->points(), drawn->score() * kRate / 100);

  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  mongoc_cleanup();
}

}  // namespace
}  // namespace game_host_mini_games_test
