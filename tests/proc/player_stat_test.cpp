// The play statistics of a player through the in-process host, the seating handlers and the
// log database: shots and the turret level written after 30 s of table time (the
// new-player record only on the first day), step times under "a-b", and the step time a
// new player keeps in "brinemorUpLevelTime" across stays. Robots write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "module_world.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "stats_fixture.h"

namespace stats_test {
namespace {

using module_test::local_time;
using module_test::number_of;
using module_test::ScopedClock;
using proc_test::request;

constexpr const char* kNewFire = "pumpNewPlayerFireCountFishLevel";
constexpr const char* kNewStep = "pumpNewPlayerUpLevel";
constexpr const char* kAllStep = "pumpAllPlayerUpLevel";
constexpr const char* kAllFire = "pumpAllPlayerFireCountFishLevel";
constexpr const char* kGuideSteps = "pumpNewGuildLosePoint";
constexpr int kEventStepLevel = 14;
constexpr int kEventStepHost = 15;

bool has(const bson_doc& doc, const char* key) { return !std::isnan(number_of(doc, key)); }

void fire_step(host::host_player& p, int a, int b, int event = kEventStepLevel) {
  CMemoryBuffer buffer(8);
  buffer.writeInt(a);
  buffer.writeInt(b);
  // The level rewards pass the host player as its interface.
  i_game_player* host = &p;
  (void)fireEvent(event, &buffer, host, host, nullptr);
}

double stored_play_time(module_test::ModuleWorld& world, int64_t id) {
  const std::vector<bson_doc> docs =
      world.game_docs(tbl_brinemorUpLevelTime, bson_doc().add("playerId", static_cast<int32_t>(id)));
  EXPECT_LE(docs.size(), 1u) << "one stored step time per player";
  return docs.empty() ? std::nan("") : number_of(docs.front(), "curPlayTime");
}

using PlayerStats = StatsTest;

TEST_F(PlayerStats, ShotsAreWrittenAfterThirtySecondsOfTableTimeThenCountedFromZero) {
  ScopedClock clock(local_time(2026, 12, 3, 10));
  struct Case {
    const char* name;
    entrant who;
    bool all_record, new_record;
  } cases[] = {
      {"new player", {true, false}, true, true},
      {"player not new", {false, false}, true, false},
      {"robot", {false, true}, false, false},
  };
  int64_t id = 61000;
  for (const Case& c : cases) {
    auto p = join(++id, c.who);
    enter_table(p);
    auto logic = player(id);
    int32_t bullet = 0;
    for (int i = 0; i < 12; ++i) (void)request(p, shot(++bullet));
    logic->heartbeat(29.0);
    EXPECT_TRUE(stat_doc(kAllFire, id).empty()) << c.name << ": 29 s is too early";
    logic->heartbeat(2.0);
    const bson_doc all = stat_doc(kAllFire, id);
    const bson_doc fresh = stat_doc(kNewFire, id);
    ASSERT_EQ(!all.empty(), c.all_record) << c.name;
    ASSERT_EQ(!fresh.empty(), c.new_record) << c.name;
    if (!c.all_record) continue;
    EXPECT_EQ(number_of(all, "fireCount"), 12) << c.name;
    EXPECT_EQ(number_of(all, "channel"), kChannel) << c.name;
    EXPECT_EQ(number_of(all, "fishLevel"), kTurretLevel) << c.name;
    if (c.new_record) {
      EXPECT_EQ(number_of(fresh, "fireCount"), 12) << c.name;
      EXPECT_EQ(number_of(fresh, "fishLevel"), kTurretLevel) << c.name;
      EXPECT_FALSE(has(fresh, "channel")) << c.name;
    }
    // Nothing new to write: no write however long the player sits.
    logic->heartbeat(31.0);
    EXPECT_EQ(number_of(stat_doc(kAllFire, id), "fireCount"), 12) << c.name;
    // Three more shots add three: the count started again at 0.
    for (int i = 0; i < 3; ++i) (void)request(p, shot(++bullet));
    logic->heartbeat(31.0);
    EXPECT_EQ(number_of(stat_doc(kAllFire, id), "fireCount"), 15) << c.name;
    // Time away from a table does not count.
    leave_table(p);
    (void)request(p, shot(++bullet));
    logic->heartbeat(31.0);
    EXPECT_EQ(number_of(stat_doc(kAllFire, id), "fireCount"), 15) << c.name;
  }
}

TEST_F(PlayerStats, AStepWritesItsSecondsUnderItsKeyAndTheLevelForTheNextWrite) {
  const time_t start = local_time(2026, 12, 3, 10);
  ScopedClock clock(start);
  struct Case {
    const char* name;
    entrant who;
    bool all_record, new_record;
  } cases[] = {
      {"new player", {true, false}, true, true},
      {"player not new", {false, false}, true, false},
      {"robot", {false, true}, false, false},
  };
  int64_t id = 62000;
  for (const Case& c : cases) {
    clock.set(start);
    auto p = join(++id, c.who);
    enter_table(p);
    clock.set(start + 100);
    fire_step(*p, 8, 1);
    const bson_doc all = stat_doc(kAllStep, id);
    const bson_doc fresh = stat_doc(kNewStep, id);
    ASSERT_EQ(!all.empty(), c.all_record) << c.name;
    ASSERT_EQ(!fresh.empty(), c.new_record) << c.name;
    if (!c.all_record) {
      EXPECT_TRUE(std::isnan(stored_play_time(world, id))) << c.name;
      continue;
    }
    EXPECT_EQ(number_of(all, "8-1"), 100) << c.name;
    if (c.new_record) { EXPECT_EQ(number_of(fresh, "8-1"), 100) << c.name; }
    // The step time restarts from 0, in the game database too.
    EXPECT_EQ(stored_play_time(world, id), 0) << c.name;
    clock.set(start + 130);
    fire_step(*p, 9, 1);
    EXPECT_EQ(number_of(stat_doc(kAllStep, id), "9-1"), 30) << c.name;
    // The next write reports the step's second value as the level.
    player(id)->heartbeat(31.0);
    EXPECT_EQ(number_of(stat_doc(kAllFire, id), "fishLevel"), 1) << c.name;
  }
}

TEST_F(PlayerStats, BothStepEventsInTheirHostFormReachTheSeatedPlayersStepTime) {
  const time_t start = local_time(2026, 12, 3, 10);
  ScopedClock clock(start);
  struct Case {
    const char* name;
    int event;
    int a, b;
    const char* key;
  } cases[] = {
      {"a player level (14)", kEventStepLevel, 3, 1, "3-1"},
      {"a step the host reports (15)", kEventStepHost, 4, 2, "4-2"},
  };
  int64_t id = 65000;
  for (const Case& c : cases) {
    clock.set(start);
    auto p = join(++id, {false, false});
    enter_table(p);
    clock.set(start + 40);
    fire_step(*p, c.a, c.b, c.event);
    EXPECT_EQ(number_of(stat_doc(kAllStep, id), c.key), 40) << c.name;
  }
  // A host player bound to no module player changes nothing.
  host::host_player stranger(65999, "stranger");
  fire_step(stranger, 5, 1, kEventStepHost);
  EXPECT_TRUE(stat_doc(kAllStep, 65999).empty());
}

TEST_F(PlayerStats, ANewPlayerPastMidnightWritesOnlyTheRecordsOfAllPlayers) {
  ScopedClock clock(local_time(2026, 12, 3, 23, 59, 0));
  const int64_t id = 63001;
  auto p = join(id, {true, false});
  enter_table(p);
  for (int i = 1; i <= 5; ++i) (void)request(p, shot(i));
  clock.set(local_time(2026, 12, 4, 0, 0, 30));
  fire_step(*p, 8, 1);
  player(id)->heartbeat(31.0);
  EXPECT_EQ(number_of(stat_doc(kAllStep, id), "8-1"), 90);
  EXPECT_EQ(number_of(stat_doc(kAllFire, id), "fireCount"), 5);
  EXPECT_TRUE(world.log_docs(kNewStep).empty());
  EXPECT_TRUE(world.log_docs(kNewFire).empty());
  // No longer new: the leave keeps no step time.
  leave_table(p);
  EXPECT_EQ(stored_play_time(world, id), 0) << "only the step's restart";
}

TEST_F(PlayerStats, ANewPlayersStepTimeContinuesFromTheStoredTimeOfItsLastStay) {
  const time_t start = local_time(2026, 12, 3, 10);
  ScopedClock clock(start);
  struct Case {
    const char* name;
    entrant who;
    double stored_after_leave;  // NaN: nothing stored
    int step_seconds;
  } cases[] = {
      {"new player: 50 s stored, 30 s more", {true, false}, 50, 80},
      {"player not new: nothing stored", {false, false}, std::nan(""), 30},
  };
  int64_t id = 64000;
  for (const Case& c : cases) {
    clock.set(start);
    auto p = join(++id, c.who);
    enter_table(p);
    clock.set(start + 50);
    leave_table(p);
    const double stored = stored_play_time(world, id);
    EXPECT_EQ(std::isnan(stored), std::isnan(c.stored_after_leave)) << c.name;
    if (!std::isnan(c.stored_after_leave)) { EXPECT_EQ(stored, c.stored_after_leave) << c.name; }
    clock.set(start + 200);
    enter_table(p);
    clock.set(start + 230);
    fire_step(*p, 8, 1);
    EXPECT_EQ(number_of(stat_doc(kAllStep, id), "8-1"), c.step_seconds) << c.name;
  }
  // A second stay of the new player adds to the same document, which the step cleared.
  clock.set(start + 240);
  const boost::shared_ptr<host::host_player> p = host.find_player(64001);
  ASSERT_TRUE(p);
  leave_table(p);
  EXPECT_EQ(stored_play_time(world, 64001), 10);
}

// The first shot of the registration day reaches the statistics pump's guide document
// once: the second shot finds the player's bit set. Players past their first day, from
// level 2 on, and robots count nothing.
TEST_F(PlayerStats, TheFirstShotOfTheRegistrationDayIsCountedOnceInTheGuideDocument) {
  const time_t today = local_time(2026, 12, 3, 10);
  ScopedClock clock(today);
  struct Case {
    const char* name;
    int32_t player_level;
    bool registered_yesterday;
    bool robot;
    int counted;  // "fireFirstBullet" after two shots; 0: not counted
  } cases[] = {
      {"level 1 on the registration day", 1, false, false, 1},
      {"level 0 on the registration day", 0, false, false, 1},
      {"level 2", 2, false, false, 0},
      {"registered yesterday", 1, true, false, 0},
      {"robot", 1, false, true, 0},
  };
  constexpr long long kFirstShotBit = 0x2;
  int64_t id = 66000;
  for (const Case& c : cases) {
    world.clear_log(kGuideSteps);
    clock.set(c.registered_yesterday ? today - 86400 : today);
    auto p = join(++id, {true, c.robot});
    clock.set(today);
    p->set_attribute(host::attr_player_level, c.player_level);
    enter_table(p);
    const long long bits_before = player(id)->NewPlayerCheckMap().get();
    for (int32_t bullet = 1; bullet <= 2; ++bullet) (void)request(p, shot(bullet));
    for (int32_t bullet = 1; bullet <= 2; ++bullet)
      ASSERT_TRUE(player(id)->get_turret_mgr()->findBullet(bullet)) << c.name << ": shot " << bullet << " fired";
    const std::vector<bson_doc> docs =
        world.log_docs(kGuideSteps, bson_doc().add("genTime", fish_space::log_day_stamp()));
    // The entry's own step ("clickStartGame") may have written the day's document already.
    ASSERT_LE(docs.size(), 1u) << c.name;
    if (c.counted) {
      ASSERT_EQ(docs.size(), 1u) << c.name;
      EXPECT_EQ(number_of(docs.front(), "fireFirstBullet"), c.counted) << c.name;
    } else if (!docs.empty()) {
      EXPECT_FALSE(has(docs.front(), "fireFirstBullet")) << c.name;
    }
    const long long bits = player(id)->NewPlayerCheckMap().get();
    EXPECT_EQ(bits & kFirstShotBit, c.counted ? kFirstShotBit : bits_before & kFirstShotBit) << c.name;
    lobby->player_leave(id);
  }
}

}  // namespace
}  // namespace stats_test
