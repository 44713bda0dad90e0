// What every ranked room does the same way through grade_room, one row per room: a
// player's stored record of the period is read through when the player comes into the
// room, the VIP (where the room follows it) and looks events reach the cached record, and
// the leave stores it (the stored points kept, the new profile written) and takes it out
// of the cache.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/bson_doc.h"
#include "sshare/frame/tool_helper.h"

namespace grade_rooms_table_test {
namespace {

using namespace grade_rooms_test;

bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

template <class Sys>
boost::shared_ptr<Sys> sys_of() {
  return GlobalSysMgr::get_instance()->get_sys<Sys>();
}

// A room as the shared cases see it.
struct room_row {
  const char* name;
  int room;
  const std::string* collection;
  // The player's stored document of the current period (of the one before when
  // `finished`) with `points` in the room's ranking field.
  std::function<bson_doc(int32_t id, int32_t points, bool finished)> stored;
  const char* points_field;
  // The stored document's VIP field; null for a record without profile fields.
  const char* vip_field;
  // Whether the record follows a VIP change (else it keeps the level of the seat).
  bool follows_vip;
  // The cached record's points; -1 when none is cached.
  std::function<int64_t(int32_t id)> cached_points;
  // The collections of the settled places; none for a room that settles no period.
  std::vector<const std::string*> settled{};
  // A start of the room's system: a new one, its init and its load.
  std::function<void()> start{};
  // The lists a period settles (the medium room's points and lucky lists).
  size_t lists = 1;
};

template <class Sys>
std::function<void()> start_of() {
  return [] { EXPECT_TRUE(restarted<Sys>()->load()); };
}

// The profile fields every ranked record stores beside its own.
bson_doc& profile(bson_doc& doc, int32_t id, const char* vip_field) {
  doc.add("playerId", id).add(vip_field, 2).add("isRobot", false).add("headid", 11).add("frameid", 12);
  return doc.add("nickName", "p" + std::to_string(id));
}

std::vector<room_row> rooms() {
  const int64_t today = today_midnight();
  const int64_t yesterday = today - 86400;
  const int week = static_cast<int>(ToolHelper::get_instance()->getWeekIndex());
  return {
      {"giant shark", kSharkRoom, &tbl_brinemorArmedSharkPlayer,
       [today, yesterday](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? yesterday : today))
             .add("dailyBasePoints", points)
             .add("dailyTotalPoints", points);
         return profile(doc, id, "vip");
       },
       "dailyTotalPoints", "vip", true,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_armedshark_grade::ArmedSharkGradeSys>()->findPlayer(id);
         return r ? r->dailyTotalPoints->get() : -1;
       },
       {&tbl_brinemorArmedSharkRoomRank},
       start_of<fish_armedshark_grade::ArmedSharkGradeSys>()},
      {"senior, the day", kHighRoom, &tbl_brinemorAdvancedDailyPlayer,
       [today, yesterday](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? yesterday : today))
             .add("fishScore", points)
             .add("monkeyScore", 0)
             .add("rankScore", points);
         return profile(doc, id, "viplv");
       },
       "rankScore", "viplv", true,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_high_grade::HighGradeSys>()->findDailyPlayer(id);
         return r ? r->rankScore->get() : -1;
       },
       {&tbl_brinemorAdvancedDailyRoomRank, &tbl_brinemorAdvancedWeeklyRoomRank},
       start_of<fish_high_grade::HighGradeSys>()},
      {"mythical beasts", kMythicalRoom, &tbl_brinemorMythicalPlayer,
       [today, yesterday](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? yesterday : today))
             .add("zhuQuePoints", points)
             .add("totalPoints", points);
         return profile(doc, id, "viplv");
       },
       "totalPoints", "viplv", true,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_mythical_grade::MythicalGradeSys>()->findPlayer(id);
         return r ? r->totalPoints->get() : -1;
       },
       {&tbl_brinemorMythicalRoomRank},
       start_of<fish_mythical_grade::MythicalGradeSys>()},
      {"medium", kMediumRoom, &tbl_brinemorMiddlePlayer,
       [today, yesterday](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? yesterday : today)).add("points", points).add("singleMax", 1);
         return profile(doc, id, "viplv");
       },
       "points", "viplv", true,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_medium_grade::MediumGradeSys>()->findPlayer(id);
         return r ? r->points->get() : -1;
       },
       {&tbl_brinemorMiddleRoomRank},
       start_of<fish_medium_grade::MediumGradeSys>(),
       2},
      {"dragon palace", kDragonRoom, &tbl_brinemorDragonPalacePlayer,
       [today, week](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? today - 7 * 86400 : today))
             .add("weekDimensityHistory", points)
             .add("weekCount", finished ? week - 1 : week);
         return profile(doc, id, "vipLevel");
       },
       "weekDimensityHistory", "vipLevel", true,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_dragon_grade::DragonGradeSys>()->findPlayer(id);
         return r ? r->weekDimensityHistory->get() : -1;
       },
       {&tbl_brinemorDragonRoomRank},
       start_of<fish_dragon_grade::DragonGradeSys>()},
      {"legendary kun", kLegendaryRoom, &tbl_brinemorLegendaryFishPlayer,
       [today, yesterday](int32_t id, int32_t points, bool finished) {
         bson_doc doc;
         doc.add("genTime", date_of(finished ? yesterday : today))
             .add("hatchPoints", points)
             .add("topHatchPoints", points);
         return profile(doc, id, "viplv");
       },
       "topHatchPoints", "viplv", false,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_legendaryfish_grade::LegendaryFishGradeSys>()->findPlayer(id);
         return r ? r->topHatchPoints->get() : -1;
       },
       {&tbl_brinemorLegendaryFishRoomRank},
       start_of<fish_legendaryfish_grade::LegendaryFishGradeSys>()},
      {"ticket", kTicketRoom, &tbl_brinemorTicketPlayer,
       [today](int32_t id, int32_t points, bool) {
         return bson_doc()
             .add("playerId", id)
             .add("leftPlayTime", 40.0)
             .add("dailyTicket", points)
             .add("genTime", date_of(today))
             .add("nickName", "p" + std::to_string(id));
       },
       "dailyTicket", nullptr, false,
       [](int32_t id) -> int64_t {
         auto r = sys_of<fish_ticket_grade::TicketGradeSys>()->findPlayer(id);
         return r ? r->dailyTicket->get() : -1;
       }},
  };
}

