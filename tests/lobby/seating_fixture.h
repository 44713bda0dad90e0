// A started lobby with real tables (logic_table) over the module world, for the seating,
// table, robot and scene suites. The tables read tests/fixtures/seating/ (rooms 1 robots,
// 3 six tables, 5 entry conditions, 7 no scene ids, 8 legendary, 9 closed). The in-process
// host answers as a host does: a removal takes the player out of the lobby, and a robot
// request makes a robot host player, enters it and seats it by echoing the code.
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "host/host_support.h"
#include "module_world.h"

namespace seating_test {

// The host's engine calls, made on the test's lobby.
class lobby_driver final : public i_game_engine {
 public:
  explicit lobby_driver(logic_lobby& lobby) : lobby_(lobby) {}
  bool init(host_config*) override { return true; }
  void heartbeat(double elapsed) override { lobby_.heartbeat(elapsed); }
  void exit() override {}
  bool player_enter(boost::shared_ptr<i_game_player> player) override { return lobby_.player_enter(player); }
  void player_notify(boost::shared_ptr<i_game_player>) override {}
  void player_leave(int64_t player_id, int32_t) override { lobby_.player_leave(player_id); }
  void player_event(int32_t id, int32_t kind, int32_t a, int32_t b) override { lobby_.player_event(id, kind, a, b); }
  int player_follow(boost::shared_ptr<i_game_player> player, int32_t followed) override {
    return lobby_.join_player_table(player, followed);
  }
  bool is_ready() override { return true; }
  void player_enter_by_code(int32_t player_id, int32_t code) override { lobby_.join_room_by_code(player_id, code); }

 private:
  logic_lobby& lobby_;
};

// What a test gives a new player: host attributes and the robot flag.
struct player_setup {
  int64_t gold = 100000;
  int32_t vip = 0;
  int64_t diamonds = 10;
  int32_t turret_level = 3;  // open rate 50
  bool robot = false;
};

class SeatingTest : public ::testing::Test {
 public:
  static constexpr int64_t kFirstRobotId = 900000;

 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A host player entered into the lobby; fails the test when it does not enter.
  boost::shared_ptr<host::host_player> add(int64_t id, const player_setup& setup = {});
  boost::shared_ptr<fish_space::logic_player> player(int64_t id) const { return lobby->find_player(id); }
  logic_table& table(int room_id, uint16_t table_id) const;
  // Ticks the lobby `count` times by `step` seconds.
  void tick(double step, int count = 1);
  // The seated players' ids of a table, seat by seat (0 for a free seat).
  std::vector<int32_t> seats(const logic_table& t) const;
  // The packet ids of one recorded host batch.
  static std::vector<int32_t> packet_ids(const std::vector<host::sent_packet>& batch);

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  host::host_ehandler& host = world.host();
  std::unique_ptr<logic_lobby> lobby;
  std::unique_ptr<lobby_driver> driver;
};

// A seating fixture over the default set: the tables of data/Config, read from there (the
// rooms name their spawn files "../Config/..."), and the server-wide systems initialised
// once, before the rooms bind.
class DefaultSetSeatingTest : public SeatingTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
};

// A table folder of the suite's own under the temporary directory (named for the suite and
// the process) holding the seating tables that every table set needs (robots, turret
// levels and sets, inside ids, items) and the hit tables' routes; the suite writes its own
// rooms and settings beside them.
std::filesystem::path make_base_tables(const std::filesystem::path& folder);

}  // namespace seating_test
