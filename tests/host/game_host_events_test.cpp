// game_host on the shipped tables and an operator's player events in the game database:
// recharges and level gains reach the host's attributes once and the module's player
// events (the ticket room's recharge days and the ingot draw's recharge band); the levels a
// client raises come back to the module; the host keeps each player's creation time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_events_test {

using namespace std::chrono_literals;
using host_test::game_db;
using host_test::ShippedHost;
using testsupport::GameClient;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int64_t kStartGold = 2000000;
constexpr int64_t kStartDiamonds = 400;  // enough for turret level 19
constexpr int32_t kTicketRoom = 10;
constexpr const char* kLogDb = "host_event_logs";
const std::string kSettings = "start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=" +
                              std::to_string(kStartDiamonds) + "\nattribute_write_ms=100\nlogdb_name=" + kLogDb + "\n";

// The number at "field": in a relaxed JSON document, or nullopt.
std::optional<long long> number_at(const std::string& json, const std::string& field) {
  const std::string key = "\"" + field + "\" : ";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return std::nullopt;
  std::size_t from = at + key.size();
  if (json.compare(from, 15, "{ \"$numberLong\"") == 0) from = json.find('"', json.find(':', from)) + 1;
  return std::strtoll(json.c_str() + from, nullptr, 10);
}

// Midnight of the day before today, local time, in milliseconds.
int64_t yesterday_midnight_ms() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  parts.tm_mday -= 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts)) * 1000;
}

// Waits up to `limit` for `ready`; its last answer.
bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::optional<long long> attribute(game_db& db, int32_t player, const std::string& field) {
  const std::vector<std::string> docs = db.find("host_player_attributes", "{\"_id\": " + std::to_string(player) + "}");
  return docs.size() == 1 ? number_at(docs[0], field) : std::nullopt;
}

// The documents of the events of `player` that are marked applied.
std::size_t applied_events(game_db& db, int32_t player) {
  return db.find("host_player_events", "{\"player_id\": " + std::to_string(player) + ", \"applied_at\": {\"$exists\": true}}")
      .size();
}

// Logs in again once the host has let the last connection of the player go.
std::unique_ptr<GameClient> log_in(int port, int32_t player) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    auto client = std::make_unique<GameClient>(port);
    if (client->login(player, "p" + std::to_string(player)) == 1) return client;
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

std::optional<fish_protocols::packetl2c_bc_change_attr> diamond_change(GameClient& client) {
  for (;;) {
    auto change = client.wait_packet<fish_protocols::packetl2c_bc_change_attr>();
    if (!change || change->has_change_diamond()) return change;
  }
}

