// game_host on the shipped tables: a client plays in the medium room (room 2) at rate 100,
// kills its colour fish (kind 350) for their points until the points list takes it, sees
// its points and place in the room's rank answer, and finds today's record stored after
// the host's stop; on the default server yesterday's lists are settled and mailed once,
// and a client exchanges the eggs its kills dropped for gold and points.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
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

namespace game_host_medium_test {

using host_test::raise_turret_to_top;
using host_test::eventually;
using host_test::ShippedHost;
using host_test::yesterday_ms;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kMediumRoom = 2;
constexpr int32_t kRate = 100;
constexpr int32_t kColourFish = 350;
constexpr int32_t kPointsItem = 52;
constexpr int64_t kPointsLimit = 5;  // Limit of the shipped points list's first row
constexpr int kLevelLimit = 40;
constexpr int32_t kEggItem = 18;          // the shipped exchange rows' cost
constexpr int64_t kFirstRowEggs = 3;      // row 1: 3 eggs for 10,000 gold and points
constexpr int64_t kFirstRowGold = 10000;
constexpr int64_t kFirstRowBonus = 1000;  // its bonus gold, for a player the bonus takes

// Raises the client's turret as far as it goes (room 2 asks rate 50 at least), seats it in
// room 2 and sets rate 100.
void enter_medium_room(GameClient& diver) {
  ASSERT_NO_FATAL_FAILURE(raise_turret_to_top(diver, kLevelLimit));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kMediumRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kRate);
}

// Fires at the newest colour fish the scene shows until `done` or the time is up; counts
// the items the client's kills give (their fish-die messages) and its starter gift.
struct colour_hunt {
  colour_hunt(GameClient& client, int32_t player_id) : diver(client), killer(player_id) {}
  GameClient& diver;
  int32_t killer;
  std::map<int32_t, int64_t> items;
  std::set<int32_t> dead;
  std::size_t read = 0;
  int32_t bullet = 1;
  int64_t gold_spent = 0;

  void take(const GameClient::frame& f) {
    // A new player's starter gift, at his first scene in a room that gives it.
    if (f.packet_id == fish_protocols::e_mst_l2c_send_item) {
      fish_protocols::packetl2c_send_item gift;
      if (!gift.ParseFromString(f.body) || gift.playerid() != killer) return;
      for (const auto& item : gift.items()) items[item.item_id()] += item.item_count();
      return;
    }
    if (f.packet_id != fish_protocols::e_mst_l2c_bc_fish_die) return;
    fish_protocols::packetl2c_bc_fish_die died;
    if (!died.ParseFromString(f.body)) return;
    dead.insert(died.fish_id());
    if (died.kill_id() != killer) return;
    for (const auto& item : died.items()) items[item.item_id()] += item.item_count();
    items[0] += died.score();  // the kill's gold
  }
  void catch_up() {
    for (; read < diver.skipped().size(); ++read) take(diver.skipped()[read]);
  }
  template <class Done>
  void run(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
      const auto info = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
      ASSERT_TRUE(info);
      catch_up();
      std::optional<int32_t> target;
      for (const auto& fish : info->scene_info().fish_infos()) {
        if (fish.fish_id() == kColourFish && !dead.count(fish.id())) target = fish.id();
      }
      if (!target) {
        (void)diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_generator, 300ms);
        catch_up();
        continue;
      }
      for (int i = 0; i < 30 && !dead.count(*target) && !done(); ++i) {
        fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
        fire.set_bullet_rate(kRate);
        ASSERT_TRUE(diver.send_packet(fire));
        const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
        ASSERT_TRUE(fired);
        ASSERT_EQ(fired->result(), 1) << "shot " << bullet;
        gold_spent += kRate;
        fish_protocols::packetc2l_hit_fish hit;
        hit.set_bullet_id(bullet++);
        hit.set_fish_id(*target);
        ASSERT_TRUE(diver.send_packet(hit));
        if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 50ms)) take(*died);
        catch_up();
      }
    }
  }
};

// The rank answer once the client is placed on the points list (read on a later tick).
fish_protocols::packetl2c_get_points_rank_result placed_answer(GameClient& diver) {
  fish_protocols::packetl2c_get_points_rank_result answer;
  for (int ask = 0; ask < 50; ++ask) {
    EXPECT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_points_rank()));
    const auto got = diver.wait_packet<fish_protocols::packetl2c_get_points_rank_result>();
    if (!got) break;
    answer = *got;
    if (answer.mypointrank() > 0) break;
  }
  return answer;
}

