// game_host on the shipped tables with the shipped activity schedule (190720, 200000 and
// 200011 open) and the
// grand prix's and the qualifying ranking's caches on a real Redis: a client's requests of
// the second activity set, each answered by the feature that owns it: the activity
// overview by the owner of the asked id (nothing for an id nobody owns), the grand prix's
// rank lists once the cache has answered, and the qualifying season's information, rank
// list and division reward.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fish_activity.pb.h"
#include "fish_activity2.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_second_activity_test {
namespace {

using host_test::ShippedHost;
using testsupport::GameClient;

constexpr const char* kConfDb = "host_second_activity_conf";
constexpr int32_t kPlayer = 1321;

std::string host_lines(const testsupport::MongoStandin& mongo, const testsupport::RedisServer& redis) {
  std::string lines = "configdb_url=" + mongo.host_port() + "\nconfigdb_name=" + kConfDb + "\n";
  for (const char* cache : {"grandPrixCache_", "rankCache_"}) {
    lines += std::string(cache) + "url=" + redis.host() + "\n" + cache + "port=" + std::to_string(redis.port()) + "\n" +
             cache + "pwd=" + redis.password() + "\n";
  }
  return lines;
}

fish_protocols::packetc2l_req_activity_game_info overview(int32_t activity) {
  fish_protocols::packetc2l_req_activity_game_info msg;
  msg.set_activityid(activity);
  return msg;
}

// The overview's answers that came before the qualifying rank reply asked right after it
// (the host answers a client's requests in order).
std::vector<uint16_t> overview_answers(GameClient& client, int32_t activity) {
  static const std::set<uint16_t> answers = {
      static_cast<uint16_t>(fish_protocols::packetl2c_get_grand_prix_info_result().packet_id()),
      static_cast<uint16_t>(fish_protocols::packetl2c_Nd_get_activity_info_result().packet_id()),
      static_cast<uint16_t>(fish_protocols::packetl2c_syn_crab_info().packet_id())};
  const auto marker = static_cast<uint16_t>(fish_protocols::packetl2c_get_qualifying_result().packet_id());
  std::vector<uint16_t> got;
  EXPECT_TRUE(client.send_packet(overview(activity)));
  EXPECT_TRUE(client.send_packet(fish_protocols::packetc2l_get_qualifying_rank()));
  for (auto frame = client.next_frame(); frame; frame = client.next_frame()) {
    if (frame->packet_id == marker) return got;
    if (answers.count(frame->packet_id)) got.push_back(frame->packet_id);
  }
  ADD_FAILURE() << "no reply to the marker after activity " << activity;
  return got;
}

TEST(GameHostSecondActivity, AClientAsksTheSecondActivitySet) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  ASSERT_GT(host_test::load_shipped_schedule(mongo.host_port(), kConfDb), 0);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(host_lines(mongo, redis)));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kPlayer, "asker" + std::to_string(kPlayer)), 1);

  // The crab information once the activity opened and the player's crab record is read.
  ASSERT_TRUE(host_test::crab_info_once_open(client)) << "the kill-crab activity did not open";

  // The overview: each id's owner answers.
  struct overview_case {
    int32_t activity;
    std::vector<uint16_t> answers;
  };
  const overview_case overviews[] = {
      {190720, {static_cast<uint16_t>(fish_protocols::packetl2c_Nd_get_activity_info_result().packet_id())}},
      {200000, {static_cast<uint16_t>(fish_protocols::packetl2c_syn_crab_info().packet_id())}},
      {200011, {static_cast<uint16_t>(fish_protocols::packetl2c_get_grand_prix_info_result().packet_id())}},
      {200001, {}},
  };
  for (const overview_case& c : overviews) {
    EXPECT_EQ(overview_answers(client, c.activity), c.answers) << "activity " << c.activity;
  }

  // Requests and their replies, in turn.
  {
    fish_protocols::packetc2l_req_attack_crab attack;
    attack.set_attackop(1);
    ASSERT_TRUE(client.send_packet(attack));
    const auto attacked = client.wait_packet<fish_protocols::packetl2c_req_attack_crab_result>();
    ASSERT_TRUE(attacked);
    EXPECT_EQ(attacked->result(), 86) << "no crab claw in the bag";
    EXPECT_FALSE(attacked->has_attackop());
  }
  {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_req_crab_harm_rank()));
    const auto harm = client.wait_packet<fish_protocols::packetl2c_req_crab_harm_rank_result>();
    ASSERT_TRUE(harm);
    EXPECT_EQ(harm->thresholdvalue_size(), 4);
  }
  {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_grand_prix_rank()));
    const auto ranks = client.wait_packet<fish_protocols::packetl2c_get_grand_prix_rank_result>();
    ASSERT_TRUE(ranks);
    EXPECT_EQ(ranks->dailythresholdvalue_size(), 5);
    EXPECT_EQ(ranks->seasonthresholdvalue_size(), 5);
  }
  {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_qualifying_info()));
    const auto info = client.wait_packet<fish_protocols::packetl2c_get_qualifying_info_result>();
    ASSERT_TRUE(info) << "season 0 runs from the start-up";
    EXPECT_EQ(info->myrankinfo().playerid(), kPlayer);
  }
  {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_qualifying_rank()));
    const auto ranks = client.wait_packet<fish_protocols::packetl2c_get_qualifying_result>();
    ASSERT_TRUE(ranks);
    EXPECT_EQ(ranks->myrankinfo().playerid(), kPlayer);
    EXPECT_EQ(ranks->myrankinfo().nickname(), "asker" + std::to_string(kPlayer));
    EXPECT_EQ(ranks->thresholdvalue_size(), 5);
  }
  {
    fish_protocols::packetc2l_receive_qualifying_reward claim;
    claim.set_type(3);
    claim.set_index(2);
    ASSERT_TRUE(client.send_packet(claim));
    const auto claimed = client.wait_packet<fish_protocols::packetl2c_receive_qualifying_info_result>();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->result(), 2);
    EXPECT_EQ(claimed->type(), 3);
    EXPECT_EQ(claimed->index(), 2);
  }
}

}  // namespace
}  // namespace game_host_second_activity_test