// A recharge for a player seated in the ticket room raises his diamonds and his total
// recharge once, reaches the ticket room's recharge days, and a restart applies nothing
// twice, also an event whose attributes were written before a stop that left it unmarked;
// a recharge for a player offline is applied at his login.
TEST(GameHostEvents, ARechargeIsAppliedOnceOnlineOrAtTheNextLogin) {
  constexpr int32_t kPayer = 7701;
  constexpr int32_t kAway = 7702;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7702, \"kind\": 23, \"a\": 6, \"gold\": 5000}"));
  // Not events: refused, never applied.
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7702, \"kind\": 29, \"a\": 0}"));
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 1800000000, \"kind\": 23, \"a\": 1}"));
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7702, \"kind\": 23, \"a\": 1, \"gold\": -5}"));
  ASSERT_TRUE(host.start(kSettings + "logdb_url=" + mongo.host_port() + "\n"));

  auto payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  ASSERT_EQ(host_test::sit_once_open(*payer, kTicketRoom), msg_type_def::e_rmt_success);
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7701, \"kind\": 23, \"a\": 10, \"diamonds\": 300}"));
  const auto shown = diamond_change(*payer);
  ASSERT_TRUE(shown) << "the recharge reaches the client";
  EXPECT_EQ(shown->change_diamond(), 300);
  ASSERT_TRUE(eventually([&] { return applied_events(db, kPayer) == 1; }));
  ASSERT_TRUE(eventually([&] { return attribute(db, kPayer, "diamond") == kStartDiamonds + 300; }));
  EXPECT_EQ(attribute(db, kPayer, "recharge_total"), 10);
  EXPECT_EQ(db.find("host_player_events", "{\"refused\": {\"$exists\": true}}").size(), 3u);
  payer.reset();
  // The ticket room keeps today's recharge, which is the band of the next two days' draws.
  ASSERT_TRUE(eventually([&] {
    const auto records = db.find("brinemorTicketPlayer", "{\"playerId\": 7701}");
    return records.size() == 1 && number_at(records[0], "curRechargeCount") == 10;
  }));

  // An event whose key the attribute document already holds was applied before a stop
  // that came before its own mark: the next start only marks it.
  ASSERT_EQ(host.proc().stop(kStopLimit), 0);
  ASSERT_TRUE(db.insert("host_player_events",
                        "{\"_id\": {\"$oid\": \"650000000000000000007701\"}, \"player_id\": 7701, \"kind\": 23, "
                        "\"a\": 10, \"diamonds\": 300}"));
  ASSERT_TRUE(db.update("host_player_attributes", "{\"_id\": 7701}",
                        "{\"$push\": {\"applied_events\": {\"$oid\": \"650000000000000000007701\"}}}"));
  ASSERT_TRUE(host.start(kSettings));
  ASSERT_TRUE(eventually([&] { return applied_events(db, kPayer) == 2; }));
  payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  std::this_thread::sleep_for(500ms);  // rounds of the store's reads
  EXPECT_EQ(attribute(db, kPayer, "diamond"), kStartDiamonds + 300) << "applied once";
  EXPECT_EQ(attribute(db, kPayer, "recharge_total"), 10);
  const auto pulled = db.find("host_player_attributes", "{\"_id\": 7701}");
  ASSERT_EQ(pulled.size(), 1u);
  EXPECT_EQ(pulled[0].find("6500000000000000000077"), std::string::npos) << "the marked key leaves: " << pulled[0];

  // The offline player's recharge waits for his login.
  EXPECT_EQ(applied_events(db, kAway), 0u);
  auto away = log_in(host.port(), kAway);
  ASSERT_TRUE(away);
  ASSERT_TRUE(eventually([&] { return applied_events(db, kAway) == 1; }));
  ASSERT_TRUE(eventually([&] { return attribute(db, kAway, "gold") == kStartGold + 5000; }));
  EXPECT_EQ(attribute(db, kAway, "diamond"), kStartDiamonds) << "a recharge in gold adds no diamonds";
  EXPECT_EQ(attribute(db, kAway, "recharge_total"), 6);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

