// The hit suite's seated player over the kill tables of tests/fixtures/kill/ (rooms 1
// plain, 2 of RoomType 2, 12 of RoomType 6; turret levels 1 to 5, level 3 opening rate
// 500 with the next upgrade's items 501 and 502; the drop tables of M_DropCFG.xml), and
// one kill's payout through the fish's drop. Test thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/fish/hit_reward.h"
#include "hit_fixture.h"

namespace kill_test {

// Fish kinds of the fixture.
enum fish_kind : int32_t {
  kPlain = 201,          // score 10
  kGolden = 202,         // "ShowType" 2, score 30
  kJackpot = 27,         // a senior-jackpot kind, "HitRate" 0
  kDrillTarget = 203,    // score 100
  kBomb = 204,           // "Type" 11, score 20
  kLottery = 205,        // "Type" 4
  kGem = 206,            // "DropGem" 5
  kShell = 308,          // "Type" 13 trigger fish
  kDice = 309,
  kEgg = 26,
  kDropsPlain = 220,     // table 1: item 500, chance 10000
  kDropsStone = 221,     // table 2: stone band 100-1000, item 511; "ExtraDrop" 60
  kDropsBanded = 222,    // table 3: plain band 100-1000, item 512
  kDropsMaterial = 223,  // table 4: material, item 513
  kDropsSingle = 224,    // table 5: single-item, 511 and 512 both winning
  kDropsBossItems = 225, // boss, table 6: items 18 (gold value 100) and 73 (50)
  kDropsDrill = 226,     // score 800, table 7: item 525
  kDropsBonusPiece = 227,// table 8: two of item 16
  kShortDropCount = 228, // table 9 with one "DropCount" value, then table 1
  kDropsScaled = 229,    // table 151: item 513, chance 1000
  kDropsUnscaled = 230,  // table 10: the same row under another id
  kDropsCapped = 231,    // table 11: item 510, "DropLimit" 3
  kNoOdds = 232,
  kNoDrops = 233,        // "DropItems" led by 0
};
constexpr int kFreedomRoom = 12;
constexpr int32_t kTopTurretLevel = 5;
constexpr int32_t kMissingTurretLevel = 7;

class KillTest : public hit_test::HitTest {
 public:
  static void SetUpTestSuite();

  // Seats the player at table 1 of a room that refuses entries while no match runs
  // (RoomType 6), past the room's entry rule; a player seated elsewhere leaves first.
  void seat_at_table(int room_id);
  // One kill's payout (get_drop, not a warhead) of a new fish of the kind, with a fresh
  // reward record whose deciding state is `buff_state`.
  fish_space::HitRewardEventData kill(int32_t kind, const boost::shared_ptr<fish_space::logic_bullet>& bullet,
                                      uint8_t buff_state = 0);
  fish_space::HitRewardEventData kill(const fish_space::fish_ptr& fish,
                                      const boost::shared_ptr<fish_space::logic_bullet>& bullet,
                                      uint8_t buff_state = 0);
  void set_turret_level(int32_t level) { host_player->set_attribute(host::attr_turret_level, level); }
};

}  // namespace kill_test
