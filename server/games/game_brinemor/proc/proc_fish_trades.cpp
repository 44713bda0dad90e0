/*
 * Raises a player's turret level against payment and passes torpedo exchange and compose requests
 * to the player's item use manager. For a level-up, the handler settles whether a next level
 * exists, pay_level_step takes the cost and decides a step by chance, and the level is raised
 * after that reports success. The reply is filled last, so its level and luck show the state after
 * the step. The torpedo handlers hold no trade rules: they forward the request's values and send
 * back the code with those values.
 */
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/proc/proc_fish_trades.h"

#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "msg_type_def.pb.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {
namespace {

using msg_type_def::e_msg_result_def;

constexpr int32_t kLuckItem = 15;
// Luck points at which a step by chance succeeds without a roll.
constexpr int64_t kSureLuck = 100;
constexpr int32_t kReasonLevelUp = 95;
constexpr int32_t kReasonLuckReset = 79;
constexpr int kConsumeLevelUp = 3;
constexpr int kMoneyDiamond = 2;
// The host's notice of a failed roll.
constexpr int32_t kLevelUpNotice[] = {10, 1, 0, 0};

// The luck points a failed roll adds; a missing row adds none.
kept_base_info g_luck_per_failure{"UpLevelFaill", 0};

// The cost step of a level whose row exists: pays the row's items (or their shortfall in
// diamonds) and decides a step by chance. e_rmt_success when the level may rise.
e_msg_result_def pay_level_step(logic_player& player, const Fish_TurretLevelCFGData& row,
                                const boost::shared_ptr<i_game_player>& host, bool& used_diamonds) {
  // The order matters: the cost is taken before luck or the roll is looked at, and no later return
  // gives it back.
  logic_item_bag* bag = player.get_item_bag();
  if (!bag) return msg_type_def::e_rmt_fail;
  // Both lists are indexed at 0 below, so an empty one must be refused here; entries after the
  // first are not read.
  if (row.mNeedItems.empty() || row.mNeedCount.empty()) {
    get_logger()->errorFmt("turret level %d: NeedItems or NeedCount is empty", row.mID);
    return msg_type_def::e_rmt_fail;
  }
  const int32_t item = row.mNeedItems[0];
  const int64_t need = row.mNeedCount[0];
  const int64_t have = bag->get_item_count(item);
  if (have < need) {
    const M_ItemCFGData* priced = M_ItemCFG::instance()->getData(item);
    // A DiamondValue below 1 would make the cost zero or negative, and a negative cost would turn
    // the charge into a grant.
    if (!priced || priced->mDiamondValue < 1) return msg_type_def::e_rmt_fail;
    // With 10 needed, 4 held and a DiamondValue of 5, the cost is (10 - 4) × 5 = 30 diamonds, and
    // the 4 held items go as well.
    const int64_t cost = (need - have) * priced->mDiamondValue;
    if (player.get_diamond() < cost) return msg_type_def::e_rmt_diamond_not_enough;
    // The charge is a negative add. It comes before the held stack is removed, so a refused charge
    // leaves the items in the bag.
    if (!player.add_item(kDiamondItem, -cost, kReasonLevelUp, std::string())) return msg_type_def::e_rmt_fail;
    if (have > 0) (void)player.get_item_use().remove_item(item, kReasonLevelUp);
    if (db_log* log = log_db()) log->write_fish_consume(kConsumeLevelUp, kMoneyDiamond, cost);
    used_diamonds = true;
  } else if (row.mUpType == 0 && need > 0) {
    // Reached with enough items held. For any other UpType the items are required but not consumed
    // here, and the step goes on to luck or the roll.
    if (!bag->consume_item(item, static_cast<int32_t>(need), kReasonLevelUp)) return msg_type_def::e_rmt_fail;
  }
  if (row.mUpType == 0) return msg_type_def::e_rmt_success;

  // Full luck replaces the roll and is spent by it: a count of 105 is cleared whole, with nothing
  // carried over.
  if (bag->get_item_count(kLuckItem) >= kSureLuck) {
    (void)bag->clear_item(kLuckItem, kReasonLuckReset);
    return msg_type_def::e_rmt_success;
  }
  // The comparison is strict: against an UpRate of 2500 a roll of 2499 succeeds and 2500 fails.
  if (enable_random<mt19937>::get_instance()->rand_10000() < row.mUpRate) return msg_type_def::e_rmt_success;
  // Luck is added after the threshold test, so it first counts at the next attempt: 95 points plus
  // a gain of 10 fail now, and the 105 make the next paid step certain.
  const int32_t gain = g_luck_per_failure.get();
  if (gain > 0) (void)bag->add_item(kLuckItem, gain, kReasonLevelUp, std::string());
  host->turret_levelup_notice(kLevelUpNotice[0], kLevelUpNotice[1], kLevelUpNotice[2], kLevelUpNotice[3]);
  return msg_type_def::e_rmt_lucky_not_enough;
}

}  // namespace

bool on_turret_levelup(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_turret_levelup>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_turret_levelup_result>();
  const int32_t level = player.get_turret_level();
  bool used_diamonds = false;
  e_msg_result_def result = msg_type_def::e_rmt_success;
  // The next level's row is looked up before any payment, so a player at the top level is charged
  // nothing.
  if (!Fish_TurretLevelCFG::instance()->getData(level + 1)) {
    result = msg_type_def::e_rmt_level_max;
  } else if (const Fish_TurretLevelCFGData* row = Fish_TurretLevelCFG::instance()->getData(level)) {
    result = pay_level_step(player, *row, host, used_diamonds);
  } else {
    // result is still e_rmt_success here, so the raise below takes place.
    get_logger()->errorFmt("turret level %d of player %lld has no Fish_TurretLevelCFG row: raised without a cost",
                           level, static_cast<long long>(player.get_player_id()));
  }
  // A refused or failed step reports the unchanged level; a success overwrites it below.
  reply->set_cur_lv(level);
  if (result == msg_type_def::e_rmt_success) {
    player.add_turret_level(1);
    // The level read back after the raise, plus 1, whether the host applied the raise at
    // once or will later: the client reads it so.
    reply->set_cur_lv(player.get_turret_level() + 1);
  }
  reply->set_result(result);
  reply->set_usediamond(used_diamonds);
  // Read after the step, so it shows luck just cleared or just gained.
  reply->set_cur_lucky(static_cast<int32_t>(player.get_item_count(kLuckItem)));
  (void)host->send_msg(reply);
  return true;
}

// The request's values are echoed whatever the code, so a refusal still tells the client which
// trade it concerns.
bool on_torpedo_exchange(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_torpedo_exchange>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_torpedo_exchange_result>();
  const int code = player.get_item_use().torpedo_exchange(msg->torpedo_id(), msg->torpedo_count(), msg->type());
  // The cast checks nothing: torpedo_exchange must return a value of e_msg_result_def.
  reply->set_result(static_cast<e_msg_result_def>(code));
  reply->set_type(msg->type());
  reply->set_torpedo_id(msg->torpedo_id());
  reply->set_torpedo_count(msg->torpedo_count());
  (void)host->send_msg(reply);
  return true;
}

// Follows the same path as on_torpedo_exchange, with the compose id and count in place of the
// torpedo's.
bool on_torpedo_compose(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_torpedo_compose>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_torpedo_compose_result>();
  const int code = player.get_item_use().torpedo_compose(msg->compose_id(), msg->compose_count());
  reply->set_result(static_cast<e_msg_result_def>(code));
  reply->set_compose_id(msg->compose_id());
  reply->set_compose_count(msg->compose_count());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace fish_space
