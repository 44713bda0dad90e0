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
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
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

// Runs ServerToolSys against a Redis server and checks what it reads, applies and removes. A test
// adds names through its own connection, reader, lets the tool's time pass with heartbeat(), and
// then looks at the watch list, the live tables with the systems fed from them, and Redis itself,
// where a handled name must be gone. The tool talks to Redis through the task_cache singleton, so
// a test that lends it a writer has to take the writer back. Log lines holding kDone show which
// reloads were reported as done, and in what order.
constexpr const char* kDone = "完成............";

// One Redis server serves the whole suite, while the reader, the tool and the table folder are new
// for each test, so the tool's gathered time starts afresh.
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
    // Connects the cache again for each test, since a test may leave it closed or reconnected.
    ASSERT_EQ(task_cache::get_instance()->connect(redis_->host(), static_cast<uint16_t>(redis_->port()),
                                                   redis_->password()),
              0);
    // A second connection lets a test change and inspect Redis without going through the cache
    // under test.
    ASSERT_EQ(reader.connect(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password()), 0);
    // The server is shared, so the sets of the previous test have to go before the tool first
    // runs.
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    // Taken before a test can redirect the tables; TearDown puts it back, or later tests would
    // read from a deleted folder.
    root_ = xml_table::configRoot();
    tools.init();
  }
  void TearDown() override {
    xml_table::setConfigRoot(root_);
    SeatingTest::TearDown();
  }

  void add_member(const char* set, const std::string& member) {
    // SADD answers 1 for a new member and 0 for one already there, so both pass. A failure here
    // leaves only this helper, not the calling test.
    ASSERT_GE(reader.int_command("SADD %s %s", set, member), 0);
  }
  // Asks Redis directly, so a removal is seen as it is stored and not as the tool believes it.
  bool member(const char* set, const std::string& name) { return reader.sismember("SISMEMBER %s %s", set, name) == 1; }
  // One run: more than 30 s gathered.
  void run() { tools.heartbeat(ServerToolSys::kRunPeriod + 1.0); }

  // Tables read from a folder of the test's own files from now on.
  void use_tables(const std::vector<std::pair<std::string, std::string>>& files) {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before a reload reads it. A second call overwrites files of the same name.
    for (const auto& [name, text] : files) std::ofstream(tables_.path() + "/" + name + ".xml") << text;
    // The root holds for every table read from it, so a table without a file in this folder can no
    // longer be read.
    xml_table::setConfigRoot(tables_.path());
  }
  // Keeps the order of the log, so comparing the result with a list also checks the order of the
  // reloads.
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
  // Three calls gather exactly 30 s, which is not yet more than the period; the fourth brings 40 s
  // and the first read.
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
  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit, so "7 8" gives 7. Text without a leading number gives 0, and so does 99999999999, which
  // exceeds 32 bits; 2147483647 is the largest value that still fits.
  const member_case cases[] = {{"123", 123}, {"abc", 0},      {"x7", 0},         {"", 0},
                               {" 42ab", 42}, {"-5", -5},     {"+8", 8},         {"99999999999", 0},
                               {"7 8", 7},    {"2147483647", 2147483647}};
  for (const member_case& c : cases) {
    SCOPED_TRACE(c.text);
    tools.set_watch_list({c.text});
    EXPECT_TRUE(tools.isCtrPlayer(c.id));
    // No case yields id 1, so this catches a list that answers true for everyone.
    EXPECT_EQ(tools.isCtrPlayer(1), c.id == 1);
  }
}

TEST_F(ServerToolTest, EveryServedNameIsActedOnRemovedAndLoggedInTheTablesOrder) {
  // The M_InsideId file belongs here because reloading the robots' table also reads the
  // inner-player list.
  use_tables({{"M_RobotsCFG", R"(<M_RobotsCFG><Data ID="1" RankingTyep="6" Time="10,12" NumberOfRobots="2" Max="9"/></M_RobotsCFG>)"},
              {"M_InsideId", R"(<M_InsideId><Data Id="1" PlayerId="6001"/></M_InsideId>)"},
              {"Fish_FieldParameter", R"(<Fish_FieldParameter><Data ID="1" RoomId="3" BuffType="1"/></Fish_FieldParameter>)"},
              {"Fish_OddsCFG", R"(<Fish_OddsCFG><Data ID="1"/></Fish_OddsCFG>)"},
              {"Fish_FishCFG", R"(<Fish_FishCFG><Data ID="1"/></Fish_FishCFG>)"}});
  // The fish rows the suite's world filled in go back after the test.
  struct fish_rows_kept {
    Fish_FishCFG::MapData fish = Fish_FishCFG::instance()->getMapData();
    Fish_OddsCFG::MapData odds = Fish_OddsCFG::instance()->getMapData();
    // Restoring in a destructor covers any way out of the test.
    ~fish_rows_kept() {
      Fish_FishCFG::instance()->getMapData() = fish;
      Fish_OddsCFG::instance()->getMapData() = odds;
    }
  } kept;
  // The names are added in the reverse of the expected order, with one unserved name among them,
  // so the order of the log has to come from the tool's own table.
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
  // The handled names have left the set, so a second run finds only the unserved one and must log
  // nothing.
  run();
  EXPECT_TRUE(done_lines().empty()) << "nothing asked any more";
  EXPECT_TRUE(member(ServerToolSys::kReloadListKey, "Odds2_Info"));
}

