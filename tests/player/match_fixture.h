// Players with their bags and mode records against the module world (the MongoDB
// stand-in behind the game and log databases, the in-process host): the item and match
// table rows the suites read, a table stand-in to seat a player at, the server-wide
// systems, the module's log systems plugged in, and readers of the stored documents.
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/player_table.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/bson_doc.h"

namespace match_test {

// A table of one room: records the seats freed.
// A table of one room whose object id is the room id.
struct seat_table : module_test::PlayerTable {
  explicit seat_table(int room_id) : PlayerTable(room_id, room_id) {}
};

struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
};

class MatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A host player with the id (gold 5000, chips 1200) and its module player, entered.
  entered enter(int64_t id);
  // The stored document of the collection matching the query; empty when none.
  bson_doc stored(const std::string& collection, const bson_doc& query);
  // The player's stored items by item id: {count, end time in seconds}.
  std::map<int, std::pair<long long, long long>> stored_items(int32_t player_id);
  // The update commands the stand-in received since the last clear that name `part`.
  std::vector<std::string> updates_with(const std::string& part);
  // The item log records of the item.
  std::vector<bson_doc> item_logs(int item_id);
  void set_clock(time_t when);

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
};

}  // namespace match_test