// The shipped text of a key.
std::string shipped_text(const std::string& key) {
  std::ifstream in(testsupport::source_dir() + "/data/host_texts.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return std::string();
}

// The gold the scene shows the client with, or -1.
int64_t seat_gold(GameClient& diver, int32_t player_id) {
  if (!diver.send_packet(fish_protocols::packetc2l_get_scene_info())) return -1;
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  if (!scene) return -1;
  for (const auto& seat : scene->scene_info().seat_info())
    if (seat.player_id() == player_id) return seat.player_gold();
  return -1;
}

fish_protocols::packetl2c_medium_grade_exchange_result exchange(GameClient& diver, int32_t id) {
  fish_protocols::packetc2l_medium_grade_exchange ask;
  ask.set_exchange_id(id);
  EXPECT_TRUE(diver.send_packet(ask));
  const auto reply = diver.wait_packet<fish_protocols::packetl2c_medium_grade_exchange_result>();
  EXPECT_TRUE(reply);
  return reply ? *reply : fish_protocols::packetl2c_medium_grade_exchange_result();
}

TEST(GameHostMedium, ColourFishKillsGiveThePointsThatRankTheClientAndItsRecordIsStored) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=1000\n"));
  constexpr int32_t kDiver = 641;
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "medium diver"), 1);
  ASSERT_NO_FATAL_FAILURE(enter_medium_room(diver));

  colour_hunt hunt(diver, kDiver);
  ASSERT_NO_FATAL_FAILURE(hunt.run([&] { return hunt.items[kPointsItem] >= kPointsLimit; }, 150s));
  const int64_t points = hunt.items[kPointsItem];
  ASSERT_GE(points, kPointsLimit) << hunt.bullet - 1 << " shots";

  // The rank answer: the room's list is read from the stored records on a later tick.
  const std::optional<fish_protocols::packetl2c_get_points_rank_result> answer = placed_answer(diver);
  EXPECT_EQ(answer->mypoint(), points);
  EXPECT_GT(answer->mypointrank(), 0);
  if (answer->mypointrank() <= 3) {
    bool listed = false;
    for (const auto& entry : answer->pointranklist()) listed = listed || entry.playerid() == kDiver;
    EXPECT_TRUE(listed) << "place " << answer->mypointrank();
  }
  EXPECT_EQ(answer->pointthresholdvalue_size(), 3);
  EXPECT_EQ(answer->luckythresholdvalue_size(), 6);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  db_base store;
  store.init(mongo.host_port(), "host_keeps");
  std::vector<bson_doc> docs;
  store.find(docs, "brinemorMiddlePlayer", bson_doc().add("playerId", kDiver));
  ASSERT_EQ(docs.size(), 1u);
  const std::optional<bson_elem> stored = docs[0].get("points");
  ASSERT_TRUE(stored && stored->is_number());
  EXPECT_EQ(stored->number_as_int32(), points);
  const std::optional<bson_elem> day = docs[0].get("genTime");
  ASSERT_TRUE(day);
  EXPECT_EQ(day->type(), BSON_TYPE_DATE_TIME);
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(day->date_ms(), now_ms);
  EXPECT_GT(day->date_ms(), now_ms - 86400000) << "a midnight of today";
}