// The stored records' and settled places' collections of a row, emptied.
void clear(module_test::ModuleWorld& world, const room_row& row) {
  world.clear_game(*row.collection);
  for (const std::string* c : row.settled) world.clear_game(*c);
}

size_t settled_places(module_test::ModuleWorld& world, const room_row& row) {
  size_t n = 0;
  for (const std::string* c : row.settled) n += world.game_docs(*c).size();
  return n;
}

class GradeRoomsTable : public SharkRoomTest {};

TEST_F(GradeRoomsTable, EachRoomReadsTheStoredRecordAtTheEntryTakesTheProfileEventsAndStoresItAtTheLeave) {
  int32_t id = 9600;
  for (const room_row& row : rooms()) {
    SCOPED_TRACE(row.name);
    ++id;
    world.clear_game(*row.collection);
    world.put_game_doc(*row.collection, row.stored(id, 300, false));
    add(id, {.vip = 4});
    ASSERT_EQ(lobby->join_room(id, row.room, 1), 1);
    EXPECT_EQ(row.cached_points(id), 300) << "the stored record, read through";

    if (row.vip_field) {
      play::fire(play::vip_changed{host.find_player(id).get(), 4, 7});
      play::fire(play::head_frame_changed{*player(id), 21, 22});
    }
    play::fire(play::player_left{id});
    EXPECT_EQ(row.cached_points(id), -1) << "out of the cache";
    const std::vector<bson_doc> saved = world.game_docs(*row.collection, bson_doc().add("playerId", id));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(module_test::number_of(saved[0], row.points_field), 300.0) << saved[0].to_json();
    if (row.vip_field) {
      EXPECT_EQ(module_test::number_of(saved[0], row.vip_field), row.follows_vip ? 7.0 : 4.0) << saved[0].to_json();
      EXPECT_EQ(module_test::number_of(saved[0], "headid"), 21.0);
      EXPECT_EQ(module_test::number_of(saved[0], "frameid"), 22.0);
    }
    world.clear_game(*row.collection);
  }
}

// The rooms that settle a period on the default server (the ticket room settles none): a
// start settles the finished period's records, mailing its places and storing them; a
// restart over the same data finds it settled, even with a record of it stored again.
TEST_F(GradeRoomsTable, EachRoomSettlesTheFinishedPeriodAtAStartAndARestartSettlesNothingMore) {
  set_default_server(true);
  int32_t id = 9700;
  for (const room_row& row : rooms()) {
    if (row.settled.empty()) continue;
    SCOPED_TRACE(row.name);
    clear(world, row);
    for (int i = 0; i < 2; ++i) world.put_game_doc(*row.collection, row.stored(++id, 300 - 10 * i, true));
    const size_t mails_before = host.mails().size();

    row.start();
    const size_t mailed = host.mails().size() - mails_before;
    const size_t places = settled_places(world, row);
    EXPECT_EQ(mailed, 2 * row.lists) << "the finished period's two players mailed, in each list";
    EXPECT_EQ(places, 2 * row.lists) << "and their places stored";

    world.put_game_doc(*row.collection, row.stored(id, 300, true));
    row.start();
    EXPECT_EQ(host.mails().size() - mails_before, mailed) << "no second mail";
    EXPECT_EQ(settled_places(world, row), places) << "no second settled place";
    clear(world, row);
  }
  set_default_server(false);
}

}  // namespace
}  // namespace grade_rooms_table_test
