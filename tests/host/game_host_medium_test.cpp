// game_host on the shipped tables: a client plays in the medium room (room 2) at rate 100,
// kills its colour fish (kind 350) for their points until the points list takes it, sees
// its points and place in the room's rank answer, and finds today's record stored after
// the host's stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"

namespace game_host_medium_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kMediumRoom = 2;
constexpr int32_t kRate = 100;
constexpr int32_t kColourFish = 350;
constexpr int32_t kPointsItem = 52;
constexpr int64_t kPointsLimit = 5;  // Limit of the shipped points list's first row
constexpr int kLevelLimit = 40;

// The points a kill message gives its killer.
int64_t points_of(const fish_protocols::packetl2c_bc_fish_die& died, int32_t killer) {
  if (died.kill_id() != killer) return 0;
  int64_t points = 0;
  for (const auto& item : died.items()) {
    if (item.item_id() == kPointsItem) points += item.item_count();
  }
  return points;
}

TEST(GameHostMedium, ColourFishKillsGiveThePointsThatRankTheClientAndItsRecordIsStored) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=1000\n"));
  constexpr int32_t kDiver = 641;
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "medium diver"), 1);

  // The room asks a turret of rate 50 at least: raised before entering, as far as it goes.
  for (int step = 0; step < kLevelLimit; ++step) {
    ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_turret_levelup()));
    const auto raised = diver.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    ASSERT_TRUE(raised);
    if (raised->result() != msg_type_def::e_rmt_success) break;
  }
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

  // Fires at the newest colour fish the scene shows until the kills' points reach the limit.
  int64_t points = 0;
  std::set<int32_t> dead;
  std::size_t read = 0;
  auto take = [&](const GameClient::frame& f) {
    if (f.packet_id != fish_protocols::e_mst_l2c_bc_fish_die) return;
    fish_protocols::packetl2c_bc_fish_die died;
    if (!died.ParseFromString(f.body)) return;
    dead.insert(died.fish_id());
    points += points_of(died, kDiver);
  };
  auto catch_up = [&] {
    for (; read < diver.skipped().size(); ++read) take(diver.skipped()[read]);
  };
  int32_t bullet = 1;
  const auto deadline = std::chrono::steady_clock::now() + 150s;
  while (points < kPointsLimit && std::chrono::steady_clock::now() < deadline) {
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
    for (int i = 0; i < 30 && !dead.count(*target) && points < kPointsLimit; ++i) {
      fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
      fire.set_bullet_rate(kRate);
      ASSERT_TRUE(diver.send_packet(fire));
      const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
      ASSERT_TRUE(fired);
      ASSERT_EQ(fired->result(), 1) << "shot " << bullet;
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet++);
      hit.set_fish_id(*target);
      ASSERT_TRUE(diver.send_packet(hit));
      if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 50ms)) take(*died);
      catch_up();
    }
  }
  ASSERT_GE(points, kPointsLimit) << bullet - 1 << " shots";

  // The rank answer: the room's list is read from the stored records on a later tick.
  std::optional<fish_protocols::packetl2c_get_points_rank_result> answer;
  for (int ask = 0; ask < 50; ++ask) {
    ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_points_rank()));
    answer = diver.wait_packet<fish_protocols::packetl2c_get_points_rank_result>();
    ASSERT_TRUE(answer);
    if (answer->mypointrank() > 0) break;
  }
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

}  // namespace game_host_medium_test
