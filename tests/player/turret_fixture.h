// The turret manager's suites: the player fixture with the turret, wing and skill rows
// the manager reads, the two gold rows of a duplicate, a room of RoomType 2 and the drill
// life, and a seated player at a recording table.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/turret/turret_mgr.h"
#include "player_fixture.h"

namespace player_test {

class TurretTest : public PlayerTest {
 protected:
  // Turret rows: 1 base; 2 and 3 plain (timed grants); 5 the skill turret of the sums and
  // additions; 6 a turret whose only rate comes from its first battery level; 7 a
  // turret whose candidate skill row is missing.
  static constexpr int32_t kPlainTurret = 2;
  static constexpr int32_t kOtherTurret = 3;
  static constexpr int32_t kSkillTurret = 5;
  static constexpr int32_t kBatteryTurret = 6;
  static constexpr int32_t kMissingSkillTurret = 7;
  // Wing rows: 1 plain, 2 with additions (ResetValue 3), 3 whose candidate row is missing.
  static constexpr int32_t kPlainWing = 1;
  static constexpr int32_t kAdditionWing = 2;
  static constexpr int32_t kMissingSkillWing = 3;
  // The addition items: the first roll's, the further rolls'.
  static constexpr int32_t kLevelItem = 50;
  static constexpr int32_t kRollItem = 51;
  static constexpr int kTurretLimitGold = 1000;
  static constexpr int kTurretPermanentGold = 3000;
  // Turret level 1's open rate while these suites run.
  static constexpr int kOpenRate = 100;
  // A room of RoomType 2.
  static constexpr int kChipRoom = 7;
  static constexpr int kDrillLife = 5;

  void SetUp() override;
  void TearDown() override;

  // A new player that entered.
  entered enter_player(int64_t id);
  static boost::shared_ptr<fish_space::TurretMgr> turrets(const entered& e) { return e.player->get_turret_mgr(); }
  static int64_t gold(const entered& e) { return e.host->get_attribute(host::attr_gold); }
  static void set_turret_level(const entered& e, int32_t turret_id, int level);
};

}  // namespace player_test
