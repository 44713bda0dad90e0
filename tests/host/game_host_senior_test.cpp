// game_host on the shipped tables: a client plays in the senior room (room 3) with its
// turret raised to the room's top rate, and what the room stores of it on the way and at
// the host's stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_senior_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kSeniorRoom = 3;
constexpr int32_t kTopRate = 1000;
constexpr int64_t kStartGold = 2000000;
constexpr int64_t kStartDiamonds = 1000;  // pays the turret levels up to the top rate
constexpr int kLevelLimit = 40;
constexpr int kShots = 60;

// The stand-in's writes of the collection's documents (updates and inserts).
std::vector<std::string> writes_of(testsupport::MongoStandin& mongo, const std::string& collection) {
  std::vector<std::string> found;
  for (const char* name : {"update", "insert"}) {
    for (const std::string& command : mongo.commands(name)) {
      if (command.find("\"" + collection + "\"") != std::string::npos) found.push_back(command);
    }
  }
  return found;
}

TEST(GameHostSenior, PlayAtTheTopRateOfTheSeniorRoomStoresNoRecordWithoutScore) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=" + std::to_string(kStartDiamonds) + "\n"));
  constexpr int32_t kDiver = 631;
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "senior diver"), 1);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSeniorRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  host_test::table_view view{kDiver};
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->scene_info().roomid(), kSeniorRoom);
  for (const auto& fish : scene->scene_info().fish_infos()) view.fish.push_back(fish.id());
  view.catch_up(diver);

  // The turret is raised level by level (each step paid with its row's item) as far as
  // it goes, then set to the top rate.
  for (int step = 0; step < kLevelLimit; ++step) {
    ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_turret_levelup()));
    const auto raised = diver.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    ASSERT_TRUE(raised);
    if (raised->result() != msg_type_def::e_rmt_success) break;
  }
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kTopRate);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kTopRate);

  // Shots at the top rate, each hitting the newest fish in sight.
  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (int32_t bullet = 1; shots < kShots && std::chrono::steady_clock::now() < deadline;) {
    if (view.fish.empty()) {
      if (const auto created = diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(diver);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = host_test::shot(bullet, 1);
    fire.set_bullet_rate(kTopRate);
    ASSERT_TRUE(diver.send_packet(fire));
    const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << bullet;
    ++shots;
    view.catch_up(diver);
    if (!view.fish.empty()) {
      fish_protocols::packetc2l_hit_fish hit;
      hit.set_bullet_id(bullet);
      hit.set_fish_id(view.fish.back());
      ASSERT_TRUE(diver.send_packet(hit));
      if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
      view.catch_up(diver);
    }
    ++bullet;
  }
  EXPECT_EQ(shots, kShots);
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  for (const std::string& write : writes_of(mongo, "brinemorAdvancedDailyPlayer")) {
    EXPECT_EQ(write.find("\"rankScore\": 0,"), std::string::npos) << write;
    EXPECT_EQ(write.find("\"rankScore\": 0}"), std::string::npos) << write;
  }
}

}  // namespace game_host_senior_test
