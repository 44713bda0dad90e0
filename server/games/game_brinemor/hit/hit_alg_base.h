// The kill decision's door: the context of one hit attempt, the deciding buff state it
// reports, and HitAlgBase, the interface of a hit algorithm with every operation in its
// fixed slot and a neutral default body. The fish's hit attempt fills a context on its
// stack and asks the registered algorithm (HitAlgMgr, id 0); the room's pool recompute
// asks the two pool-control operations. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

class logic_room;
class logic_scene;

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;

// Which rule decided an attempt: how a kill is settled and which pool its money is
// booked against.
enum hit_state : int32_t {
  kHitStatePlain = 0,            // plain rate, colour-fish, boss or gold-ingot buff
  kHitStateNovice = 1,           // new-player pool
  kHitStateSpNovice = 2,         // special new-player pool
  kHitStateRecharge = 3,         // recharge pool
  kHitStateSpRecharge = 4,       // special recharge pool
  kHitStateBigPool = 5,          // big-pool control
  kHitStatePlayPool = 6,         // play-pool control
  kHitStatePersonalPool = 7,     // personal-pool buff
  kHitStatePointKill = 8,        // point kill or point send
};

// One attempt, valid for the length of the call. Usable when player, bullet, scene and
// fish are all set; `state` (optional) receives the deciding state.
// The caller keeps the bullet alive for the length of the call (the turrets hold it).
struct HitFishContext {
  logic_player* player = nullptr;
  logic_bullet* bullet = nullptr;
  logic_scene* scene = nullptr;  // the room is its table's
  logic_fish* fish = nullptr;
  int32_t* state = nullptr;
  // The shooter's VIP level as the attempt read it once (calcHitRate); kVipUnread when the
  // caller has not, and a rule then asks the player.
  static constexpr int32_t kVipUnread = -1;
  int32_t vip_level = kVipUnread;

  bool usable() const { return player && bullet && scene && fish; }
};

// The room of the scene's table, which the decision reads; null when the table has none
// (scene/logic_scene.cpp).
logic_room* scene_room(const logic_scene& scene);

class HitAlgBase {
 public:
  // Slot 0.
  virtual ~HitAlgBase() = default;
  // Slot 1: once, when the registry registers the algorithm.
  virtual void init() {}
  // Slot 2: reserved.
  virtual int32_t reserved2(int32_t, int32_t, int32_t) { return 0; }
  // Slot 3: the boss buff; true when it applied (rate changed in place).
  virtual bool applyBossBuff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
  // Slots 4 and 5: reserved.
  virtual int32_t reserved4(int32_t, int32_t, int32_t) { return 0; }
  virtual int32_t reserved5(int32_t, int32_t, int32_t) { return 0; }
  // Slot 6: one attempt of one unit of bullet power; true when it killed the fish.
  virtual bool hitFish(HitFishContext* /*context*/) { return false; }
  // Slot 7: reserved notification.
  virtual void reserved7(int32_t, int32_t, int32_t) {}
  // Slot 8: the fish's base kill rate per million; -1 when there is none.
  virtual int32_t getBaseHitRate(const HitFishContext& /*context*/) { return -1; }
  // Slots 9 and 10: the room's pool-control coefficients (0 = leave the players as they
  // are); -1 and the outputs untouched when the algorithm has no pool control.
  virtual int32_t refreshBigPoolCtrl(logic_room* /*room*/, int32_t& /*coefficient*/, int32_t& /*bullets*/) {
    return -1;
  }
  virtual int32_t refreshPlayPoolCtrl(logic_room* /*room*/, int32_t& /*coefficient*/) { return -1; }
  // Slots 11 and 12: the colour-fish and personal-pool buffs; true when applied.
  virtual bool applyColorFishBuff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
  virtual bool applyPersonalPoolBuff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
};

}  // namespace fish_space
