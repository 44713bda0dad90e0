// game_host's start-up settlement of yesterday's lists of three grade rooms (senior,
// medium, giant shark), last week's dragon palace and the last qualifying season stopped
// at its worst moments: killed before it, at its first
// settled document, half a second and two seconds after the start, and stopped while
// MongoDB is paused. After the next start every reward mail is kept exactly once and every
// settled place is stored once. Two servers on one database: only the default one settles.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game_db.h"
#include "host/attribute_store.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_settle_test {
namespace {

using namespace std::chrono_literals;
using host_test::eventually;
using host_test::ShippedHost;
using host_test::yesterday_ms;

constexpr const char* kConf = "isDefaultServer=1\n";
// Yesterday's lists: senior places 1 and 2, the medium room's two lists of two, giant
// shark places 1 and 2; last week's dragon palace places 1 and 2; the last qualifying
// season's places 1 and 2.
constexpr std::size_t kMails = 12;
const std::map<std::string, std::size_t> kSettled = {{"brinemorAdvancedDailyRoomRank", 2},
                                                     {"brinemorMiddleRoomRank", 4},
                                                     {"brinemorArmedSharkRoomRank", 2},
                                                     {"brinemorDragonRoomRank", 2},
                                                     {"qualifyingRank", 2}};
constexpr std::size_t kSettledPlaces = 12;

// The qualifying season before this month's: year × 100 + month.
int last_season() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const int year = parts.tm_year + 1900;
  const int month = parts.tm_mon + 1;
  return month == 1 ? (year - 1) * 100 + 12 : year * 100 + month - 1;
}

// Last week's index as the module counts weeks: from Monday 1970-01-05 at local midnight
// (standard time).
int last_week() {
  constexpr int64_t kFirstMondayUtc = 345600;
  constexpr int64_t kWeek = 7 * 24 * 3600;
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  const int64_t offset = parts.tm_isdst > 0 ? -timezone : parts.tm_gmtoff;
  return static_cast<int>((static_cast<int64_t>(now) - (kFirstMondayUtc - offset)) / kWeek) - 1;
}

void seed(host_test::game_db& db) {
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  for (const auto& [id, score] : {std::pair{1201, 90}, std::pair{1202, 60}}) {
    ASSERT_TRUE(db.insert("brinemorAdvancedDailyPlayer",
                          "{\"genTime\": " + day + ", \"modifyTime\": " + day + ", \"playerId\": " + std::to_string(id) +
                              ", \"fishScore\": " + std::to_string(score) + ", \"monkeyScore\": 0, \"rankScore\": " +
                              std::to_string(score) +
                              ", \"headid\": 11, \"frameid\": 12, \"viplv\": 2, \"isRobot\": false, \"nickName\": \"p" +
                              std::to_string(id) + "\"}"));
  }
  for (const auto& [id, points, single] : {std::tuple{2001, 50, 8}, std::tuple{2002, 30, 3}}) {
    ASSERT_TRUE(db.insert("brinemorMiddlePlayer",
                          "{\"genTime\": " + day + ", \"pointModifyTime\": " + day + ", \"singleModifyTime\": " + day +
                              ", \"playerId\": " + std::to_string(id) + ", \"points\": " + std::to_string(points) +
                              ", \"singleMax\": " + std::to_string(single) +
                              ", \"viplv\": 1, \"isRobot\": false, \"headid\": 1, \"frameid\": 1, \"nickName\": \"m" +
                              std::to_string(id) + "\"}"));
  }
  for (const auto& [id, points] : {std::pair{3001, 1200}, std::pair{3002, 900}}) {
    ASSERT_TRUE(db.insert("brinemorDragonPalacePlayer",
                          "{\"genTime\": " + day + ", \"modifyTime\": " + day + ", \"playerId\": " + std::to_string(id) +
                              ", \"dimensity\": 30, \"todayDimensity\": 30, \"weekDimensityHistory\": " +
                              std::to_string(points) + ", \"weekCount\": " + std::to_string(last_week()) +
                              ", \"headid\": 11, \"frameid\": 12, \"vipLevel\": 2, \"isRobot\": false, "
                              "\"nickName\": \"d" + std::to_string(id) + "\"}"));
  }
  for (const auto& [id, points] : {std::pair{1001, 5000}, std::pair{1002, 4000}}) {
    ASSERT_TRUE(db.insert("brinemorArmedSharkPlayer",
                          "{\"genTime\": " + day + ", \"playerId\": " + std::to_string(id) +
                              ", \"dailyTopCards\": 7, \"dailyTopBomb\": 5, \"dailyBasePoints\": " +
                              std::to_string(points - 15) + ", \"dailyExPoints\": 10, \"dailyTotalPoints\": " +
                              std::to_string(points) + ", \"pointModifyTime\": " + day +
                              ", \"isRobot\": false, \"vip\": 2, \"headid\": 11, \"frameid\": 12, \"nickName\": \"p" +
                              std::to_string(id) + "\"}"));
  }
}