// On the default server yesterday's records are settled at the start: both lists written
// to the room's rank records and their places mailed with the shipped texts, once only,
// however often the host starts. A client's eggs from the colour fish buy row 1.
TEST(GameHostMedium, YesterdayIsSettledAndMailedOnceAndEggsBuyGoldAndPoints) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  // Places 1 and 2 on both lists (limits 5 points and a single win of 2).
  for (const auto& [id, points, single] : {std::tuple{2001, 50, 8}, std::tuple{2002, 30, 3}}) {
    ASSERT_TRUE(db.insert("brinemorMiddlePlayer",
                          "{\"genTime\": " + day + ", \"pointModifyTime\": " + day + ", \"singleModifyTime\": " +
                              day + ", \"playerId\": " + std::to_string(id) + ", \"points\": " +
                              std::to_string(points) + ", \"singleMax\": " + std::to_string(single) +
                              ", \"viplv\": 1, \"isRobot\": false, \"headid\": 1, \"frameid\": 1, "
                              "\"nickName\": \"m" + std::to_string(id) + "\"}"));
  }
  const std::string conf = "isDefaultServer=1\nstart_gold=2000000\nstart_diamonds=1000\n";
  ASSERT_TRUE(host.start(conf));

  std::vector<std::string> mails;
  ASSERT_TRUE(eventually([&] { return (mails = db.find(host::kMailCollection)).size() == 4; })) << mails.size();
  std::vector<std::string> records;
  ASSERT_TRUE(eventually([&] { return (records = db.find("brinemorMiddleRoomRank")).size() == 4; }))
      << records.size();
  for (const auto& [type, id, place] : {std::tuple{1, 2001, 1}, std::tuple{1, 2002, 2}, std::tuple{2, 2001, 1},
                                        std::tuple{2, 2002, 2}}) {
    const auto kept = db.find("brinemorMiddleRoomRank", "{\"rankType\": " + std::to_string(type) +
                                                           ", \"playerId\": " + std::to_string(id) + "}");
    ASSERT_EQ(kept.size(), 1u) << type << " " << id;
    EXPECT_NE(kept[0].find("\"rank\" : " + std::to_string(place)), std::string::npos) << kept[0];
  }
  const std::string points_title = shipped_text("SendGiftPacksTitle1");
  const std::string lucky_title = shipped_text("SendGiftPacksTitle4");
  ASSERT_FALSE(points_title.empty());
  ASSERT_FALSE(lucky_title.empty());
  for (const auto& [id, place, points_gold, lucky_gold] :
       {std::tuple{2001, 1, 200000, 100000}, std::tuple{2002, 2, 50000, 30000}}) {
    const auto own = db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}");
    ASSERT_EQ(own.size(), 2u) << id;
    for (const auto& [title, gold] : {std::pair{points_title, points_gold}, std::pair{lucky_title, lucky_gold}}) {
      bool found = false;
      for (const std::string& mail : own) {
        if (mail.find("\"title\" : \"" + title + "\"") == std::string::npos) continue;
        found = true;
        EXPECT_NE(mail.find("\"items\" : [ { \"item_id\" : 1, \"count\" : " + std::to_string(gold) + " } ]"),
                  std::string::npos)
            << mail;
        EXPECT_NE(mail.find("\"key\" : \"room_2_rank_" + std::to_string(place) + "\""), std::string::npos) << mail;
      }
      EXPECT_TRUE(found) << id << " " << title;
    }
  }

  constexpr int32_t kDiver = 642;
  {
    GameClient diver(host.port());
    ASSERT_EQ(diver.login(kDiver, "egg diver"), 1);
    ASSERT_NO_FATAL_FAILURE(enter_medium_room(diver));
    colour_hunt hunt(diver, kDiver);
    ASSERT_NO_FATAL_FAILURE(hunt.run([&] { return hunt.items[kEggItem] >= kFirstRowEggs; }, 150s));
    ASSERT_GE(hunt.items[kEggItem], kFirstRowEggs) << hunt.bullet - 1 << " shots";
    const int64_t eggs = hunt.items[kEggItem];
    const int64_t hunted_points = hunt.items[kPointsItem];
    // Kills still on their way to the client add gold; the scene settles before the exchange.
    std::this_thread::sleep_for(500ms);
    hunt.catch_up();
    const int64_t before = seat_gold(diver, kDiver);
    ASSERT_GT(before, 0);

    const auto bought = exchange(diver, 1);
    EXPECT_EQ(bought.result(), msg_type_def::e_rmt_success);
    EXPECT_EQ(std::vector<int32_t>(bought.exchange_id().begin(), bought.exchange_id().end()),
              std::vector<int32_t>{1});
    ASSERT_EQ(bought.points_size(), 1);
    const int32_t given = bought.points(0).points();
    EXPECT_GE(given, 1);
    EXPECT_LE(given, 20);
    const int64_t after = seat_gold(diver, kDiver);
    EXPECT_GE(after - before, kFirstRowGold);
    EXPECT_LE(after - before, kFirstRowGold + kFirstRowBonus);

    // Exchange all: the eggs left (fewer than row 2 asks) buy row 1 as often as they pay.
    ASSERT_LT(eggs, 16 + kFirstRowEggs);
    const auto all = exchange(diver, 0);
    EXPECT_EQ(all.result(), msg_type_def::e_rmt_success);
    EXPECT_EQ(all.exchange_id_size(), (eggs - kFirstRowEggs) / kFirstRowEggs);
    int64_t all_points = 0;
    for (const auto& entry : all.points()) all_points += entry.points();

    const auto answer = placed_answer(diver);
    EXPECT_EQ(answer.mypoint(), hunted_points + given + all_points);
    // Without the eggs an exchange of row 1 is refused and changes nothing.
    const int64_t left = seat_gold(diver, kDiver);
    const auto refused = exchange(diver, 1);
    EXPECT_NE(refused.result(), msg_type_def::e_rmt_success);
    EXPECT_EQ(refused.exchange_id_size(), 0);
    EXPECT_EQ(seat_gold(diver, kDiver), left);
    // Leaving settles the gold the table holds, the exchange's with it.
    ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
    const auto gone = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->sync_gold(), left);
  }
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  // A second start of the same day settles nothing again.
  ASSERT_TRUE(host.start(conf));
  {
    GameClient again(host.port());
    ASSERT_EQ(again.login(kDiver, "egg diver"), 1);
    // The start's "settled already?" reads are answered within the first ticks.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(again.send_packet(fish_protocols::packetc2l_get_points_rank()));
    ASSERT_TRUE(again.wait_packet<fish_protocols::packetl2c_get_points_rank_result>());
  }
  EXPECT_EQ(db.find(host::kMailCollection).size(), 4u);
  EXPECT_EQ(db.find("brinemorMiddleRoomRank").size(), 4u);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace game_host_medium_test
