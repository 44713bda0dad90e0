// The server tools on a real Redis: the watch list "ctrIDList" and the reload list
// "reloadList" of the task cache, read every 30 s, over a started lobby with players.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/odds/pool_control.h"
#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/tables/m_robotscfg.h"
#include "sshare/tables/xml_table.h"

namespace server_tool_test {
namespace {

constexpr const char* kDone = "完成............";

class ServerToolTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    SeatingTest::SetUpTestSuite();
    redis_ = new testsupport::RedisServer();
  }
  static void TearDownTestSuite() {
    delete redis_;
    redis_ = nullptr;
  }

  void SetUp() override {
    SeatingTest::SetUp();
    ASSERT_EQ(task_cache::get_instance()->connect(redis_->host(), static_cast<uint16_t>(redis_->port()),
                                                   redis_->password()),
              0);
    ASSERT_EQ(reader.connect(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password()), 0);
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    root_ = xml_table::configRoot();
    tools.init();
  }
  void TearDown() override {
    xml_table::setConfigRoot(root_);
    SeatingTest::TearDown();
  }

  void add_member(const char* set, const std::string& member) {
    ASSERT_GE(reader.int_command("SADD %s %s", set, member), 0);
  }
  bool member(const char* set, const std::string& name) { return reader.sismember("SISMEMBER %s %s", set, name) == 1; }
  // One run: more than 30 s gathered.
  void run() { tools.heartbeat(ServerToolSys::kRunPeriod + 1.0); }

  // Tables read from a folder of the test's own files from now on.
  void use_tables(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) std::ofstream(tables_.path() + "/" + name + ".xml") << text;
    xml_table::setConfigRoot(tables_.path());
  }
  std::vector<std::string> done_lines() const {
    std::vector<std::string> out;
    for (const std::string& line : world.log().info_lines()) {
      if (line.find(kDone) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  static testsupport::RedisServer* redis_;
  CRedisClient reader;
  ServerToolSys tools;
  testsupport::TempDir tables_;

 private:
  std::string root_;
};
testsupport::RedisServer* ServerToolTest::redis_ = nullptr;

TEST_F(ServerToolTest, TheWatchListIsFirstReadOnTheFourthTenSecondCall) {
  add_member(ServerToolSys::kWatchListKey, "123");
  add_member(ServerToolSys::kWatchListKey, "abc");
  for (int call = 1; call <= 3; ++call) {
    tools.heartbeat(10.0);
    EXPECT_FALSE(tools.isCtrPlayer(123)) << "call " << call;
  }
  tools.heartbeat(10.0);
  EXPECT_TRUE(tools.isCtrPlayer(123));
  EXPECT_TRUE(tools.isCtrPlayer(0)) << "a member without a number";
  EXPECT_FALSE(tools.isCtrPlayer(124));
}

TEST_F(ServerToolTest, MembersAreReadByTheirLeadingDigits) {
  struct member_case {
    const char* text;
    int32_t id;
  };
  const member_case cases[] = {{"123", 123}, {"abc", 0},      {"x7", 0},         {"", 0},
                               {" 42ab", 42}, {"-5", -5},     {"+8", 8},         {"99999999999", 0},
                               {"7 8", 7},    {"2147483647", 2147483647}};
  for (const member_case& c : cases) {
    SCOPED_TRACE(c.text);
    tools.set_watch_list({c.text});
    EXPECT_TRUE(tools.isCtrPlayer(c.id));
    EXPECT_EQ(tools.isCtrPlayer(1), c.id == 1);
  }
}

TEST_F(ServerToolTest, EveryServedNameIsActedOnRemovedAndLoggedInTheTablesOrder) {
  use_tables({{"M_RobotsCFG", R"(<M_RobotsCFG><Data ID="1" RankingTyep="6" Time="10,12" NumberOfRobots="2" Max="9"/></M_RobotsCFG>)"},
              {"Fish_FieldParameter", R"(<Fish_FieldParameter><Data ID="1" RoomId="3" BuffType="1"/></Fish_FieldParameter>)"}});
  for (const char* name : {"Fish_TurretSkillCFG", "Fish_FishCFG", "Odds2_Info", "Fish_OddsCFG", "Fish_FieldParameter",
                           "M_RobotsCFG"}) {
    add_member(ServerToolSys::kReloadListKey, name);
  }
  run();
  const std::vector<std::string> expected = {
      "重新加载配表<M_RobotsCFG>完成............", "重新加载配表<Fish_FieldParameter>完成............",
      "重新加载配表<Fish_OddsCFG>完成............", "重新加载配表<Fish_FishCFG>完成............",
      "重新加载配表<Fish_TurretSkillCFG>完成............"};
  EXPECT_EQ(done_lines(), expected);
  for (const ServerToolSys::reload_line& line : ServerToolSys::reload_table()) {
    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, line.name)) << line.name;
  }
  EXPECT_TRUE(member(ServerToolSys::kReloadListKey, "Odds2_Info")) << "not served, so never removed";

  world.log().clear();
  run();
  EXPECT_TRUE(done_lines().empty()) << "nothing asked any more";
  EXPECT_TRUE(member(ServerToolSys::kReloadListKey, "Odds2_Info"));
}

