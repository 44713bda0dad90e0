// game_host on the shipped tables, played where the default set's own rows lead a client:
// eggs and torpedoes bought by item id for gold and used or opened leave the buyer no
// richer; in the giant-shark room a player of turret level 40 (rate 2500) buys the execute
// from the shop, fires an execute shot at a giant shark, the kill drops a copper key and
// the key lottery pays a prize from the room's jackpot; the fish drops reach the kills'
// drop lists and the bag in rooms 1 and 6. None writes an error line.
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "fish_armedshark_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "game_db.h"
#include "host_attributes.h"
#include "sshare/db/redis_base.h"
#include "shipped_host.h"
#include "table_view.h"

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

// Fires bursts of shots at `rate` (room rate 1), spread over the newest fish of the view's
// wanted kinds and each hit reported at once, until `done` says so, `shot_limit` shots or
// `limit` have passed; the fish the table announces meanwhile join the view.
void hunt(GameClient& client, host_test::table_view& view, int32_t rate, int32_t& bullet, int shot_limit,
          std::chrono::seconds limit, const std::function<bool()>& done) {
  constexpr int kBurst = 10;
  constexpr std::size_t kTargets = 5;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (int shots = 0; !done() && shots < shot_limit && std::chrono::steady_clock::now() < deadline;) {
    view.catch_up(client);
    const std::vector<int32_t> targets = view.targets(kTargets);
    if (targets.empty()) {
      if (const auto created = client.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      continue;
    }
    for (int n = 0; n < kBurst; ++n, ++shots) {
      fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
      fire.set_bullet_rate(rate);
      ASSERT_TRUE(client.send_packet(fire));
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet++);
      hit.set_fish_id(targets[static_cast<std::size_t>(n) % targets.size()]);
      ASSERT_TRUE(client.send_packet(hit));
    }
    // The burst's last fire broadcast: what the table sent before it is in the view then.
    std::optional<fish_protocols::packetl2c_bc_manual_fire> fired;
    while (!fired || fired->player_id() != view.killer || fired->bullet_id() != bullet - 1) {
      fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
      ASSERT_TRUE(fired) << "no fire broadcast of bullet " << bullet - 1;
    }
    ASSERT_EQ(fired->result(), 1) << "bullet " << bullet - 1 << " was refused";
    view.catch_up(client);
  }
}

bool has_item(const fish_protocols::packetl2c_bc_fish_die& kill, int32_t item, int32_t count) {
  for (const auto& i : kill.items()) {
    if (i.item_id() == item && i.item_count() == count) return true;
  }
  return false;
}

// The bag's count of the item as the state check lists it; -1 without an answer.
int64_t bag_count(GameClient& client, int32_t item) {
  if (!client.send_packet(fish_protocols::packetc2l_check_state())) return -1;
  const auto state = client.wait_packet<fish_protocols::packetl2c_check_state_result>();
  if (!state) return -1;
  int64_t count = 0;
  for (const auto& held : state->itemlist()) count += held.item_id() == item ? held.item_count() : 0;
  return count;
}