TEST_F(ServerToolTest, TurretSkillsAreAppliedAgainForEveryOnlinePlayerWithoutReadingTheTable) {
  // The file would give the table a row if it were read again.
  use_tables({{"Fish_TurretSkillCFG", R"(<Fish_TurretSkillCFG><Data ID="5" SkillId="2" AddValue="1"/></Fish_TurretSkillCFG>)"}});
  // Taken before the run: a changed count afterwards would mean that the file had been read.
  const unsigned rows = Fish_TurretSkillCFG::instance()->getSize();
  // Two players, so a refresh that stops after the first one fails.
  const std::vector<int64_t> ids = {6101, 6102};
  for (int64_t id : ids) {
    (void)add(id);
    // The player's turret changes behind its manager's back; only a refresh applies it.
    player(id)->TurretID().set(502);
    // Makes sure the manager still holds another turret; without this the check for 502 after the
    // run could pass with no refresh at all.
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
  // The live row has type 2 and the file's row has type 6, so the schedule's keys tell which of
  // the two it was built from.
  M_RobotsCFGData live;
  live.mID = 1;
  live.mRankingTyep = 2;
  live.mTime = {10, 12};
  live.mNumberOfRobots = {1};
  live.mMax = 5;
  robot_rows.emplace(1, live);
  Fish_FieldParameter::instance()->getMapData().clear();
  // Emptied so that a ladder found later can only have come from the reload.
  odds::pool_params::instance().clear();
  // Nothing here hands this system to tools; the reload has to reach it by itself.
  RankRobotSys robots;
  robots.init();
  ASSERT_EQ(robots.schedule().count(2), 1u);

  struct reload_case {
    const char* name;
    bool file_present;
  };
  // The order of the cases matters: the second has no files and expects to find exactly what the
  // first one loaded.
  const reload_case cases[] = {{"the files are read", true}, {"the files are missing", false}};
  for (const reload_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.log().clear();
    // A new folder for each case, so the second one starts empty and both reads fail.
    testsupport::TempDir folder;
    if (c.file_present) {
      std::ofstream(folder.path() + "/M_RobotsCFG.xml")
          << R"(<M_RobotsCFG><Data ID="1" RankingTyep="6" Time="10,12" NumberOfRobots="2" Max="9"/></M_RobotsCFG>)";
      std::ofstream(folder.path() + "/M_InsideId.xml") << R"(<M_InsideId><Data Id="1" PlayerId="6001"/></M_InsideId>)";
      std::ofstream(folder.path() + "/Fish_FieldParameter.xml")
          << R"(<Fish_FieldParameter><Data ID="4" RoomId="3" BuffType="1" RateOfReturn="20" Probability="77"/></Fish_FieldParameter>)";
    }
    xml_table::setConfigRoot(folder.path());
    add_member(ServerToolSys::kReloadListKey, "M_RobotsCFG");
    add_member(ServerToolSys::kReloadListKey, "Fish_FieldParameter");
    run();

    // The names go in both cases: a failed reload is logged as an error and not tried again until
    // someone asks anew.
    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "M_RobotsCFG"));
    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_FieldParameter"));
    // The first case's reload is what the second keeps.
    EXPECT_EQ(robots.schedule().count(6), 1u) << "the schedule follows the table read";
    EXPECT_EQ(robots.schedule().count(2), 0u);
    const odds::pool_ladder* ladder = odds::pool_params::instance().big_pool(3);
    ASSERT_TRUE(ladder) << "the pool control reads the new ladder";
    ASSERT_EQ(ladder->count(4), 1u);
    // Room 3's ladder is keyed by the row's ID, 4, and 77 is the Probability written in the file.
    EXPECT_EQ(ladder->at(4).mProbability, 77);
    // The hit manager must show the same value as the pool control, or the two would work from
    // different ladders.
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
  // This run meets the stopped server; its failed read is what leaves the cache disconnected for
  // the steps below.
  run();
  EXPECT_TRUE(tools.isCtrPlayer(7)) << "a run whose read fails keeps the list";
  redis_->restart();
  // The restart cut the test's own connection too, so it has to be renewed before the next names
  // are added.
  ASSERT_EQ(reader.reconnect(), 0);
  add_member(ServerToolSys::kWatchListKey, "8");
  add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");
  // A precondition: were the cache already connected, the next run would serve the names and the
  // test would show nothing.
  ASSERT_FALSE(task_cache::get_instance()->isConnected()) << "the cache waits out its reconnect pause";
  // Spent on the reconnect alone, so both new names must still be waiting afterwards.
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
  // From here on the cache's commands go through the writer, and their answers take effect only
  // when pump() is called.
  task_cache::get_instance()->set_writer(&writer);
  add_member(ServerToolSys::kWatchListKey, "11");
  add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");

  run();
  EXPECT_FALSE(tools.isCtrPlayer(11)) << "nothing before the answer";
  // Waits until the writer has dealt with the request; pumping earlier could find no answer yet.
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  run();  // a run while the first one's answer waits reads nothing more
  writer.pump();
  EXPECT_TRUE(tools.isCtrPlayer(11));
  // Serving the name sends its removal through the writer as well, so Redis may be asked only
  // after this second wait.
  ASSERT_TRUE(writer.settle(std::chrono::seconds(5)));
  EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG")) << "removed through the writer";
  writer.pump();
  EXPECT_EQ(done_lines().size(), 1u) << "served once";

  // The cache holds a plain pointer to a local object, so it must let go before the writer is
  // stopped and destroyed.
  task_cache::get_instance()->set_writer(nullptr);
  writer.stop();
}

