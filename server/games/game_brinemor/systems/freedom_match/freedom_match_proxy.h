// FishPlayerFreedomMatchProxy: the mode proxy of a player in a freedom-match room (12 or
// 13) and the player's saved record of that room (one document per player and room, keyed
// by "player_id" and "roomId"). FreedomMatchSys makes it with createProxy (kind 4), keeps
// it per player and room and hands it to the player on entry. The mode's gold is the
// match's bullet count: shots and wins never move the player's real gold through it.
// Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game_brinemor/systems/match_record.h"
#include "game_brinemor/systems/match_units.h"

namespace fish_space {

class item_owner;

class FishPlayerFreedomMatchProxy : public match_record {
 public:
  enum : std::size_t {
    player_id, roomId, score, bulletCount, rankScore, joinCount, viplv, headid, frameid, state, isrobot, genTime,
    leftSecond, BuffCheck, nickName,
  };
  // The join bonus in percent: 2 per match joined today after the first, at most 20.
  static constexpr int32_t kBuffJoin = 5;
  static constexpr int32_t kJoinBonusCap = 20;

  explicit FishPlayerFreedomMatchProxy(const std::string& collection);

  // Changes nothing; true for a gain, false for a payment (nothing is paid in bullets).
  bool changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) override;
  // "bulletCount".
  int64_t getGold(logic_player* player) override;
  // FreedomMatchSys::onBulletUsed, FreedomMatchSys::useBullet and FreedomMatchSys::onFireRefused.
  void onBulletUsed(logic_player* player) override;
  int32_t checkFire(logic_player* player, bool violent) override;
  void onFireRefused(logic_player* player, bool violent) override;

  // Reads the record of the player and room; false (record unchanged) when none is stored
  // or the read fails.
  [[nodiscard]] bool load(int32_t id, int32_t room);
  // The new day: state, score, best score and bullets 0, buffs emptied (marked),
  // "joinCount" 0, "genTime" today's midnight. Nothing is saved.
  void resetDaily();
  // A paid entry: one more join today, score 0, the join bonus as buff 5, "genTime"
  // today's midnight, then a store.
  void beginMatch(item_owner* player);
  // base := "score", bonus := "score" x buff 5 %, added to "score".
  void calcSettleRate(int32_t& base, int32_t& bonus);
  // Keeps the better of "rankScore" and "score", clears score, bullets, time and buffs,
  // and stores.
  void settlePoints();

  BuffMap& buffs() const { return list<BuffMap>(BuffCheck); }
  int32_t getSettleBonus() const { return settleBonus; }

 protected:
  bson_doc key_query() const override;
};

}  // namespace fish_space