void seed_qualifying(host_test::game_db& db) {
  for (const auto& [id, score] : {std::pair{4001, 900}, std::pair{4002, 600}}) {
    ASSERT_TRUE(db.insert("qualifying_activity",
                          "{\"playerId\": " + std::to_string(id) + ", \"vip\": 1, \"headid\": 1, \"frameid\": 1, "
                          "\"score\": {\"$numberLong\": \"" + std::to_string(score) + "\"}, \"season\": " +
                              std::to_string(last_season()) + ", \"nickName\": \"q" + std::to_string(id) + "\"}"));
  }
}

std::size_t settled_documents(host_test::game_db& db) {
  std::size_t n = 0;
  for (const auto& [collection, count] : kSettled) n += db.find(collection.c_str()).size();
  return n;
}

// How a stop falls on the start-up settlement.
struct stop_case {
  const char* what;
  // Run right after the host serves, `started` being when start was called; stops it.
  std::function<void(ShippedHost& host, testsupport::MongoStandin& mongo, host_test::game_db& db,
                     std::chrono::steady_clock::time_point started)>
      stop;
};

void kill_now(ShippedHost& host) {
  ::kill(host.proc().pid(), SIGKILL);
  (void)host.proc().wait(10s);
}

void kill_at(ShippedHost& host, std::chrono::steady_clock::time_point at) {
  std::this_thread::sleep_until(at);
  kill_now(host);
}

TEST(GameHostSettle, EveryRewardMailIsKeptOnceWhateverStopsTheStartUpSettlement) {
  const stop_case cases[] = {
      {"killed as it serves", [](ShippedHost& host, auto&, auto&, auto) { kill_now(host); }},
      {"killed at the first settled document",
       [](ShippedHost& host, auto&, host_test::game_db& db, auto) {
         EXPECT_TRUE(eventually([&] { return settled_documents(db) > 0; }, 20s, 2ms));
         kill_now(host);
       }},
      {"killed 0.5 s after the start", [](ShippedHost& host, auto&, auto&, auto started) { kill_at(host, started + 500ms); }},
      {"killed 2 s after the start", [](ShippedHost& host, auto&, auto&, auto started) { kill_at(host, started + 2s); }},
      {"stopped while MongoDB is paused after the first settled document",
       [](ShippedHost& host, testsupport::MongoStandin& mongo, host_test::game_db& db, auto) {
         EXPECT_TRUE(eventually([&] { return settled_documents(db) > 0; }, 20s, 2ms));
         mongo.pause();
         (void)host.proc().stop(30s);
         mongo.resume();
       }},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::MongoStandin mongo;
    ShippedHost host(dir, mongo);
    host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
    ASSERT_NO_FATAL_FAILURE(seed(db));
    ASSERT_NO_FATAL_FAILURE(seed_qualifying(db));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.start(kConf));
    c.stop(host, mongo, db, started);

    // The next start finishes what the last one left; nothing comes twice.
    ASSERT_TRUE(host.start(kConf)) << host.console();
    EXPECT_TRUE(eventually([&] {
      return db.find(host::kMailCollection).size() >= kMails && settled_documents(db) >= kSettledPlaces;
    }))
        << db.find(host::kMailCollection).size() << " mails, " << settled_documents(db) << " settled places";
    std::this_thread::sleep_for(1500ms);  // past the host's next write
    EXPECT_EQ(host.proc().stop(30s), 0);
    const std::vector<std::string> mails = db.find(host::kMailCollection);
    EXPECT_EQ(mails.size(), kMails);
    std::map<std::string, int> per_mail;  // player and key
    for (const std::string& mail : mails) {
      const std::size_t player = mail.find("\"player_id\"");
      const std::size_t key = mail.find("\"key\"");
      ASSERT_NE(player, std::string::npos);
      ASSERT_NE(key, std::string::npos);
      const std::size_t title = mail.find("\"title\"");
      ++per_mail[mail.substr(player, mail.find(',', player) - player) + mail.substr(key, mail.find(',', key) - key) +
                 mail.substr(title, mail.find(',', title) - title)];
    }
    EXPECT_EQ(per_mail.size(), kMails);
    for (const auto& [collection, count] : kSettled) EXPECT_EQ(db.find(collection.c_str()).size(), count) << collection;
    EXPECT_TRUE(db.find("qualifying_activity").empty()) << "the settled season's documents are removed";
  }
}

