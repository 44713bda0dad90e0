// NvBalance: the numeric-balance hooks of one scene, which owns one. The fire road tells it
// of each accepted shot, the hit road of the hit attempts of a bullet on a fish (and, for
// a small fish they did not kill, asks whether the player's abandoned-bullet pool kills
// it) and of each kill. It books the hits' money into the room's income counters by the
// pool the hit belongs to, feeds the special bosses of the legendary and mythical rooms,
// and records the new-player guide steps of the first shots and kills. It keeps no data:
// everything it changes belongs to the room, the fish or the player.
// Every hook does nothing for a null or unusable record and for a robot.
// Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

class logic_room;

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;
struct HitRewardEventData;

// The notification records, filled by the scene on its stack; the fish and the bullet are
// kept alive by the caller for the length of the call.
struct NvBalanceParam {
  virtual ~NvBalanceParam() = default;
  virtual bool isValid() const { return player != nullptr; }
  logic_player* player = nullptr;
};

struct NvBalanceFireParam final : NvBalanceParam {
  int32_t cost = 0;
};

struct NvBalanceHitFishParam : NvBalanceParam {
  bool isValid() const override { return player && fish && bullet; }
  logic_fish* fish = nullptr;
  logic_bullet* bullet = nullptr;
  int32_t reserved = 0;
  int32_t state = 0;  // the deciding state of the last attempt
  logic_room* room = nullptr;  // the hit's room when the caller holds it; else the seat's
};

struct NvBalanceFishDieParam final : NvBalanceHitFishParam {
  bool isValid() const override { return NvBalanceHitFishParam::isValid() && reward; }
  HitRewardEventData* reward = nullptr;
};

class NvBalance {
 public:
  static constexpr int32_t kMythicalBoss = 710;
  static constexpr int32_t kLegendaryBossRate = 2000;
  // Player levels below which the guide steps of the first shots and kills are recorded.
  static constexpr int kFirstShotsLevel = 2;
  static constexpr int kFirstKillsLevel = 10;

  void onFire(NvBalanceFireParam* param);
  // True when the fish dies out of the player's abandoned-bullet pool (score × bullet rate
  // taken from it; the chip pool in rooms of RoomType 2). A kind of score 0 is priced at the
  // room's drawn score for it (play::room_rules::drawn_score); a fish whose kill pays the
  // value gathered on it (the pot boss) at no less than that value. Never for a fish of the
  // play pool or the room's special boss, nor for one without a price or whose score is not
  // below the "AbandoneBulletsScore".
  [[nodiscard]] bool hitByAbandonedBullets(NvBalanceHitFishParam* param);
  // The hit's money, for a seated player: the room's total income grows by the bullet's
  // value once for every bullet but an execute bullet; then by the fish's odds row, the
  // new-player, charge, play-pool or big-pool income (a point kill or send books none;
  // a fish without an odds row books only the total).
  void onHitFish(NvBalanceHitFishParam* param);
  void onFishDie(NvBalanceFishDieParam* param);
};

}  // namespace fish_space