// An applied event whose attributes the exit cannot write goes to the journal with its
// mark: the next start writes both, and the event is then only marked, not applied again.
TEST(GameHostEvents, AnEventAppliedButNotWrittenAtTheExitIsKeptWithItsMark) {
  constexpr int32_t kPayer = 7707;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(kSettings));
  auto payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  ASSERT_TRUE(eventually([&] { return attribute(db, kPayer, "diamond") == kStartDiamonds; }));
  mongo.refuse_writes_with("applied_events");
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7707, \"kind\": 23, \"a\": 5, \"diamonds\": 70}"));
  const auto shown = diamond_change(*payer);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->change_diamond(), 70);
  std::this_thread::sleep_for(300ms);  // writes refused
  payer.reset();
  ASSERT_EQ(host.proc().stop(kStopLimit), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/host/host_attributes_journal.bson"));
  EXPECT_EQ(applied_events(db, kPayer), 0u);
  EXPECT_EQ(attribute(db, kPayer, "diamond"), kStartDiamonds);

  mongo.refuse_writes_with("");
  ASSERT_TRUE(host.start(kSettings));
  ASSERT_TRUE(eventually([&] { return applied_events(db, kPayer) == 1; }));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/host/host_attributes_journal.bson"));
  EXPECT_EQ(attribute(db, kPayer, "diamond"), kStartDiamonds + 70);
  payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  std::this_thread::sleep_for(500ms);  // rounds of the store's reads
  payer.reset();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(attribute(db, kPayer, "diamond"), kStartDiamonds + 70) << "applied once";
  EXPECT_EQ(attribute(db, kPayer, "recharge_total"), 5);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

// A recharge is the recharge band of the ingot turtle's draws on the two days after it:
// a player who recharged 10 yesterday (the ticket room's record moved back a day) kills
// an ingot turtle, past its sure ingots, and the draw reads the band of 6 and more
// (Fish_GoldenTurtleHitCFG row 3, coefficient 150) instead of row 1's 50.
TEST(GameHostEvents, YesterdaysRechargeIsTheBandOfTheIngotDraw) {
  constexpr int32_t kPayer = 7706;
  constexpr int32_t kIngotTurtle = 713;
  constexpr int kShotLimit = 800;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(kSettings));
  auto payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7706, \"kind\": 23, \"a\": 10}"));
  ASSERT_TRUE(eventually([&] { return applied_events(db, kPayer) == 1; }));
  EXPECT_TRUE(eventually([&] { return attribute(db, kPayer, "diamond") == kStartDiamonds + 10; }))
      << "a recharge naming no currency adds its amount in diamonds";
  payer.reset();
  ASSERT_TRUE(eventually([&] {
    const auto records = db.find("brinemorTicketPlayer", "{\"playerId\": 7706}");
    return records.size() == 1 && number_at(records[0], "curRechargeCount") == 10;
  }));
  ASSERT_TRUE(eventually([&] { return db.find("brinemor_player", "{\"player_id\": 7706}").size() == 1; }));
  ASSERT_EQ(host.proc().stop(kStopLimit), 0);
  ASSERT_TRUE(db.update("brinemorTicketPlayer", "{\"playerId\": 7706}",
                        "{\"$set\": {\"curRechargeTime\": {\"$date\": " + std::to_string(yesterday_midnight_ms()) +
                            "}}}"));
  ASSERT_TRUE(db.update("brinemor_player", "{\"player_id\": 7706}", "{\"$set\": {\"DropGoldingotTimes\": 3}}"));

  ASSERT_TRUE(host.start(kSettings));
  payer = log_in(host.port(), kPayer);
  ASSERT_TRUE(payer);
  ASSERT_EQ(host_test::sit_once_open(*payer, kTicketRoom), msg_type_def::e_rmt_success);
  host_test::table_view view{kPayer};
  view.wanted.insert(kIngotTurtle);
  ASSERT_TRUE(payer->send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = payer->wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  view.catch_up(*payer);
  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 50s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = payer->wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(*payer);
      continue;
    }
    ASSERT_TRUE(payer->send_packet(host_test::shot(bullet, 1)));
    const auto fired = payer->wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << bullet;
    ++shots;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet++);
    hit.set_fish_id(target);
    ASSERT_TRUE(payer->send_packet(hit));
    if (const auto died = payer->wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(*payer);
  }
  ASSERT_TRUE(view.kill) << "no ingot turtle killed in " << shots << " shots";
  ASSERT_EQ(host.proc().stop(kStopLimit), 0);

  // "元宝掉率:chance = probability * rate band * recharge band * 0.01 * 0.01"
  const std::string log = host.info_log();
  const std::string marker = "元宝掉率:";
  const std::size_t at = log.find(marker);
  ASSERT_NE(at, std::string::npos) << "no ingot draw past the sure ones";
  const std::string line = log.substr(at, log.find('\n', at) - at);
  const std::size_t band = line.find(" * 0.01");
  ASSERT_NE(band, std::string::npos) << line;
  const std::size_t from = line.rfind(' ', band - 1) + 1;
  EXPECT_EQ(std::atoi(line.c_str() + from), 150) << line;
}

