// FishPlayerArenaMatchProxy: the mode proxy of a player in the arena match and the
// player's saved arena record (one document per player, keyed by "player_id", in the
// collection its maker names). ArenaMatchSys makes it with createProxy (kind 3), reads it
// through the game database's worker, keeps it and hands it to the player in the arena; arena shots and wins move
// the player's real gold, the record counts the match's own bullets and points and closes
// each match into day and week points. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game_brinemor/systems/match_record.h"
#include "game_brinemor/systems/match_units.h"

namespace fish_space {

class FishPlayerArenaMatchProxy : public match_record {
 public:
  enum : std::size_t {
    player_id, score, bulletCount, fireCount, weekPoints, dayPoints, totalRate, joinCount, viplv, headid,
    frameid, questGroup, isrobot, genTime, week, leftSecond, DayScoreCheck, BuffCheck, QuestCheck, KillCheck,
    nickName,
  };
  // Buffs this record sets itself; buffs 1 to 5 are summed into the settlement bonus.
  static constexpr int32_t kBuffVip = 2;
  static constexpr int32_t kBuffRate = 4;

  explicit FishPlayerArenaMatchProxy(const std::string& collection);

  // logic_player::change_gold: arena shots and wins move real gold.
  bool changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) override;
  int64_t getGold(logic_player* player) override;
  // ArenaMatchSys::onBulletUsed, ArenaMatchSys::useBullet and ArenaMatchSys::onFireRefused.
  void onBulletUsed(logic_player* player) override;
  int32_t checkFire(logic_player* player, bool violent) override;
  void onFireRefused(logic_player* player, bool violent) override;

  // Reads the record of the player; false (record unchanged) when none is stored or the
  // read fails.
  [[nodiscard]] bool load(int32_t id);
  // The new day: match and day counters 0, buffs and quests emptied (fields marked),
  // "joinCount" 0, "genTime" today's midnight, "week" this week. Nothing is saved.
  void resetDaily();
  // The settlement bonus at the end of a match: the VIP buff from M_VIPProfitCFG's
  // "ArenaUp" (0, logged, without a row), the rate buff from the average cannon rate,
  // then base := "score", bonus := "score" x the sum of buffs 1 to 5 %, added to "score".
  // With no shot fired base is "score" and bonus 0.
  void calcSettleRate(int32_t& base, int32_t& bonus);
  // Closes the match into "dayPoints" (today's best) and "weekPoints" (the three best
  // days), clears the match counters and lists, and stores.
  void settleWeekPoints();

  BuffMap& buffs() const { return list<BuffMap>(BuffCheck); }
  QuestMap& quests() const { return list<QuestMap>(QuestCheck); }
  KillMap& kills() const { return list<KillMap>(KillCheck); }
  dayScoreMap& dayScores() const { return list<dayScoreMap>(DayScoreCheck); }
  int32_t getSettleBonus() const { return settleBonus; }

 protected:
  bson_doc key_query() const override;
};

}  // namespace fish_space
