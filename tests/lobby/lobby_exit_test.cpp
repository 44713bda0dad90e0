// The lobby's shutdown: players let go of their host players, the rooms' tables go before
// the rooms write their statistics, and the log database's writer stops after them.
// Its own process: the log writer stops once per process.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "game_brinemor/lobby/logic_lobby.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/db_names.h"

namespace {

using module_test::ModuleWorld;
using module_test::number_of;

// A table whose scene still reports a fish while the table is released.
struct reporting_table : module_test::SeatTable {
  reporting_table(uint16_t id, table_room& room) : SeatTable(id), room(room) {}
  void release() override {
    SeatTable::release();
    fish_stat_report late;
    late.stat_id = 900 + id;
    late.hits = 1;
    late.income = 7;
    room.add_fish_stat(late);
  }
  table_room& room;
};

TEST(LobbyExit, TablesGoBeforeTheRoomsWriteTheirStatistics) {
  ModuleWorld& world = ModuleWorld::get();
  world.clear_log(tbl_AllFishLog);
  world.clear_log(tbl_brinemorEveryDay);
  logic_lobby lobby;
  lobby.set_table_factory([](uint16_t id, table_room& room) {
    return boost::shared_ptr<room_table>(boost::make_shared<reporting_table>(id, room));
  });
  lobby.init(10, world.engine());
  auto host = boost::make_shared<host::host_player>(41, "leaving");
  ASSERT_TRUE(lobby.player_enter(host));
  ASSERT_TRUE(host->get_phandler());
  const auto room = lobby.get_room(1);
  module_test::SeatPlayer seated;
  ASSERT_EQ(room->enter_table(seated, 1, 0), 1);
  room->add_total_income(10);

  lobby.exit();
  EXPECT_EQ(lobby.player_count(), 0u);
  EXPECT_FALSE(host->get_phandler()) << "the module's player is gone";
  EXPECT_TRUE(lobby.get_rooms().empty());
  EXPECT_EQ(room->get_room_cfg(), nullptr);

  const auto fish = world.log_docs(tbl_AllFishLog, bson_doc().add("roomid", 1));
  ASSERT_EQ(fish.size(), 2u) << "both tables' late reports are written";
  EXPECT_EQ(number_of(fish[0], "totalincome"), 7.0);
  const auto day = world.log_docs(tbl_brinemorEveryDay, bson_doc().add("ROOMID", 1));
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(number_of(day[0], "DailyIncome"), 10.0);
  const auto stored = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", 1));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(number_of(stored[0], "EnterCount"), 1.0);
}

}  // namespace
