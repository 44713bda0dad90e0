// Twenty clients come and go at the robot tables of game_host for two minutes; once they
// have all gone, the tables remove every robot and the host holds none.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "robot_play.h"
#include "services.h"
#include "shipped_host.h"

namespace {

using namespace std::chrono_literals;
using host_test::ShippedHost;
using testsupport::GameClient;

constexpr int kClients = 20;
constexpr int32_t kFirstClient = 900;
constexpr auto kChurn = 120s;
constexpr int32_t kRooms[] = {1, 2, 3};  // the ordinary rooms, whose tables take robots

// One client's coming and going in `room`: sits 3 to 15 s (long enough for its table's
// robot checks, 8 to 20 s apart, to seat robots beside it), leaves the table, stays away
// 2 to 10 s (so that tables are not all full of clients, which takes no robot), and now
// and then leaves its connection too, until the deadline.
void come_and_go(int port, int32_t player_id, int32_t room, std::chrono::steady_clock::time_point until,
                 std::atomic<int>& seatings) {
  std::mt19937 random(static_cast<unsigned>(player_id));
  std::uniform_int_distribution<int> stay_ms(3000, 15000);
  std::uniform_int_distribution<int> away_ms(2000, 10000);
  while (std::chrono::steady_clock::now() < until) {
    GameClient client(port);
    if (client.login(player_id, "churn" + std::to_string(player_id)) != 1) {
      std::this_thread::sleep_for(200ms);
      continue;
    }
    do {
      if (host_test::enter_room(client, room) == msg_type_def::e_rmt_success) ++seatings;
      std::this_thread::sleep_for(std::chrono::milliseconds(stay_ms(random)));
      client.send_packet(fish_protocols::packetc2l_leave_table());
      (void)client.wait_packet<fish_protocols::packetl2c_leave_table_result>();
      std::this_thread::sleep_for(std::chrono::milliseconds(away_ms(random)));
    } while (random() % 2 == 0 && std::chrono::steady_clock::now() < until);
  }
}

TEST(GameHostChurn, ClientsComingAndGoingLeaveNoRobotAtATableWithoutAHuman) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=5000000\nstart_diamonds=100\n"));
  std::atomic<int> seatings{0};
  const auto until = std::chrono::steady_clock::now() + kChurn;
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back(come_and_go, host.port(), kFirstClient + i, kRooms[i % std::size(kRooms)], until,
                         std::ref(seatings));
  for (std::thread& client : clients) client.join();
  EXPECT_GT(seatings.load(), kClients);

  int remaining = -1;
  const auto leave_until = std::chrono::steady_clock::now() + 33s;
  while (std::chrono::steady_clock::now() < leave_until && (remaining = host_test::robots_remaining(host)) != 0)
    std::this_thread::sleep_for(500ms);
  const std::string log = host.info_log();
  std::size_t asked = 0;
  for (std::size_t at = 0; (at = log.find("robot asked for seat code", at)) != std::string::npos; ++at) ++asked;
  EXPECT_EQ(remaining, 0) << "robots left at tables without a human (" << asked << " robot requests)";
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
}

}  // namespace