// The robot table's name reaches the lobby's configuration reload: the inner-player list
// and the robots' table are read again, and the schedule is rebuilt from the new rows.
TEST_F(ServerToolTest, TheRobotTableIsReadAgainByTheLobbysConfigurationReload) {
  // Counts the calls and passes them on to the real reload, so the test sees both that it was
  // asked and what it did.
  class counting_robots final : public RankRobotSys {
   public:
    bool reloadRobotCfg() override {
      ++reloads;
      return RankRobotSys::reloadRobotCfg();
    }
    int reloads = 0;
  };
  use_tables({{"M_RobotsCFG", R"(<M_RobotsCFG><Data ID="1" RankingTyep="2" Time="10,12" NumberOfRobots="1" Max="5"/></M_RobotsCFG>)"},
              {"M_InsideId", R"(<M_InsideId><Data Id="1" PlayerId="6001"/></M_InsideId>)"}});
  // Loads the first file into the live table, so that init() builds the schedule from type 2.
  ASSERT_TRUE(M_RobotsCFG::instance()->reload());
  counting_robots robots;
  robots.init();
  ASSERT_EQ(robots.schedule().count(2), 1u);
  ASSERT_FALSE(lobby->is_inside_player(6201));

  // The operator changes the row and lists a new inner player.
  use_tables({{"M_RobotsCFG", R"(<M_RobotsCFG><Data ID="1" RankingTyep="7" Time="3,4" NumberOfRobots="4" Max="9"/></M_RobotsCFG>)"},
              {"M_InsideId", R"(<M_InsideId><Data Id="1" PlayerId="6201"/></M_InsideId>)"}});
  add_member(ServerToolSys::kReloadListKey, "M_RobotsCFG");
  run();
  // One request must lead to one reload; a second would draw the schedule again.
  EXPECT_EQ(robots.reloads, 1);
  ASSERT_EQ(robots.schedule().count(7), 1u) << "the rebuild reads the changed row";
  EXPECT_EQ(robots.schedule().count(2), 0u);
  const RobotTrigger& trigger = robots.schedule().at(7).at(0);
  EXPECT_EQ(trigger.startHour, 3);
  EXPECT_EQ(trigger.endHour, 4);
  EXPECT_EQ(trigger.robotCount, 4);
  EXPECT_EQ(trigger.maxValue, 9);
  EXPECT_TRUE(lobby->is_inside_player(6201));
  // The inner-player list is replaced rather than added to, so the id of the first file is gone.
  EXPECT_FALSE(lobby->is_inside_player(6001));
  EXPECT_EQ(done_lines(), (std::vector<std::string>{"重新加载配表<M_RobotsCFG>完成............"}));
}

