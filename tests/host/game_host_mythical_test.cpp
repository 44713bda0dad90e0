// game_host on the shipped tables: a start on the default server settles yesterday's
// mythical-beasts ranking once and keeps its mails; a client in room 9 kills zhuQues until
// a rosefinch event summons a beast, kills that beast, and the day's points it earned are
// stored at the host's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_mythical_palace.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "host/attribute_store.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"

namespace game_host_mythical_test {

using host_test::raise_turret_to_top;
using host_test::eventually;
using host_test::ShippedHost;
using host_test::yesterday_ms;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};

// The shipped text of a key.
std::string shipped_text(const std::string& key) {
  std::ifstream in(testsupport::source_dir() + "/data/host_texts.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return std::string();
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(GameHostMythical, AStartOnTheDefaultServerSettlesYesterdaysRankingOnceAndKeepsItsMails) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  for (const auto& [id, points] : {std::pair{1301, 180}, std::pair{1302, 90}}) {
    ASSERT_TRUE(db.insert("brinemorMythicalPlayer",
                          "{\"genTime\": " + day + ", \"pointModifyTime\": " + day + ", \"playerId\": " +
                              std::to_string(id) + ", \"zhuQuePoints\": " + std::to_string(points) +
                              ", \"caiShenPoints\": 0, \"baiHuPoints\": 0, \"totalPoints\": " + std::to_string(points) +
                              ", \"receivedPointsAwardCount\": 0, \"viplv\": 2, \"isRobot\": false, \"headid\": 11, "
                              "\"frameid\": 12, \"nickName\": \"p" + std::to_string(id) + "\"}"));
  }
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  std::vector<std::string> kept;
  ASSERT_TRUE(eventually([&] { return (kept = db.find(host::kMailCollection)).size() == 2; })) << kept.size();
  const auto ranked = db.find("brinemorMythicalRoomRank");
  ASSERT_EQ(ranked.size(), 2u);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_NE(ranked[i].find("\"genTime\" : { \"$date\""), std::string::npos) << ranked[i];
    EXPECT_NE(ranked[i].find("\"rank\" : " + std::to_string(i + 1)), std::string::npos) << ranked[i];
  }
  EXPECT_TRUE(eventually([&] { return db.find("brinemorMythicalPlayer").empty(); }));
  const std::string title = shipped_text("TherionPacksTitle7");
  const std::string content = shipped_text("TherionPacksContent7");
  ASSERT_FALSE(title.empty());
  for (const auto& [id, points, place] : {std::tuple{1301, 180, 1}, std::tuple{1302, 90, 2}}) {
    const auto doc = db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}");
    ASSERT_EQ(doc.size(), 1u) << id;
    std::string filled = content;
    filled.replace(filled.find("%1%"), 3, std::to_string(points));
    filled.replace(filled.find("%2%"), 3, std::to_string(place));
    EXPECT_NE(doc[0].find("\"title\" : \"" + title + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"content\" : \"" + filled + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"kind\" : 136"), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"key\" : \"room_9_rank_" + std::to_string(place) + "\""), std::string::npos) << doc[0];
  }
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  // A second start finds the day settled: its one read is answered before the senior
  // room's weekly settlement, whose second read is asked after it, logs that it found no
  // record.
  const std::size_t checked = count_of(host.info_log(), "大圣场无周结算数据");
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  EXPECT_TRUE(eventually([&] { return count_of(host.info_log(), "大圣场无周结算数据") > checked; }));
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  EXPECT_EQ(db.find("brinemorMythicalRoomRank").size(), 2u);
  EXPECT_EQ(db.find(host::kMailCollection).size(), 2u);
  EXPECT_EQ(count_of(host.info_log(), "神兽场开始结算"), 1u) << "the first start's settlement only";
}

// What the client saw at its table: the fish made and killed, its own kills and the
// rosefinch events of its kills.
struct beasts_view {
  explicit beasts_view(int32_t me) : me(me) {}
  int32_t me;
  std::map<int32_t, int32_t> alive;  // fish id -> kind
  std::vector<fish_protocols::packetl2c_bc_fish_die> kills;
  std::vector<fish_protocols::packetl2c_bc_trigger_mythical_palace_event> events;
  std::size_t read = 0;

