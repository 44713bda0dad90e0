// game_host on the shipped tables with the ranked rooms' stored records read through at the
// lobby entry and at the first request: a dragon-palace record of an earlier day shows
// today's dimensity from the first panel, the medium room's first rank answer after a start
// holds the stored lists, and a ticket-room record of today without play time left keeps
// its player out of room 10 from the login.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "fish_dragon_palace.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"

namespace game_host_grade_rooms_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr int32_t kTicketRoom = 10;

// Local midnight `days_back` days before today, in milliseconds, as extended JSON.
std::string midnight_json(int days_back) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // mktime brings an out-of-range day back into the calendar: on the 1st with days_back 1, tm_mday
  // is 0 and becomes the last day of the month before.
  parts.tm_mday -= days_back;
  parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
  // localtime_r filled in the daylight-saving flag of this moment; -1 lets mktime find the one
  // valid on the target day, which could otherwise come out an hour off.
  parts.tm_isdst = -1;
  const int64_t ms = static_cast<int64_t>(std::mktime(&parts)) * 1000;
  return "{\"$date\": {\"$numberLong\": \"" + std::to_string(ms) + "\"}}";
}

// Whole weeks since the local Monday 1970-01-05, as the palace counts them.
int week_index() {
  std::tm monday{};
  monday.tm_year = 70;
  monday.tm_mon = 0;
  monday.tm_mday = 5;
  monday.tm_isdst = -1;
  const time_t first = std::mktime(&monday);
  return static_cast<int>((std::time(nullptr) - first) / (7 * 24 * 3600));
}

// The palace panel once it shows the client's record (read at the login on a later tick).
std::optional<fish_protocols::packetl2c_get_dragon_palace_info_result> palace_panel(GameClient& client) {
  std::optional<fish_protocols::packetl2c_get_dragon_palace_info_result> panel;
  // Up to 50 requests with 50 ms between them. If the record never shows, the last panel is
  // returned without the week field, so a caller must test that field and not just the optional.
  for (int ask = 0; ask < 50; ++ask) {
    if (!client.send_packet(fish_protocols::packetc2l_get_dragon_palace_info())) return std::nullopt;
    panel = client.wait_packet<fish_protocols::packetl2c_get_dragon_palace_info_result>();
    // Presence of the field is the sign that the record is in, not its value; no answer at all
    // ends the asking at once.
    if (!panel || panel->has_gaindimensitycurweek()) return panel;
    std::this_thread::sleep_for(50ms);
  }
  return panel;
}

// Room 10's leftSecond in the room list; nothing when it is not shown.
std::optional<int32_t> ticket_seconds(GameClient& client) {
  if (!client.send_packet(fish_protocols::packetc2l_get_room_info())) return std::nullopt;
  const auto list = client.wait_packet<fish_protocols::packetl2c_get_room_info_result>();
  if (!list) return std::nullopt;
  for (const auto& room : list->rooms()) {
    if (room.roomid() == kTicketRoom && room.has_leftsecond()) return room.leftsecond();
  }
  return std::nullopt;
}

// The result code of the host, or -1 when the request could not be sent or got no answer.
int enter_ticket_room(GameClient& client) {
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kTicketRoom);
  if (!client.send_packet(enter)) return -1;
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  return seated ? seated->result() : -1;
}

TEST(GameHostGradeRooms, ARecordOfYesterdayIsTodaysFromTheFirstPalacePanel) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  constexpr int32_t kVisitor = 651;
  // Stored before the start, so the login finds it. genTime makes the 700 yesterday's, while
  // weekCount is the current week's, so the 900 is expected to stay even when today is Monday and
  // yesterday fell in the week before.
  ASSERT_TRUE(db.insert("brinemorDragonPalacePlayer",
                        "{\"genTime\": " + midnight_json(1) + ", \"playerId\": " + std::to_string(kVisitor) +
                            ", \"dimensity\": 700, \"todayDimensity\": 700, \"weekDimensityHistory\": 900, "
                            "\"weekCount\": " + std::to_string(week_index()) + ", \"nickName\": \"palace\"}"));
  ASSERT_TRUE(host.start("start_gold=2000000\n"));
  GameClient visitor(host.port());
  ASSERT_EQ(visitor.login(kVisitor, "palace visitor"), 1);
  const auto first = palace_panel(visitor);
  ASSERT_TRUE(first && first->has_gaindimensitycurweek()) << "the record read at the login";
  EXPECT_EQ(first->dimensitycount(), 0) << "yesterday's dimensity is not today's";
  EXPECT_EQ(first->gaindimensitycurweek(), 900) << "the week's points stay";
  // Asked again to see that the zero holds beyond the first answer.
  const auto second = palace_panel(visitor);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->dimensitycount(), 0);
}

