// The arena and the freedom match as one client plays both through game_host, on a copy of
// the shipped tables with rooms 11 and 12 open all day and rounds of three bullets: a shot
// the scene refuses keeps its match bullet, so that each round still reaches its result
// once its bullets have flown, and the freedom match's second join of the day is charged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fish_logic.pb.h"
#include "fish_match.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"

namespace {

using host_test::edit_table;
using host_test::raise_turret;
using host_test::ShippedHost;
using host_test::shot;
using host_test::sit_once_open;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr int32_t kArenaRoom = 11;
constexpr int32_t kFreedomRoom = 12;
constexpr int32_t kPlayer = 618;
constexpr int32_t kEntryItem = 243;
constexpr int32_t kRoundBullets = 3;  // "ArenaBullet" and "FreeBullet" of the copy
constexpr int32_t kFreedomFee = 10;   // "FreeIncreasing": the fee of a join after one
constexpr int32_t kItemsBought = 2 * kFreedomFee;
constexpr int kEntryLevel = 4;        // "ArenaListReward5" and "FreeTurret"
constexpr int32_t kRefusedRate = 99999;
constexpr std::chrono::seconds kStopLimit{30};

// The seated player's turret rate as the scene shows it; 0 without an answer.
int32_t turret_rate(GameClient& client) {
  if (!client.send_packet(fish_protocols::packetc2l_get_scene_info())) return 0;
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  if (!scene) return 0;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kPlayer) return seat.turret_rate();
  }
  return 0;
}

// One shot at the rate and its fire answer's result; 0 without an answer. A fired bullet
// lands at once (a hit on no fish).
int32_t fire(GameClient& client, int32_t bullet_id, int32_t rate) {
  fish_protocols::packetc2l_manual_fire msg = shot(bullet_id, 1);
  msg.set_bullet_rate(rate);
  if (!client.send_packet(msg)) return 0;
  const auto fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  if (!fired) return 0;
  if (fired->result() == 1) {
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(bullet_id);
    hit.set_fish_id(0);
    (void)client.send_packet(hit);
  }
  return fired->result();
}

// A round of the room: a refused shot first (its bullet stays), then every bullet fired;
// the end notice of the round, none when it did not come.
template <class End>
std::optional<End> play_round(GameClient& client, int32_t end_packet, const std::function<int32_t()>& bullets_left) {
  const int32_t rate = turret_rate(client);
  EXPECT_GT(rate, 0);
  EXPECT_NE(fire(client, 1, kRefusedRate), 1) << "a rate no room allows";
  EXPECT_EQ(bullets_left(), kRoundBullets) << "the refused shot kept its bullet";
  for (int32_t bullet = 2; bullet < 2 + kRoundBullets; ++bullet) {
    EXPECT_EQ(fire(client, bullet, rate), 1) << "bullet " << bullet;
    if (bullet == 2) {
      EXPECT_NE(fire(client, 50, kRefusedRate), 1) << "refused mid-round";
    }
  }
  std::optional<End> end;
  for (auto until = std::chrono::steady_clock::now() + 10s; !end && std::chrono::steady_clock::now() < until;) {
    if (const auto over = client.wait_frame(end_packet, 200ms)) {
      End parsed;
      if (parsed.ParseFromString(over->body)) end = parsed;
    }
  }
  return end;
}

TEST(GameHostMatches, ARoundWithRefusedShotsEndsInBothMatchesAndTheFreedomMatchsSecondJoinIsCharged) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"11\"", "OpenTime=\"12,14,20,22\"", "OpenTime=\"0,24\"");
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"12\"", "OpenTime=\"10,12,20,22\"", "OpenTime=\"0,24\"");
    edit_table(config, "Fish_BaseInfo.xml", "Key=\"ArenaBullet\"", "Value=\"500\"", "Value=\"3\"");
    edit_table(config, "Fish_BaseInfo.xml", "Key=\"FreeBullet\"", "Value=\"500\"", "Value=\"3\"");
  });
  ASSERT_TRUE(host.start("start_gold=50000\nstart_diamonds=20\n"));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kPlayer, "match player"), 1);
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kEntryItem);
  buy.set_shop_count(kItemsBought);
  ASSERT_TRUE(client.send_packet(buy));
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
  ASSERT_NO_FATAL_FAILURE(raise_turret(client, kEntryLevel));

  // The arena: seated once open, joined at the table, a round of refused and fired shots.
  ASSERT_EQ(sit_once_open(client, kArenaRoom), msg_type_def::e_rmt_success);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_join_arena_match()));
  const auto joined = client.wait_packet<fish_protocols::packetl2c_join_arena_match_result>();
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->result(), msg_type_def::e_rmt_success);
  ASSERT_EQ(joined->bulletcount(), kRoundBullets);
  auto arena_bullets = [&client]() -> int32_t {
    if (!client.send_packet(fish_protocols::packetc2l_syn_arena_match_bullet())) return -1;
    const auto synced = client.wait_packet<fish_protocols::packetl2c_syn_arena_match_bullet_result>();
    return synced ? synced->bulletcount() : -1;
  };
  const auto arena_end = play_round<fish_protocols::packetl2c_arena_match_end_notify>(
      client, fish_protocols::e_mst_l2c_arena_match_end_notify, arena_bullets);
  ASSERT_TRUE(arena_end) << "the round's result once its bullets are spent";
  EXPECT_EQ(arena_end->reason(), 1);
  EXPECT_EQ(arena_bullets(), 0);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_leave_table()));
  ASSERT_TRUE(client.wait_packet<fish_protocols::packetl2c_leave_table_result>());

  // The freedom match: the day's first join free, a run of refused and fired shots.
  ASSERT_EQ(sit_once_open(client, kFreedomRoom), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_join_freedom_match join;
  join.set_roomid(kFreedomRoom);
  ASSERT_TRUE(client.send_packet(join));
  const auto first = client.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->result(), 1);
  ASSERT_EQ(first->bulletcount(), kRoundBullets);
  auto freedom_bullets = [&client]() -> int32_t {
    fish_protocols::packetc2l_syn_freedom_match_bullet sync;
    sync.set_roomid(kFreedomRoom);
    if (!client.send_packet(sync)) return -1;
    const auto synced = client.wait_packet<fish_protocols::packetl2c_syn_freedom_match_bullet_result>();
    return synced ? synced->bulletcount() : -1;
  };
  const auto run_end = play_round<fish_protocols::packetl2c_freedom_match_end_notify>(
      client, fish_protocols::e_mst_l2c_freedom_match_end_notify, freedom_bullets);
  ASSERT_TRUE(run_end) << "the run's result once its bullets are spent";
  EXPECT_EQ(run_end->reason(), 1);

  // The second join of the day takes the fee of one join before: of the 20 items, 10 are
  // left, fewer than the third join's 20.
  ASSERT_TRUE(client.send_packet(join));
  const auto second = client.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->result(), 1);
  EXPECT_EQ(second->joincount(), 2);
  fish_protocols::packetc2l_freedom_match_do_balance balance;
  balance.set_roomid(kFreedomRoom);
  ASSERT_TRUE(client.send_packet(balance));
  const auto settled = client.wait_packet<fish_protocols::packetl2c_freedom_match_end_notify>();
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->reason(), 3);
  ASSERT_TRUE(client.send_packet(join));
  const auto third = client.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->result(), 86) << "the second join took its 10 items";
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace
