// game_host on the shipped tables: a start on the default server settles yesterday's
// mythical-beasts ranking once and keeps its mails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "game_db.h"
#include "host/attribute_store.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_mythical_test {

using host_test::ShippedHost;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};

// The shipped text of a key.
std::string shipped_text(const std::string& key) {
  std::ifstream in(testsupport::source_dir() + "/data/host_texts.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return std::string();
}

// Midnight of the day before today, local time, in milliseconds.
int64_t yesterday_ms() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  parts.tm_mday -= 1;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts)) * 1000;
}

// Polls `probe` every 50 ms until it holds or `limit` passes.
template <class Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit = 15s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!probe()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(GameHostMythical, AStartOnTheDefaultServerSettlesYesterdaysRankingOnceAndKeepsItsMails) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  for (const auto& [id, points] : {std::pair{1301, 180}, std::pair{1302, 90}}) {
    ASSERT_TRUE(db.insert("brinemorMythicalPlayer",
                          "{\"genTime\": " + day + ", \"pointModifyTime\": " + day + ", \"playerId\": " +
                              std::to_string(id) + ", \"zhuQuePoints\": " + std::to_string(points) +
                              ", \"caiShenPoints\": 0, \"baiHuPoints\": 0, \"totalPoints\": " + std::to_string(points) +
                              ", \"receivedPointsAwardCount\": 0, \"viplv\": 2, \"isRobot\": false, \"headid\": 11, "
                              "\"frameid\": 12, \"nickName\": \"p" + std::to_string(id) + "\"}"));
  }
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  std::vector<std::string> kept;
  ASSERT_TRUE(eventually([&] { return (kept = db.find(host::kMailCollection)).size() == 2; })) << kept.size();
  const auto ranked = db.find("brinemorMythicalRoomRank");
  ASSERT_EQ(ranked.size(), 2u);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_NE(ranked[i].find("\"genTime\" : { \"$date\""), std::string::npos) << ranked[i];
    EXPECT_NE(ranked[i].find("\"rank\" : " + std::to_string(i + 1)), std::string::npos) << ranked[i];
  }
  EXPECT_TRUE(eventually([&] { return db.find("brinemorMythicalPlayer").empty(); }));
  const std::string title = shipped_text("TherionPacksTitle7");
  const std::string content = shipped_text("TherionPacksContent7");
  ASSERT_FALSE(title.empty());
  for (const auto& [id, points, place] : {std::tuple{1301, 180, 1}, std::tuple{1302, 90, 2}}) {
    const auto doc = db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}");
    ASSERT_EQ(doc.size(), 1u) << id;
    std::string filled = content;
    filled.replace(filled.find("%1%"), 3, std::to_string(points));
    filled.replace(filled.find("%2%"), 3, std::to_string(place));
    EXPECT_NE(doc[0].find("\"title\" : \"" + title + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"content\" : \"" + filled + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"kind\" : 136"), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"key\" : \"room_9_rank_" + std::to_string(place) + "\""), std::string::npos) << doc[0];
  }
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  // A second start finds the day settled: its one read is answered before the senior
  // room's weekly settlement, whose second read is asked after it, logs that it found no
  // record.
  const std::size_t checked = count_of(host.info_log(), "大圣场无周结算数据");
  ASSERT_TRUE(host.start("isDefaultServer=1\n"));
  EXPECT_TRUE(eventually([&] { return count_of(host.info_log(), "大圣场无周结算数据") > checked; }));
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  EXPECT_EQ(db.find("brinemorMythicalRoomRank").size(), 2u);
  EXPECT_EQ(db.find(host::kMailCollection).size(), 2u);
  EXPECT_EQ(count_of(host.info_log(), "神兽场开始结算"), 1u) << "the first start's settlement only";
}

}  // namespace game_host_mythical_test