TEST_F(ServerToolTest, FishTablesThatCannotBeReadAgainAreNotReportedDone) {
  // A folder without the fish tables' files.
  use_tables({});
  // Counted before the run, to show that a failed read does not empty the live tables.
  const unsigned fish_rows = Fish_FishCFG::instance()->getSize();
  const unsigned odds_rows = Fish_OddsCFG::instance()->getSize();
  for (const char* name : {"Fish_OddsCFG", "Fish_FishCFG"}) add_member(ServerToolSys::kReloadListKey, name);
  run();
  EXPECT_TRUE(done_lines().empty());
  EXPECT_TRUE(world.log().has_error("reloadList: <Fish_OddsCFG>"));
  EXPECT_TRUE(world.log().has_error("reloadList: <Fish_FishCFG>"));
  EXPECT_EQ(Fish_FishCFG::instance()->getSize(), fish_rows) << "the live rows stay";
  EXPECT_EQ(Fish_OddsCFG::instance()->getSize(), odds_rows);
}

// "ctrIDList" held as a text: Redis refuses SMEMBERS with a wrong-type error.
TEST_F(ServerToolTest, AWatchListThatCannotBeReadIsKept) {
  struct read_case {
    const char* name;
    bool through_writer;
  };
  const read_case cases[] = {{"read by the tick", false}, {"read through the cache's writer", true}};
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a watch list behind in Redis, so each case starts from an empty
    // server.
    ASSERT_GE(reader.expect_ok("FLUSHALL"), 0);
    tools.set_watch_list({"41", "42"});
    // Stores a plain string under the set's key, with a value that would still name player 41.
    ASSERT_GE(reader.expect_ok("SET %s %s", ServerToolSys::kWatchListKey, "41"), 0);
    add_member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG");
    std::unique_ptr<redis_worker> writer;
    // Without a writer run() does all the work itself. With one the steps are: send, wait, pump
    // the answer, wait for the removal. A failed ASSERT here leaves only the lambda.
    const auto run_and_answer = [&] {
      run();
      if (!writer) return;
      ASSERT_TRUE(writer->settle(std::chrono::seconds(5)));
      writer->pump();
      ASSERT_TRUE(writer->settle(std::chrono::seconds(5)));  // the served names' removal
    };
    if (c.through_writer) {
      writer = std::make_unique<redis_worker>(redis_->host(), static_cast<uint16_t>(redis_->port()), redis_->password());
      writer->start();
      // The cache borrows the pointer and the unique_ptr stays the owner, which is why the writer
      // is detached at the end of the case.
      task_cache::get_instance()->set_writer(writer.get());
    }
    run_and_answer();
    EXPECT_TRUE(tools.isCtrPlayer(41));
    EXPECT_TRUE(tools.isCtrPlayer(42));
    EXPECT_FALSE(member(ServerToolSys::kReloadListKey, "Fish_TurretSkillCFG")) << "the reload list is still served";

    // Readable again: the next run replaces the list.
    ASSERT_GE(reader.int_command("DEL %s", ServerToolSys::kWatchListKey), 0);
    add_member(ServerToolSys::kWatchListKey, "43");
    run_and_answer();
    EXPECT_TRUE(tools.isCtrPlayer(43));
    // The readable list replaces the kept one and is not merged with it.
    EXPECT_FALSE(tools.isCtrPlayer(41));
    if (writer) {
      task_cache::get_instance()->set_writer(nullptr);
      writer->stop();
    }
  }
}

TEST_F(ServerToolTest, ATaskCacheNeverConfiguredIsNeitherReadNorConnected) {
  task_cache* cache = task_cache::get_instance();
  // Closing the connection that SetUp made puts the cache in the state of one that was never
  // configured.
  cache->close();
  tools.set_watch_list({"51"});
  world.log().clear();
  // Several runs, because a reconnect could also be tried at a later one.
  for (int i = 0; i < 3; ++i) run();
  EXPECT_FALSE(cache->last_command_lost()) << "no command was sent";
  EXPECT_FALSE(cache->isConnected());
  EXPECT_TRUE(world.log().error_lines().empty()) << "no connection was tried";
  EXPECT_TRUE(tools.isCtrPlayer(51)) << "nothing was read";
}

}  // namespace
}  // namespace server_tool_test
