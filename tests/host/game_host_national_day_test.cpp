// game_host on the shipped tables with the shipped activity schedule (190720 open) and a
// torpedo ranking record of player 9: a client in room 1 asks the torpedo ranking, its
// recent results and the guaranteed award, earns a national-day ticket with ten shots at
// rate 100, draws with it, is refused an exchange without collection items, sees his shots'
// gold in the information, and gets nothing for the summer-day requests. Skipped from
// 23:58 to 00:35 local time, while the torpedo ranking is closed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "fish_activity.pb.h"
#include "fish_logic.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_national_day_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;
using namespace fish_protocols;

constexpr const char* kConfDb = "host_national_day_conf";
constexpr int32_t kRanked = 9;

bool torpedo_ranking_closed() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const int minute = parts.tm_hour * 60 + parts.tm_min;
  return minute >= 23 * 60 + 58 || minute < 35;
}

TEST(GameHostNationalDay, AClientPlaysTheTorpedoRankingAndTheNationalDayActivity) {
  if (torpedo_ranking_closed()) GTEST_SKIP() << "the torpedo ranking is closed around midnight";
  constexpr int32_t kDiver = 691;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ASSERT_EQ(host_test::load_shipped_schedule(mongo.host_port(), kConfDb), 4);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ASSERT_TRUE(db.insert("torpedo_activity", R"({"playerId": 9, "nickName": "ranked",)"
                                            R"( "copperTorpedoMaxCoin": {"$numberLong": "100000"}})"));
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("configdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb +
                         "\nstart_gold=100000\nstart_diamonds=1000\n"));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kDiver, "diver"), 1);
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(client, 7));  // rate 100
  packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(client.send_packet(enter));
  const auto seated = client.wait_packet<packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), 1);

  // The ranking, read after the start: player 9 on list 1.
  bool listed = false;
  ASSERT_TRUE(host_test::eventually([&] {
    packetc2l_get_torpedo_rank ask;
    ask.set_ranktype(1);
    EXPECT_TRUE(client.send_packet(ask));
    const auto ranking = client.wait_packet<packetl2c_get_torpedo_rank_result>();
    if (!ranking) return false;
    EXPECT_EQ(ranking->ranktype(), 1);
    EXPECT_TRUE(ranking->has_selfrankgold() && ranking->has_selfmaxgold() && ranking->has_guaranteedstat());
    for (const auto& entry : ranking->ranklist()) listed |= entry.playerid() == kRanked;
    return listed;
  }, 10s, 300ms));
  packetc2l_get_torpedo_rank_change_list changes;
  changes.set_ranktype(1);
  ASSERT_TRUE(client.send_packet(changes));
  const auto changed = client.wait_packet<packetl2c_get_torpedo_rank_change_list_result>();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->ranktype(), 1);
  // The claim answers 2 until the client's torpedo record, read through the worker, is held.
  int32_t claimed = 0;
  EXPECT_TRUE(host_test::eventually([&] {
    packetc2l_receive_torpedo_guaranteed_award claim;
    claim.set_ranktype(1);
    EXPECT_TRUE(client.send_packet(claim));
    const auto answer = client.wait_packet<packetl2c_receive_torpedo_guaranteed_award_result>();
    if (!answer) return false;
    EXPECT_EQ(answer->ranktype(), 1);
    claimed = answer->result();
    return claimed != 2;
  }, 10s, 300ms));
  EXPECT_EQ(claimed, 71) << "not reached";

  // Ten shots at rate 100: one ticket.
  for (int32_t bullet = 1; bullet <= 10; ++bullet) {
    packetc2l_manual_fire shot = host_test::shot(bullet, 1);
    shot.set_bullet_rate(100);
    ASSERT_TRUE(client.send_packet(shot));
    const auto fired = client.wait_packet<packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired && fired->result() == 1) << "shot " << bullet;
  }
  // The notice comes with the tenth shot's fire, skipped while its answer was awaited.
  std::vector<packetl2c_activity_item_change> earned;
  const auto take = [&earned](const GameClient::frame& f) {
    if (f.packet_id != packetl2c_activity_item_change().packet_id()) return;
    earned.emplace_back();
    EXPECT_TRUE(earned.back().ParseFromString(f.body));
  };
  for (const GameClient::frame& f : client.skipped()) take(f);
  while (const auto f = client.next_frame(300ms)) take(*f);
  ASSERT_EQ(earned.size(), 1u) << "one notice";
  const packetl2c_activity_item_change* notice = &earned[0];
  EXPECT_EQ(notice->itemid(), 79);
  EXPECT_EQ(notice->itemcount(), 1);

  packetc2l_Nd_start_Lottery draw;
  draw.set_time(1);
  ASSERT_TRUE(client.send_packet(draw));
  const auto drawn = client.wait_packet<packetl2c_Nd_start_Lottery_result>();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->result(), 1);
  EXPECT_EQ(drawn->time(), 1);
  ASSERT_EQ(drawn->rewardid_size(), 1);
  EXPECT_GE(drawn->rewardid(0), 1);
  EXPECT_LE(drawn->rewardid(0), 3) << "a row of the primary draw";

  packetc2l_Nd_item_exchange exchange;
  exchange.set_type(1);
  exchange.set_exchangeid(1);
  ASSERT_TRUE(client.send_packet(exchange));
  const auto exchanged = client.wait_packet<packetl2c_Nd_item_exchange_result>();
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(exchanged->result(), 86) << "no collection items";

  ASSERT_TRUE(client.send_packet(packetc2l_Nd_get_activity_info()));
  const auto info = client.wait_packet<packetl2c_Nd_get_activity_info_result>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->outlay(), 1000) << "the shots' gold";
  EXPECT_EQ(info->exchangecountlist_size(), 3);

  ASSERT_TRUE(client.send_packet(packetc2l_start_Sd_Lottery()));
  ASSERT_TRUE(client.send_packet(packetc2l_Sd_item_exchange()));
  EXPECT_FALSE(client.wait_packet<packetl2c_start_Sd_Lottery_result>(500ms));
  EXPECT_FALSE(client.wait_packet<packetl2c_Sd_item_exchange_result>(100ms));
  EXPECT_EQ(host.proc().stop(30s), 0);
}

}  // namespace game_host_national_day_test
