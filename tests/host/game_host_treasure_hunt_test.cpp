// game_host on the shipped tables and the south-sea treasure hunt's records: the host
// starts without an error of the hunt's tables; a client whose hunt record is stored logs
// in, stays past a save period and leaves with its record untouched, and a client without
// one leaves none behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_treasure_hunt_test {

using host_test::ShippedHost;
using testsupport::GameClient;

constexpr std::chrono::seconds kStopLimit{30};

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GameHostTreasureHunt, AStoredRecordOutlivesAVisitAndAVisitorWithoutOneLeavesNone) {
  constexpr int32_t kHunter = 641;
  constexpr int32_t kNewcomer = 642;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ASSERT_TRUE(db.insert("treasureHuntPlayer", R"({"playerId": 641, "roomList": [{"roomId": 2, "curState": 1}],)"
                                              R"( "enterCount": 1})"));
  const std::vector<std::string> before = db.find("treasureHuntPlayer");
  ASSERT_EQ(before.size(), 1u);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(""));
  {
    auto hunter = std::make_unique<GameClient>(host.port());
    ASSERT_EQ(hunter->login(kHunter, "hunter"), 1);
    auto newcomer = std::make_unique<GameClient>(host.port());
    ASSERT_EQ(newcomer->login(kNewcomer, "newcomer"), 1);
    std::this_thread::sleep_for(std::chrono::seconds(4));  // more than a save period
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(host.proc().running());
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  EXPECT_EQ(db.find("treasureHuntPlayer"), before) << "unchanged, and nothing written for the newcomer";
  const std::string errors = file_text(dir.path() + "/host/logs/game_host_Log4error.log");
  for (const char* part : {"SouthSeaTreasureHunt", "EnterSouthTreasureHunt", "FishMsgSouthSeaHunt"}) {
    EXPECT_EQ(errors.find(part), std::string::npos) << part << " in\n" << errors;
  }
  EXPECT_NE(host.info_log(), "") << "the host wrote its log";
}

}  // namespace game_host_treasure_hunt_test