// The qualifying score played through the host on the default set, the rank cache on a
// real Redis: a client in room 1 shoots the small fish 1 to 4 on after every kill until
// one drops item 245 (at every kill in the case's copy); the kill lists it, the bag never holds it, the rank cache's sorted
// set "0" scores the player at once, and the stop's save writes the player's record with
// its score.
TEST(GameHostDefaultSet, ItemScoreDroppedInRoomOneReachesTheQualifyingRecordAndTheRankCache) {
  constexpr int32_t kScorer = 635;
  constexpr int32_t kScoreItem = 245;
  constexpr std::chrono::seconds kHuntLimit{90};
  constexpr int kShotLimit = 4000;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  // The small fish drop the item at every kill in this copy (1 % in the default set), so
  // that the case needs seconds. The rest is the default set.
  ShippedHost host(dir, mongo, [](const std::string& config) {
    host_test::edit_table(config, "M_DropCFG.xml", "ID=\"245\"", "dropInfo=\"245,100\"", "dropInfo=\"245,10000\"");
  });
  ASSERT_TRUE(host.start("start_gold=1000000\nrankCache_url=" + redis.host() + "\nrankCache_port=" +
                         std::to_string(redis.port()) + "\nrankCache_pwd=" + redis.password() + "\n"));
  GameClient client(host.port());
  ASSERT_GT(host_test::sit(client, kScorer), 0);
  host_test::table_view pond{kScorer};
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  for (const auto& fish : scene->scene_info().fish_infos()) pond.add(fish.id(), fish.fish_id());
  pond.wanted = {1, 2, 3, 4};
  auto scored = [&] {
    for (const auto& kill : pond.kills) {
      if (has_item(kill, kScoreItem, 1)) return true;
    }
    return false;
  };
  int32_t bullet = 1;
  ASSERT_NO_FATAL_FAILURE(hunt(client, pond, 1, bullet, kShotLimit, kHuntLimit, scored));
  ASSERT_TRUE(scored()) << "no item " << kScoreItem << " in " << pond.kills.size() << " kills, " << bullet - 1
                        << " shots";
  EXPECT_EQ(bag_count(client, kScoreItem), 0) << "item 245 never enters the bag";
  CRedisClient reader;
  ASSERT_EQ(reader.connect(redis.host(), static_cast<uint16_t>(redis.port()), redis.password()), 0);
  std::string score;
  EXPECT_TRUE(host_test::eventually([&] {
    score.clear();
    (void)reader.get_str(score, "ZSCORE %d %d", 0, kScorer);
    return !score.empty();
  }));
  EXPECT_GE(std::atoll(score.c_str()), 1) << "the sorted set \"0\" scores the player";
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::vector<std::string> records = db.find(
      "qualifying_activity", "{\"playerId\": " + std::to_string(kScorer) + ", \"season\": 0, \"score\": {\"$gte\": " + score + "}}");
  std::string all;
  for (const std::string& doc : db.find("qualifying_activity")) all += doc + "\n";
  EXPECT_EQ(records.size(), 1u) << "the record with its score " << score << "; stored:\n" << all;
  // The Redis client logs its connections at the error level; nothing else is an error.
  std::istringstream errors(file_text(dir.path() + "/host/logs/game_host_Log4error.log"));
  for (std::string line; std::getline(errors, line);) EXPECT_NE(line.find("redis connect success"), std::string::npos) << line;
  EXPECT_EQ(file_text(dir.path() + "/host/logs/game_host_Log4crit.log"), "");
}

