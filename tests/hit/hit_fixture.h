// A started lobby over the module world with the hit tables of tests/fixtures/hit/ (rooms
// 1 plain, 2 of RoomType 2, 8 legendary with special boss 40; fish kinds 101 to 120 with
// their odds rows), a player seated in each test's room, and the helpers that make fish
// in the player's scene and bullets in the player's turret, and try one attempt through
// the registry's algorithm. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "host/host_support.h"
#include "module_world.h"

namespace hit_test {

// Fish kinds of the fixture.
enum fish_kind : int32_t {
  kAlways = 101,        // "HitRate" 1000000, hit by warhead mode 1
  kNever = 102,         // 0
  kOneInTen = 103,      // 100000
  kEmptyRate = 104,     // "HitRate" empty
  kTicket = 105,        // "Type" 4, 300000
  kShowType2 = 106,     // "ShowType" 2, 0
  kUnbombable = 107,    // "CanBomb" 0, 1000000
  kItemTarget = 108,    // "Type" 8, 0
  kBoss = 109,          // "Type" 3 boss, 0
  kBomb = 110,          // "Type" 11, score 20, 1000000
  kBombNever = 111,     // "Type" 11, score 20, 0
  kTypeTen = 112,       // "Type" 10, 1000000
  kBigPool = 113,       // "BigPool" 1, 500000
  kPlayPool = 114,      // "PlayPool" 1, 500000
  kBigPoolBoss = 115,   // boss, "BigPool" 1, 500000
  kNoOdds = 116,        // no odds row
  kSmall = 117,         // score 5, 0
  kNoviceBigPool = 118, // "NoviceBuff" 1, "BigPool" 1, 0
  kRecharge = 119,      // "RechargeBuff" 1, "KillAndSendScore" 3, 0
  kDrawn = 120,         // score 0, 0
  kLegendaryBoss = 40,
  kMythicalBoss = 710,
};
// Items: a bag item (category 7), diamonds, the warhead (category 17, attack mode 1).
constexpr int32_t kBagItem = 500;
constexpr int32_t kDiamondItem = 2;
constexpr int32_t kWarheadItem = 600;
constexpr int kPlainRoom = 1;
constexpr int kChipRoom = 2;
constexpr int kLegendaryRoom = 8;

// The seated room's row reads as another RoomID and RoomType for the scope (the rules of
// that id or type then apply).
class ScopedRoomKind {
 public:
  ScopedRoomKind(const logic_room& room, int32_t room_id, int32_t room_type)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(*row_) {
    row_->mRoomID = room_id;
    row_->mRoomType = room_type;
  }
  ~ScopedRoomKind() { *row_ = saved_; }
  ScopedRoomKind(const ScopedRoomKind&) = delete;
  ScopedRoomKind& operator=(const ScopedRoomKind&) = delete;

 private:
  Fish_RoomCFGData* row_;
  Fish_RoomCFGData saved_;
};

struct seat_setup {
  int32_t vip = 0;
  int32_t player_level = 1;
  int64_t create_time = 0;  // 0: registered long ago
};

class HitTest : public ::testing::Test {
 public:
  static constexpr int64_t kPlayerId = 7100;

  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Seats the test's player in the room (done by SetUp in kPlainRoom).
  void seat(int room_id, const seat_setup& setup = {});
  logic_room& room() const;
  logic_scene& scene() const;
  fish_space::fish_ptr make_fish(int32_t kind);
  // A live bullet of the player; ids count up from 1.
  boost::shared_ptr<fish_space::logic_bullet> make_bullet(int32_t type, int32_t rate, int32_t ref_item = 0);
  // One attempt through HitAlgMgr's algorithm 0; state keeps `initial_state` unless the
  // decision writes it.
  bool attempt(const boost::shared_ptr<fish_space::logic_bullet>& bullet, const fish_space::fish_ptr& fish,
               int32_t* state = nullptr);
  // Kills out of n attempts with the generator seeded with seed.
  int kills(const boost::shared_ptr<fish_space::logic_bullet>& bullet, const fish_space::fish_ptr& fish, int n,
            unsigned seed);
  // Gives the player count of a bag item, straight into the bag.
  void give_item(int32_t item_id, int32_t count);
  // The trailing number of the last trace line that names a final rate.
  int64_t last_traced_rate() const;

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  host::host_ehandler& host = world.host();
  std::unique_ptr<logic_lobby> lobby;
  boost::shared_ptr<host::host_player> host_player;
  boost::shared_ptr<fish_space::logic_player> player;
  int room_id = 0;
  int32_t next_bullet = 1;
};

}  // namespace hit_test
