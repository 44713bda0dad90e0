// The lottery-ticket drop of a kill, a torpedo or a settlement, and the skill bonus the
// fish's drops read.
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_telephonebilldropcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr double kTombolaLowPercent = 75;
constexpr double kTombolaHighPercent = 125;

// The chance (0 to 100) of the first row the total recharge reaches, by the first
// [low, high, chance] triple of its "HistoricalCharges" holding the ticket total; 0 when
// none applies.
int32_t tombola_chance(int32_t total_recharge, int32_t total_tickets) {
  const Fish_TelephoneBillDropCFG* table = Fish_TelephoneBillDropCFG::instance();
  for (int32_t id = 1; id <= static_cast<int32_t>(table->getSize()); ++id) {
    const Fish_TelephoneBillDropCFGData* row = table->getData(id);
    if (!row || row->mRechargeLimit > total_recharge) continue;
    const std::vector<int>& triples = row->mHistoricalCharges;
    for (std::size_t i = 0; i + 2 < triples.size(); i += 3) {
      if (triples[i] <= total_tickets && total_tickets <= triples[i + 1]) {
        get_logger()->infoFmt("走配表 %d 概率 %d", id, triples[i + 2]);
        return triples[i + 2];
      }
    }
    return 0;
  }
  return 0;
}

}  // namespace

// The lottery tickets a kill, a torpedo or a settlement drops. With
// `by_table`, the first Fish_TelephoneBillDropCFG row whose "RechargeLimit" the total
// recharge reaches gives the chance by "TotalGetTicket"; a drop draws the amount within
// 75 % and 125 % of `amount`. The amount is answered only while "ContributionValue" or
// "NewPlayerContributionValue" covers it; else 0.
int32_t logic_player::roll_tombola_drop(int32_t amount, bool by_table) {
  if (by_table) {
    const int32_t chance = tombola_chance(get_total_recharge(), TotalGetTicket().get());
    const int roll = enable_random<mt19937>::get_instance()->rand_percent();
    if (chance < roll) {
      get_logger()->infoFmt("随机值:%d 判断不掉落", roll);
      return 0;
    }
    const auto low = static_cast<int32_t>(amount * 0.01 * kTombolaLowPercent);
    const auto high = static_cast<int32_t>(amount * 0.01 * kTombolaHighPercent);
    get_logger()->infoFmt("随机值:%d 判断掉落  彩券随机值范围:%d~%d", roll, low, high);
    amount = enable_random<mt19937>::get_instance()->rand(low, high);
  }
  const double covered = static_cast<double>(amount);
  if (NewPlayerContributionValue().get() >= covered || ContributionValue().get() >= covered) return amount;
  return 0;
}

int logic_player::get_skill_addition(int skill_id) const {
  const boost::shared_ptr<TurretMgr> turrets = get_turret_mgr();
  return turrets ? turrets->getSkillAddition(skill_id) : 0;
}

}  // namespace fish_space