// Two servers on one game database: yesterday's senior list holds a player of each, and
// only the default server settles it and mails its places, once, however often the other
// starts; each server plays on meanwhile.
TEST(GameHostSettle, OfTwoServersOnOneDatabaseOnlyTheDefaultOneSettlesAndMailsOnce) {
  testsupport::TempDir first_dir;
  testsupport::TempDir second_dir;
  testsupport::MongoStandin mongo;
  ShippedHost first(first_dir, mongo);
  ShippedHost second(second_dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  // 1301 played on the default server, 1302 on the other.
  for (const auto& [id, score] : {std::pair{1301, 90}, std::pair{1302, 60}}) {
    ASSERT_TRUE(db.insert("brinemorAdvancedDailyPlayer",
                          "{\"genTime\": " + day + ", \"modifyTime\": " + day + ", \"playerId\": " +
                              std::to_string(id) + ", \"fishScore\": " + std::to_string(score) +
                              ", \"monkeyScore\": 0, \"rankScore\": " + std::to_string(score) +
                              ", \"headid\": 11, \"frameid\": 12, \"viplv\": 2, \"isRobot\": false, \"nickName\": \"p" +
                              std::to_string(id) + "\"}"));
  }
  const std::string other = "isDefaultServer=0\nserverId=2\n";
  ASSERT_TRUE(second.start(other));
  testsupport::GameClient on_second(second.port());
  ASSERT_EQ(on_second.login(1302, "p1302"), 1);
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(db.find(host::kMailCollection).empty()) << "the other server settles nothing";
  EXPECT_TRUE(db.find("brinemorAdvancedDailyRoomRank").empty());

  ASSERT_TRUE(first.start("isDefaultServer=1\nserverId=1\n"));
  testsupport::GameClient on_first(first.port());
  ASSERT_EQ(on_first.login(1301, "p1301"), 1);
  EXPECT_TRUE(eventually([&] { return db.find(host::kMailCollection).size() == 2; }));
  EXPECT_TRUE(eventually([&] { return db.find("brinemorAdvancedDailyRoomRank").size() == 2; }));
  for (int id : {1301, 1302})
    EXPECT_EQ(db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}").size(), 1u) << id;

  // The other server starts again, the default one too: nothing more.
  EXPECT_EQ(second.proc().stop(30s), 0);
  ASSERT_TRUE(second.start(other));
  EXPECT_EQ(first.proc().stop(30s), 0);
  ASSERT_TRUE(first.start("isDefaultServer=1\nserverId=1\n"));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(first.proc().stop(30s), 0);
  EXPECT_EQ(second.proc().stop(30s), 0);
  EXPECT_EQ(db.find(host::kMailCollection).size(), 2u);
  EXPECT_EQ(db.find("brinemorAdvancedDailyRoomRank").size(), 2u);
}

}  // namespace
}  // namespace game_host_settle_test