TEST_F(ServerToolTest, TurretSkillsAreAppliedAgainForEveryOnlinePlayerWithoutReadingTheTable) {
  // The file would give the table a row if it were read again.
  use_tables({{"Fish_TurretSkillCFG", R"(<Fish_TurretSkillCFG><Data ID="5" SkillId="2" AddValue="1"/></Fish_TurretSkillCFG>)"}});
  const unsigned rows = Fish_TurretSkillCFG::instance()->getSize();
  const std::vector<int64_t> ids = {6101, 6102};
  for (int64_t id : ids) {
    (void)add(id);
    // The player's turret changes behind its manager's back; only a refresh applies it.
    player(id)->TurretID().set(502);
    ASSERT_NE(player(id)->get_turret_mgr()->getCurTurretId(), 502);
  }
  add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");
  run();
  for (int64_t id : ids) EXPECT_EQ(player(id)->get_turret_mgr()->getCurTurretId(), 502) << id;
  EXPECT_EQ(Fish_TurretSkillCFG::instance()->getSize(), rows);
  EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG"));
  EXPECT_EQ(done_lines(), (std::vector<std::string>{"重新加载配表<Fish_TurretSkillCFG>完成............"}));
}

TEST_F(ServerToolTest, ATableReadAgainIsAppliedAndOneThatCannotBeReadChangesNothing) {
  auto& robot_rows = M_RobotsCFG::instance()->getMapData();
  robot_rows.clear();
  M_RobotsCFGData live;
  live.mID = 1;
  live.mRankingTyep = 2;
  live.mTime = {10, 12};
  live.mNumberOfRobots = {1};
  live.mMax = 5;
  robot_rows.emplace(1, live);
  Fish_FieldParameter::instance()->getMapData().clear();
  odds::pool_params::instance().clear();
  RankRobotSys robots;
  robots.init();
  ASSERT_EQ(robots.schedule().count(2), 1u);

  struct reload_case {
    const char* name;
    bool file_present;
  };
  const reload_case cases[] = {{"the files are read", true}, {"the files are missing", false}};
  for (const reload_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log().clear();
    testsupport::TempDir folder;
    if (c.file_present) {
      std::ofstream(folder.path() + "/M_RobotsCFG.xml")
          << R"(<M_RobotsCFG><Data ID="1" RankingTyep="6" Time="10,12" NumberOfRobots="2" Max="9"/></M_RobotsCFG>)";
      std::ofstream(folder.path() + "/Fish_FieldParameter.xml")
          << R"(<Fish_FieldParameter><Data ID="4" RoomId="3" BuffType="1" RateOfReturn="20" Probability="77"/></Fish_FieldParameter>)";
    }
    xml_table::setConfigRoot(folder.path());
    add_member(ServerToolSys::kReloadListKey, "M_RobotsCFG");
    add_member(ServerToolSys::kReloadListKey, "Fish_FieldParameter");
    run();

    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "M_RobotsCFG"));
    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_FieldParameter"));
    // The first case's reload is what the second keeps.
    EXPECT_EQ(robots.schedule().count(6), 1u) << "the schedule follows the table read";
    EXPECT_EQ(robots.schedule().count(2), 0u);
    const odds::pool_ladder* ladder = odds::pool_params::instance().big_pool(3);
    ASSERT_TRUE(ladder) << "the pool control reads the new ladder";
    ASSERT_EQ(ladder->count(4), 1u);
    EXPECT_EQ(ladder->at(4).mProbability, 77);
    EXPECT_EQ(fish_space::HitAlgMgr::instance().big_pool_params().at(3).at(4).mProbability, 77);
    if (c.file_present) {
      EXPECT_EQ(done_lines().size(), 2u);
      EXPECT_FALSE(world.log().has_error("reloadList"));
    } else {
      EXPECT_TRUE(done_lines().empty()) << "a failed reload is not reported done";
      EXPECT_TRUE(world.log().has_error("reloadList: <M_RobotsCFG>"));
      EXPECT_TRUE(world.log().has_error("reloadList: <Fish_FieldParameter>"));
      EXPECT_EQ(M_RobotsCFG::instance()->getSize(), 1u) << "the live rows stay";
    }
  }
}

TEST_F(ServerToolTest, ALostCacheIsOnlyReconnectedAndServedAtTheNextRun) {
  add_member(ServerToolSys::kWatchListKey, "7");
  run();
  ASSERT_TRUE(tools.isCtrPlayer(7));

  redis_->stop();
  run();
  EXPECT_FALSE(tools.isCtrPlayer(7)) << "a run whose read fails leaves the list empty";
  redis_->restart();
  ASSERT_EQ(reader.reconnect(), 0);
  add_member(ServerToolSys::kWatchListKey, "8");
  add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");
  ASSERT_FALSE(task_cache::get_instance()->isConnected()) << "the cache waits out its reconnect pause";
  run();
  EXPECT_TRUE(task_cache::get_instance()->isConnected()) << "the run reconnected";
  EXPECT_FALSE(tools.isCtrPlayer(8)) << "and did nothing else";
  EXPECT_TRUE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG"));

  run();
  EXPECT_TRUE(tools.isCtrPlayer(8));
  EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG"));
}

TEST_F(ServerToolTest, WithTheCachesWriterRunningTheRunIsAnsweredAtALaterPump) {
  redis_worker writer(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password());
  writer.start();
  task_cache::get_instance()->set_writer(&writer);
  add_member(ServerToolSys::kWatchListKey, "11");
  add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");

  run();
  EXPECT_FALSE(tools.isCtrPlayer(11)) << "nothing before the answer";
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  run();  // a run while the first one's answer waits reads nothing more
  writer.pump();
  EXPECT_TRUE(tools.isCtrPlayer(11));
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG")) << "removed through the writer";
  writer.pump();
  EXPECT_EQ(done_lines().size(), 1u) << "served once";

  task_cache::get_instance()->set_writer(nullptr);
  writer.stop();
}

}  // namespace
}  // namespace server_tool_test