  void take(const testsupport::GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body)) alive[created.fish_info().id()] = created.fish_info().fish_id();
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) return;
      alive.erase(died.fish_id());
      if (died.kill_id() == me) kills.push_back(died);
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_trigger_mythical_palace_event) {
      fish_protocols::packetl2c_bc_trigger_mythical_palace_event event;
      if (event.ParseFromString(f.body) && event.playerid() == me) events.push_back(event);
    }
  }
  void catch_up(const testsupport::GameClient& client) {
    for (; read < client.skipped().size(); ++read) take(client.skipped()[read]);
  }
  std::optional<fish_protocols::packetl2c_bc_fish_die> kill_of(int32_t kind) const {
    for (const auto& k : kills) {
      if (k.fishcfgid() == kind) return k;
    }
    return std::nullopt;
  }
};

TEST(GameHostMythical, AClientsZhuQueKillsSummonABeastThatItKillsAndItsPointsAreStored) {
  constexpr int32_t kHunter = 1390;
  constexpr int32_t kMythicalRoom = 9;
  constexpr int32_t kRate = 100;
  constexpr int32_t kZhuQue = 708;
  constexpr int kLevelLimit = 40;
  // The events that summon a beast, with the beast.
  const std::map<int32_t, int32_t> summoned = {{1, 709}, {3, 711}, {5, 710}};
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  // The summoning road, not the odds, is played here: on a copy of the shipped tables whose
  // zhuQue and summoned beasts die as often as a middle fish, so that a loaded machine
  // reaches a beast's kill within the case's time (their shipped odds are the odds suite's).
  ShippedHost host(dir, mongo, [](const std::string& config) {
    host_test::edit_table(config, "Fish_OddsCFG.xml", "<Data ID=\"708\"", "HitRate=\"20000\"", "HitRate=\"50000\"");
    host_test::edit_table(config, "Fish_OddsCFG.xml", "<Data ID=\"709\"", "HitRate=\"1500\"", "HitRate=\"20000\"");
    host_test::edit_table(config, "Fish_OddsCFG.xml", "<Data ID=\"711\"", "HitRate=\"17000\"", "HitRate=\"20000\"");
  });
  ASSERT_TRUE(host.start("start_gold=20000000\nstart_diamonds=1000\n"));
  testsupport::GameClient hunter(host.port());
  ASSERT_EQ(hunter.login(kHunter, "beast hunter"), 1);
  // The turret is raised as far as it goes (the room seats from an open rate of 50 on).
  ASSERT_NO_FATAL_FAILURE(raise_turret_to_top(hunter, kLevelLimit));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kMythicalRoom);
  ASSERT_TRUE(hunter.send_packet(enter));
  const auto seated = hunter.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  ASSERT_TRUE(hunter.send_packet(rate));
  const auto told = hunter.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kRate);

  beasts_view view{kHunter};
  ASSERT_TRUE(hunter.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = hunter.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  for (const auto& fish : scene->scene_info().fish_infos()) view.alive[fish.id()] = fish.fish_id();
  view.catch_up(hunter);

  int32_t bullet = 1;
  // Fires at the newest live fish of the kind until `done` or the time is up.
  auto hunt = [&](int32_t kind, auto done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::optional<int32_t> target;
      for (const auto& [id, k] : view.alive) {
        if (k == kind) target = id;
      }
      if (!target) {
        if (auto f = hunter.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 300ms)) view.take(*f);
        view.catch_up(hunter);
        continue;
      }
      const std::size_t kills = view.kills.size();
      for (int i = 0; i < 30 && view.alive.count(*target) && !done(); ++i) {
        fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
        fire.set_bullet_rate(kRate);
        EXPECT_TRUE(hunter.send_packet(fire));
        const auto fired = hunter.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
        if (!fired || fired->result() != 1) return;
        fish_protocols::packetc2l_hit_fish hit;
        hit.set_bullet_id(bullet++);
        hit.set_fish_id(*target);
        EXPECT_TRUE(hunter.send_packet(hit));
        if (auto f = hunter.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 15ms)) view.take(*f);
        view.catch_up(hunter);
      }
      // A kill's event leaves with the table's flush that follows it.
      if (view.kills.size() > kills) {
        if (auto f = hunter.wait_frame(fish_protocols::e_mst_l2c_bc_trigger_mythical_palace_event, 500ms)) view.take(*f);
        view.catch_up(hunter);
      }
    }
  };

  // The first zhuQue kill tells the table its event.
  hunt(kZhuQue, [&] { return view.kill_of(kZhuQue).has_value(); }, 60s);
  ASSERT_TRUE(view.kill_of(kZhuQue)) << "no zhuQue killed";
  ASSERT_FALSE(view.events.empty()) << "the kill's event";
  EXPECT_GE(view.events.front().eventid(), 1);
  EXPECT_LE(view.events.front().eventid(), 5);
  EXPECT_EQ(view.events.front().gold(), view.kill_of(kZhuQue)->score()) << "the event tells what the kill paid";

  // More zhuQues until an event summons a beast, which comes to the table and is killed.
  auto summoning = [&]() -> const fish_protocols::packetl2c_bc_trigger_mythical_palace_event* {
    for (const auto& e : view.events) {
      if (summoned.count(e.eventid())) return &e;
    }
    return nullptr;
  };
  hunt(kZhuQue, [&] { return summoning() != nullptr; }, 120s);
  ASSERT_NE(summoning(), nullptr) << view.events.size() << " events, none summoning";
  const fish_protocols::packetl2c_bc_trigger_mythical_palace_event event = *summoning();
  const int32_t beast = summoned.at(event.eventid());
  hunt(beast, [&] { return view.kill_of(beast).has_value(); }, 120s);
  const auto killed = view.kill_of(beast);
  ASSERT_TRUE(killed) << "beast " << beast << " not killed";
  if (beast == 710) {
    // Without the keeping items the whole payout went into a pot, at a turn rate of 100
    // (payout × 0.01 × 100, truncated), and every hit on the boss added its rate (the
    // room's "MythicalFishRate" 100): the kill pays one xuanwu pot so grown.
    std::string told;
    bool paid_a_pot = false;
    for (const auto& e : view.events) {
      told += " " + e.ShortDebugString();
      if (e.eventid() != 5) continue;
      EXPECT_EQ(e.gold(), 0);
      const auto pot = static_cast<int32_t>(kRate * e.bossrate() * 0.01 * 100);
      paid_a_pot = paid_a_pot || (killed->score() >= pot && (killed->score() - pot) % kRate == 0);
    }
    EXPECT_TRUE(paid_a_pot) << killed->ShortDebugString() << told;
  } else {
    EXPECT_GT(killed->fishscore(), 0);
    EXPECT_EQ(killed->score(), kRate * killed->fishscore()) << "beast " << beast;
  }

  // The day's best of each beast, as the kills and events showed them.
  std::map<int32_t, int32_t> best;  // kind -> points
  for (const auto& e : view.events) {
    if (e.eventid() == 2) best[708] = std::max(best[708], e.droppoints() + e.droppointsex());
  }
  for (const auto& k : view.kills) {
    if (k.fishcfgid() == 709 || k.fishcfgid() == 711) {
      best[k.fishcfgid()] = std::max(best[k.fishcfgid()], k.point() + k.addpoint());
    }
  }
  ASSERT_TRUE(hunter.send_packet(fish_protocols::packetc2l_leave_table()));
  EXPECT_TRUE(hunter.wait_packet<fish_protocols::packetl2c_leave_table_result>());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  const int32_t total = best[708] + best[709] + best[711];
  db_base store;
  store.init(mongo.host_port(), host_test::kShippedGameDb);
  std::vector<bson_doc> docs;
  store.find(docs, "brinemorMythicalPlayer", bson_doc().add("playerId", kHunter));
  if (total == 0) {
    EXPECT_TRUE(docs.empty()) << "no points, no record";
    return;
  }
  ASSERT_EQ(docs.size(), 1u);
  auto number = [&docs](const char* key) {
    const std::optional<bson_elem> value = docs[0].get(key);
    return value && value->is_number() ? value->number_as_int32() : -1;
  };
  EXPECT_EQ(number("zhuQuePoints"), best[708]);
  EXPECT_EQ(number("baiHuPoints"), best[709]);
  EXPECT_EQ(number("caiShenPoints"), best[711]);
  EXPECT_EQ(number("totalPoints"), total);
}

}  // namespace game_host_mythical_test