// A level gain document reaches the module's level rewards; a player first seen yesterday
// is in his second register day (no new-player statistics); a new client that raises its
// turret to level 19 ends its new-player stage: its new-player pool is reset.
TEST(GameHostEvents, LevelGainsReachTheModuleAndTheHostKeepsTheCreationTime) {
  constexpr int32_t kYesterday = 7703;
  constexpr int32_t kNewcomer = 7704;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  game_db db(mongo.host_port(), host_test::kShippedGameDb);
  game_db logs(mongo.host_port(), kLogDb);
  ShippedHost host(dir, mongo);
  const long long yesterday = static_cast<long long>(std::time(nullptr)) - 86400;
  ASSERT_TRUE(db.insert("host_player_attributes", "{\"_id\": {\"$numberLong\": \"7703\"}, \"gold\": 1000, \"diamond\": 0, "
                                                  "\"create_time\": " + std::to_string(yesterday) + "}"));
  ASSERT_TRUE(host.start(kSettings + "logdb_url=" + mongo.host_port() + "\n"));

  auto old = log_in(host.port(), kYesterday);
  ASSERT_TRUE(old);
  ASSERT_TRUE(db.insert("host_player_events", "{\"player_id\": 7703, \"kind\": 29, \"a\": 2}"));
  std::optional<fish_protocols::packetl2c_bc_change_attr> told;
  while ((told = old->wait_packet<fish_protocols::packetl2c_bc_change_attr>()) && !told->has_change_turretlv()) {
  }
  ASSERT_TRUE(told) << "the client is told its new turret level";
  EXPECT_EQ(told->change_turretlv(), 2);
  ASSERT_TRUE(eventually([&] { return applied_events(db, kYesterday) == 1; }));
  ASSERT_TRUE(eventually([&] { return attribute(db, kYesterday, "turret_level") == 2; }));
  old.reset();
  // Reaching levels 1 and 2 pays 0 + 100 gold and 50 of item 1 (gold).
  ASSERT_TRUE(eventually([&] { return attribute(db, kYesterday, "gold") == 1000 + 150; }));
  EXPECT_EQ(attribute(db, kYesterday, "create_time"), yesterday) << "kept";

  auto fresh = log_in(host.port(), kNewcomer);
  ASSERT_TRUE(fresh);
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(*fresh, 18));
  fresh.reset();
  ASSERT_TRUE(eventually([&] { return db.find("brinemor_player", "{\"player_id\": 7704}").size() == 1; }));
  const auto created = attribute(db, kNewcomer, "create_time");
  ASSERT_TRUE(created);
  EXPECT_NEAR(static_cast<double>(*created), static_cast<double>(std::time(nullptr)), 60.0) << "set at the first login";
  // The new-player pool an operator gave him ends with his stage at level 19.
  ASSERT_TRUE(db.update("brinemor_player", "{\"player_id\": 7704}",
                        "{\"$set\": {\"NewPlayerDominantGoldPool\": {\"$numberLong\": \"5000\"}}}"));
  fresh = log_in(host.port(), kNewcomer);
  ASSERT_TRUE(fresh);
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(*fresh, 1));
  fresh.reset();
  ASSERT_TRUE(eventually([&] {
    const auto stored = db.find("brinemor_player", "{\"player_id\": 7704}");
    return stored.size() == 1 && number_at(stored[0], "NewPlayerDominantGoldPool") == 0;
  }));
  EXPECT_EQ(attribute(db, kNewcomer, "turret_level"), 19);

  // The new-player statistics count the newcomer's 19 levels alone: the player of
  // yesterday is not new.
  ASSERT_TRUE(eventually([&] {
    const auto counted = logs.find("pumpNewPlayerTurretLevel");
    return counted.size() == 1 && number_at(counted[0], "19") == 1;
  }));
  const auto counted = logs.find("pumpNewPlayerTurretLevel");
  EXPECT_EQ(number_at(counted[0], "1"), 1) << counted[0];
  EXPECT_EQ(number_at(counted[0], "2"), 1) << counted[0];
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace game_host_events_test