TEST(GameHostGradeRooms, TheFirstMediumRankAnswerAfterAStartHoldsTheStoredLists) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const std::string today = midnight_json(0);
  // Player, points and best single. Both lists have the same order: 662 has 30 between 50 and 20,
  // and 6 between 8 and 4, hence rank 2 in each.
  for (const auto& [id, points, single] : {std::tuple{661, 50, 8}, std::tuple{662, 30, 6}, std::tuple{663, 20, 4}}) {
    ASSERT_TRUE(db.insert("brinemorMiddlePlayer",
                          "{\"genTime\": " + today + ", \"pointModifyTime\": " + today + ", \"singleModifyTime\": " +
                              today + ", \"playerId\": " + std::to_string(id) + ", \"points\": " +
                              std::to_string(points) + ", \"singleMax\": " + std::to_string(single) +
                              ", \"viplv\": 1, \"isRobot\": false, \"headid\": 1, \"frameid\": 1, "
                              "\"nickName\": \"m" + std::to_string(id) + "\"}"));
  }
  ASSERT_TRUE(host.start("start_gold=2000000\n"));
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(662, "medium diver"), 1);
  // Asked once, with no retry as for the palace panel: the very first answer has to hold the
  // lists.
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_points_rank()));
  const auto answer = diver.wait_packet<fish_protocols::packetl2c_get_points_rank_result>();
  ASSERT_TRUE(answer);
  // Stops the test on a wrong size, since the next check reads entry 0.
  ASSERT_EQ(answer->pointranklist_size(), 3);
  EXPECT_EQ(answer->pointranklist(0).playerid(), 661);
  EXPECT_EQ(answer->mypointrank(), 2);
  EXPECT_EQ(answer->luckyranklist_size(), 3);
  EXPECT_EQ(answer->myluckyrank(), 2);
}

TEST(GameHostGradeRooms, ATicketRecordWithoutPlayTimeLeftKeepsItsPlayerOutAtEveryLogin) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  constexpr int32_t kSpent = 671;
  constexpr int32_t kFresh = 672;
  // With genTime of today the zero play time is today's own, so no new day may refill it.
  ASSERT_TRUE(db.insert("brinemorTicketPlayer", "{\"playerId\": " + std::to_string(kSpent) +
                                                    ", \"leftPlayTime\": 0.0, \"dailyTicket\": 4, \"genTime\": " +
                                                    midnight_json(0) + ", \"nickName\": \"spent\"}"));
  ASSERT_TRUE(host.start("start_gold=2000000\n"));
  // The second pass checks that the first login and its end did not give the player new time.
  for (int login = 0; login < 2; ++login) {
    SCOPED_TRACE(login);
    GameClient spent(host.port());
    ASSERT_EQ(spent.login(kSpent, "spent"), 1);
    std::optional<int32_t> shown;
    // An empty optional also differs from 0, so the loop goes on both while the room shows no time
    // and while it shows some other time.
    for (int ask = 0; ask < 50 && shown != 0; ++ask) {
      shown = ticket_seconds(spent);
      if (shown != 0) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(shown, 0) << "the stored time, not a new day's";
    EXPECT_NE(enter_ticket_room(spent), msg_type_def::e_rmt_success);
  }
  // The counterpart: a player with no stored record has time and is seated, so the refusal above
  // comes from the record and not from the room.
  GameClient fresh(host.port());
  ASSERT_EQ(fresh.login(kFresh, "fresh"), 1);
  EXPECT_GT(ticket_seconds(fresh).value_or(0), 0);
  EXPECT_EQ(enter_ticket_room(fresh), msg_type_def::e_rmt_success) << "a player with time gets in";
}

}  // namespace game_host_grade_rooms_test
