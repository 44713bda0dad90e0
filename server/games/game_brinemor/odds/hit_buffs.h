// The hit buffs of an ordinary bullet's kill rate (rates per million). Three rules give a
// candidate rate (0: none) that the kill probability computes before its chain: novice,
// recharge and recharge for BOSS fish; four change the rate in place and answer whether
// they apply, which ends the chain: colour fish, BOSS, gold ingot and personal pool.
// Each rule reads only what it is handed (the shooter's values, the fish's, the room's
// colour-fish control) and the named settings (odds_keys.h); a missing setting or row is
// logged and the rule does not apply. The draws come through buff_draws so that callers
// can script them. Called by the kill probability; game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/fish/logic_fish.h"
#include "sshare/db/field.h"

class logic_room;
namespace fish_space {
class logic_player;
}  // namespace fish_space

namespace odds {

// The buffs' random draws. The default draws from the calling thread's generator.
class buff_draws {
 public:
  virtual ~buff_draws() = default;
  // Uniform integer in [0, 100].
  virtual int percent();
  // Uniform integer in [0, 10000].
  virtual int ten_thousandths();
  // The calling thread's generator.
  static buff_draws& thread_draws();
};

// What the buffs read of the shooter. The two fields the rules change are the player's
// own saved fields (buff_player_of points them there).
struct buff_player {
  bool plays_in_chips = false;     // the room plays in chips: no pool buff applies
  int vip_level = 0;
  int32_t total_recharge = 0;
  int64_t novice_pool = 0;          // "NewPlayerDominantGoldPool"
  int64_t sp_novice_pool = 0;       // "SpNewPlayerDominantGoldPool"
  int64_t recharge_pool = 0;        // "PlayerRecDominantGoldPool"
  int64_t sp_recharge_pool = 0;     // "SpPlayerRecDominantGoldPool"
  int64_t personal_pool = 0;        // "PersonalPool"
  int32_t total_get_tombola = 0;    // "TotalGetTombola"
  int32_t kind_kills = 0;           // "fish_checks" of the fish's kind
  int32_t colour_kills = 0;         // "fish_checks" of kinds 350 to 353 together
  Tfield<int>* rec_buff_count = nullptr;     // "PlayerRecBuffCount": hits left in a recharge series
  Tfield<bool>* on_personal_ctr = nullptr;   // "OnPersonalCtr": the personal buff runs
};

// What the buffs read of the fish: its kind, its tests and its odds row's buff rates.
struct buff_fish {
  int32_t kind_id = 0;
  bool boss = false;         // "IsBOSS"
  bool counted = false;      // a counted kind (logic_fish::is_check_fish)
  bool colour_kind = false;  // kinds 350 to 353
  bool gold_ingot = false;   // "Type" 14
  const std::vector<int>* heaven = nullptr;         // "HitRateHeaven"
  const std::vector<int>* heaven_buff = nullptr;    // "HitRateHeavenBuff"
  const std::vector<int>* personal_buff = nullptr;  // "HitRatePersonalBuff"
};

// The room's colour-fish control: kill-count thresholds and their rates in percent.
struct colour_ctr {
  int32_t count1 = 0, rate1 = 0;  // "ColorFishCtrCount1", "ColorFishCtrRate1"
  int32_t count2 = 0, rate2 = 0;  // "ColorFishCtrCount2", "ColorFishCtrRate2"
};

// The shooter's values for an attempt on a fish of `fish_kind`; the changed fields point
// into the player, which must outlive the result.
buff_player buff_player_of(fish_space::logic_player& player, int32_t fish_kind);
buff_fish buff_fish_of(const fish_space::logic_fish& fish);
colour_ctr colour_ctr_of(const logic_room& room);

// Candidates. kind is the odds row's "NoviceBuff" or "RechargeBuff": 2 selects the
// special pool, any other value the normal one.
// Novice: 0 in a room of RoomType 2 or with the pool at 0 or less; else the first
// "HitRateHeaven" rate when a ten-thousandths draw is below "NewBuffChargeHeaven", rate
// otherwise.
int32_t novice_buff(const buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate, buff_draws& draws);
// Recharge (non-BOSS fish): 0 in a room of RoomType 2 or with the pool at 0 or less.
// Without a running series a percent draw of at most "NovicesRecharge" starts one of
// "NoviceRechargeBullet" hits, and the answer is rate; in a series one hit is spent and
// a ten-thousandths draw below "BuffChargeHeaven" gives the first "HitRateHeavenBuff".
int32_t recharge_buff(buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate, buff_draws& draws);
// Recharge for BOSS fish: only kind 2 and the special recharge pool; a series starts on
// a percent draw of at least "NovicesRecharge". Shares the series counter.
int32_t recharge_buff_boss(buff_player& player, const buff_fish& fish, int32_t kind, int32_t rate,
                           buff_draws& draws);

// In-place rules; true ends the chain.
// Colour fish: kinds 350 to 353 hit at bullet rate 500 or more. The second threshold's
// rate applies from "ColorFishCtrCount2" kills, else the first's from "ColorFishCtrCount1";
// true also when neither is reached.
bool colour_fish_buff(const buff_player& player, const buff_fish& fish, int32_t bullet_rate, const colour_ctr& ctr,
                      int32_t& rate);
// BOSS: counted fish; the first Odds2_HitCoefficient row by "BuffID" 1, 2, … whose
// "CaptureNumber" is below the kind's kill count scales the rate by its "BuffEffectMin"
// percent. A gap in the ids is logged and ends the walk.
bool boss_buff(const buff_player& player, const buff_fish& fish, int32_t& rate);
// Gold ingot: fish of "Type" 14. Below "GoldenTurtleFish" tombola the rate stays; else it
// is scaled by total recharge × 100 / "TotalGetTombola", kept within 0.1 and 1.0.
bool gold_ingot_buff(const buff_player& player, const buff_fish& fish, int32_t& rate);
// Personal pool: VIP 4 and above. A running buff, or a "PersonalPool" of at least
// "Personalthreshold" (which starts it), gives the first "HitRatePersonalBuff" rate.
bool personal_pool_buff(buff_player& player, const buff_fish& fish, int32_t& rate);

// The colour-fish buff's lowest bullet rate and the personal-pool buff's lowest VIP level.
constexpr int32_t kColourMinBulletRate = 500;
constexpr int kPersonalMinVip = 4;

// Each in-place rule's own first test, read from the fish or the player directly: false
// means the rule does not apply, whatever the other values, so a caller may skip gathering
// them. Inline: every attempt asks them.
inline bool colour_fish_may_apply(const fish_space::logic_fish& fish, int32_t bullet_rate) {
  return fish.is_kind_350_353() && bullet_rate >= kColourMinBulletRate;
}
inline bool boss_may_apply(const fish_space::logic_fish& fish) { return fish.is_check_fish(); }
inline bool gold_ingot_may_apply(const fish_space::logic_fish& fish) { return fish.is_type_14(); }
inline bool personal_pool_may_apply(int vip_level) { return vip_level >= kPersonalMinVip; }

}  // namespace odds
