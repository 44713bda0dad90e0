// hit_odds_rules: the odds controls the kill decision consults, as one plug-in: the buff
// candidates and buffs of its chain, the point kill and point send, and the room's pool
// control. HitFishAlg1 holds one (set_odds_rules); the default answers "not applied" to
// every question, so an attempt then decides by the plain rate and the two pool
// factors the room wrote into the player. Game thread only.
#pragma once

#include <cstdint>

class logic_room;

namespace fish_space {

struct HitFishContext;

class hit_odds_rules {
 public:
  virtual ~hit_odds_rules() = default;

  // The in-place buffs of the chain, a bit each, as begin_attempt answers them.
  enum buff_bit : uint32_t {
    kColourFishBuff = 1u << 0,
    kBossBuff = 1u << 1,
    kGoldIngotBuff = 1u << 2,
    kPersonalPoolBuff = 1u << 3,
    kEveryBuff = kColourFishBuff | kBossBuff | kGoldIngotBuff | kPersonalPoolBuff,
  };

  // One attempt's questions come between begin_attempt and end_attempt on its context;
  // the plug-in may keep what it reads of the shooter and the fish for that span (what
  // the questions themselves change is read where it lives). The context's vip_level is
  // read before. Answers the buffs that may apply to the attempt: a buff whose bit is
  // clear would answer "not applied" and is not asked. The default asks every buff.
  virtual uint32_t begin_attempt(const HitFishContext& /*context*/) { return kEveryBuff; }
  virtual void end_attempt() {}

  // Candidates, asked before the chain for every attempt on a fish whose odds row names
  // them (`kind` is its "NoviceBuff" or "RechargeBuff"): a rate, 0 = not applied.
  virtual int32_t novice_buff(HitFishContext& /*context*/, int32_t /*kind*/, int32_t /*rate*/) { return 0; }
  virtual int32_t recharge_buff(HitFishContext& /*context*/, int32_t /*kind*/, int32_t /*rate*/) { return 0; }
  virtual int32_t recharge_buff_boss(HitFishContext& /*context*/, int32_t /*kind*/, int32_t /*rate*/) { return 0; }
  // The player's point kill or point send for the kind's "KillAndSendScore"; true when it
  // decides the attempt (it may change rate).
  virtual bool point_kill(HitFishContext& /*context*/, int32_t /*kill_and_send_score*/, int32_t& /*rate*/) {
    return false;
  }
  // Buffs of the chain: true when applied, rate changed in place.
  virtual bool colour_fish_buff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
  virtual bool boss_buff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
  virtual bool gold_ingot_buff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }
  virtual bool personal_pool_buff(HitFishContext& /*context*/, int32_t& /*rate*/) { return false; }

  // The room's pool control: -1 (outputs untouched) when there is none.
  virtual int32_t refresh_big_pool(logic_room* /*room*/, int32_t& /*coefficient*/, int32_t& /*bullets*/) {
    return -1;
  }
  virtual int32_t refresh_play_pool(logic_room* /*room*/, int32_t& /*coefficient*/) { return -1; }
};

}  // namespace fish_space