// The fish drops played through the host. In room 1 at rate 10 (turret level 4, raised at
// the table), a kill of
// the starfish (1003) lists one item 294 and a kill of the copper treasure fish (401) its
// item 43, rate x FishPoints / GoldValue of the shipped rows, and the bag holds both. In
// room 6 at rate 5000 (turret level 45), kills of the golden fish (360) list item 297
// within 200 kills.
TEST(GameHostDefaultSet, FishDropsReachTheKillsDropListInRoomsOneAndSix) {
  constexpr int32_t kAngler = 633;
  constexpr int32_t kHighRoller = 634;
  constexpr int kLevelsToRate10 = 4;  // Fish_TurretLevelCFG: level 4 opens rate 10
  constexpr int32_t kRate = 10;
  constexpr int32_t kStarfish = 1003;
  constexpr int32_t kStarItem = 294;  // rate / 10
  constexpr int32_t kTreasureFish = 401;
  constexpr int32_t kTreasure = 43;
  constexpr int32_t kTreasureCount = kRate * 10 / 10;  // FishPoints 10, GoldValue 10
  constexpr int32_t kGoldenRoom = 6;
  constexpr int32_t kGoldenFish = 360;  // ShowType 2
  constexpr int32_t kGoldenRate = 5000;  // OpenRate of turret level 45
  constexpr int32_t kGoldenItem = 297;
  constexpr std::size_t kGoldenKills = 200;
  constexpr std::chrono::seconds kHuntLimit{90};
  constexpr int kShotLimit = 2000;

  // Started for the attributes document; not cleaned up, as the driver takes no second
  // start in the process.
  mongoc_init();
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::put_attributes(mongo, "host_keeps", kHighRoller, {{"gold", 100000000}, {"turret_level", 45}});
  // The hunted kinds come a few times a minute; their spawn rows weigh a hundred times as
  // much in this copy, so that the case needs seconds. The rest is the default set.
  ShippedHost host(dir, mongo, [](const std::string& config) {
    struct spawn_row {
      const char* file;
      const char* kind;
      const char* weight;
    };
    const spawn_row hunted[] = {{"Fish_NormalOutFish_Room1.xml", "ParamID=\"1003\"", "30"},
                                {"Fish_NormalOutFish_Room1.xml", "ParamID=\"401\"", "30"},
                                {"Fish_NormalOutFish_Room6.xml", "ParamID=\"360\"", "40"}};
    for (const spawn_row& row : hunted) {
      const std::string weight = std::string("OutWeight=\"") + row.weight;
      host_test::edit_table(config, row.file, row.kind, weight + "\"", weight + "00\"");
    }
  });
  ASSERT_TRUE(host.start("start_gold=1000000\nstart_diamonds=20\n"));

  GameClient angler(host.port());
  ASSERT_GT(host_test::sit(angler, kAngler), 0);
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(angler, kLevelsToRate10));
  auto sit_at_rate = [](GameClient& client, host_test::table_view& view, int32_t rate) {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
    const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    ASSERT_TRUE(scene);
    for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
    fish_protocols::packetc2l_change_rate change;
    change.set_turret_rate(rate);
    ASSERT_TRUE(client.send_packet(change));
    std::optional<fish_protocols::packetl2c_bc_change_rate> told;
    while (!told || told->player_id() != view.killer) {
      told = client.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
      ASSERT_TRUE(told);
    }
    ASSERT_EQ(told->turret_rate(), rate);
  };
  host_test::table_view pond{kAngler};
  ASSERT_NO_FATAL_FAILURE(sit_at_rate(angler, pond, kRate));
  int32_t bullet = 1;
  struct hunted_kill {
    int32_t kind;
    int32_t item;
    int32_t count;
  };
  const hunted_kill kills[] = {{kStarfish, kStarItem, 1}, {kTreasureFish, kTreasure, kTreasureCount}};
  for (const hunted_kill& k : kills) {
    SCOPED_TRACE("fish " + std::to_string(k.kind));
    pond.wanted = {k.kind};
    pond.kill.reset();
    const auto killed = [&] { return pond.kill.has_value(); };
    ASSERT_NO_FATAL_FAILURE(hunt(angler, pond, kRate, bullet, kShotLimit, kHuntLimit, killed));
    ASSERT_TRUE(pond.kill) << "no kill in " << bullet - 1 << " shots";
    EXPECT_TRUE(has_item(*pond.kill, k.item, k.count)) << "item " << k.item << " x " << k.count;
    EXPECT_GE(bag_count(angler, k.item), k.count) << "item " << k.item << " in the bag";
  }

  GameClient roller(host.port());
  ASSERT_EQ(roller.login(kHighRoller, "high roller"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kGoldenRoom);
  ASSERT_TRUE(roller.send_packet(enter));
  const auto high_seat = roller.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(high_seat);
  ASSERT_EQ(high_seat->result(), msg_type_def::e_rmt_success);
  host_test::table_view sea{kHighRoller};
  sea.wanted = {kGoldenFish};
  ASSERT_NO_FATAL_FAILURE(sit_at_rate(roller, sea, kGoldenRate));
  auto golden = [&] {
    for (const auto& kill : sea.kills) {
      if (has_item(kill, kGoldenItem, 1)) return true;
    }
    return false;
  };
  int32_t high_bullet = 1;
  ASSERT_NO_FATAL_FAILURE(hunt(roller, sea, kGoldenRate, high_bullet, 20 * kShotLimit, kHuntLimit,
                               [&] { return golden() || sea.kills.size() >= kGoldenKills; }));
  EXPECT_TRUE(golden()) << "no item " << kGoldenItem << " in " << sea.kills.size() << " kills";
  EXPECT_GE(bag_count(roller, kGoldenItem), 1);

  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  expect_no_error_line(dir);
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
  host_test::put_attributes(mongo, "host_keeps", kDiver, {{"gold", 50000000}, {"diamond", 1000}, {"turret_level", 40}});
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
