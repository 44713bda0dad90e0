// A logic_player in the module's test world (module_world.h): the in-process host, the
// game and log databases on the MongoDB stand-in, event 8 recorded, and the table rows
// the currency, experience and turret-level rules read, filled in place.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/player/logic_player.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"

namespace player_world {

// Items of the filled M_ItemCFG, by what they are.
enum test_item : int32_t {
  item_gold = 1,
  item_diamond = 2,
  item_ticket = 3,
  item_chip = 20,
  item_vip_exp = 4001,
  item_player_exp = 4002,
  item_activity = 4003,
  item_goldingot = 4062,
  item_tombola = 4063,
  item_red_packet = 4106,
  item_jd_chip = 4107,
  item_dragonball = 4108,
  item_glorycrystal = 4109,
  item_bag = 5001,      // a game item the bag keeps
  item_not_game = 5002,  // a category add_item does not route, not a game item
  item_unknown = 99999,
};
// Rooms of the filled Fish_RoomCFG: their RoomType is their id; rates 1, 10, 20, 30.
constexpr int kRoomPlain = 1;
constexpr int kRoomChip = 2;
constexpr int kRoomNoExp = 6;

struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
};

// One event 8 as fired: {kind, delta}.
struct currency_event {
  int kind;
  int delta;
  bool operator==(const currency_event& o) const { return kind == o.kind && delta == o.delta; }
};

class PlayerWorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A host player (gold 1000) and its entered logic_player, bound both ways; the host's
  // change records cleared.
  entered enter(int64_t id);
  // The money records of the player, oldest first.
  std::vector<bson_doc> money_records(int32_t player_id);
  // The 15207 messages the host player was sent, parsed.
  static std::vector<fish_protocols::packetl2c_bc_change_attr> sent_attrs(const host::host_player& host);
  static std::vector<currency_event>& currency_events();

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
};

}  // namespace player_world
