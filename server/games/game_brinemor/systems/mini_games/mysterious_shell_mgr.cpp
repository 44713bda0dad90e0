/*
 * Runs one shell game per player, with the prize settled before the first shell is opened. The
 * combinations are parsed once in init; tryTrigger then draws one, fixes the total and the reveal
 * order, and starts the countdown, which doubles as the running flag. lottery reveals the
 * multipliers one by one and never changes the total. Its last opening, the heartbeat and
 * finishNow all end in settle, which pays and then resets the state for the next game.
 */
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <utility>

#include "fish_logic.pb.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_shellcfg.h"
#include "game_brinemor/tables/fish_shellitemcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"

namespace {
namespace fp = fish_protocols;
constexpr int kOpened = 1;
constexpr int kNotOpened = 2;
}  // namespace

void MysteriousShellMgr::init() {
  reset();
  loadCombos();
}

void MysteriousShellMgr::reset() {
  countdown_ = 0.0;
  total_gold_ = 0;
  opened_ = 0;
  rate_ = 0;
  point_ = false;
  multipliers_.clear();
  // 0 marks an unopened shell, both for lottery's test and in the result broadcast.
  opened_shells_.fill(0);
}

void MysteriousShellMgr::loadCombos() {
  combos_.clear();
  for (const auto& [id, row] : Fish_ShellCFG::instance()->getMapData()) {
    const std::vector<int>& list = row.mShellItem;
    // A list of 2, 101, 102, 1, 103 gives the combinations {101, 102} and {103}. A negative count
    // is taken as 0 and gives an empty combination, and a count running past the end is cut to the
    // items left. Each pass moves on by at least the count itself, so the loop ends on any list.
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t count = list[at] > 0 ? static_cast<std::size_t>(list[at]) : 0;
      const std::size_t first = at + 1;
      const std::size_t end = std::min(list.size(), first + count);
      combos_[id].emplace_back(list.begin() + static_cast<std::ptrdiff_t>(first),
                               list.begin() + static_cast<std::ptrdiff_t>(end));
      at = end;
    }
  }
}

void MysteriousShellMgr::tryTrigger(int32_t rate, bool point) {
  fish_space::item_owner* player = sys_owner(*this);
  // A second trigger during a game is dropped, so the running prize and its countdown stay as they
  // are.
  if (running() || !player) return;
  const int32_t row_id =
      draw_row_id(*Fish_ShellCFG::instance(), [](const Fish_ShellCFGData& row) { return row.mWeight; });
  const auto found = combos_.find(row_id);
  if (found == combos_.end() || found->second.empty()) return;
  const std::vector<std::vector<int32_t>>& combos = found->second;
  // With 3 combinations the draw of 1 to 3 becomes index 0 to 2; the debug line logs the number
  // counted from 1.
  const int picked = enable_random<mt19937>::get_instance()->rand(1, static_cast<int>(combos.size())) - 1;
  // A copy, so the shuffle leaves the loaded combination in its configured order.
  std::vector<int32_t> items = combos[static_cast<std::size_t>(picked)];
  enable_random<mt19937>::get_instance()->shuffle(items.begin(), items.end());
  get_logger()->debugFmt("贝壳触发倍率id:%d 贝壳组合id:%d", row_id, picked + 1);

  std::vector<int32_t> multipliers;
  int32_t total = 0;
  for (int32_t item : items) {
    const Fish_ShellItemCFGData* shell = Fish_ShellItemCFG::instance()->getData(item);
    if (!shell) {
      get_logger()->errorFmt("Fish_ShellCFG row %d names shell item %d, which Fish_ShellItemCFG lacks", row_id, item);
      continue;
    }
    multipliers.push_back(shell->mRate);
    // Multipliers 2, 3 and 5 at rate 100 make a total of 1000.
    total += shell->mRate * rate;
    get_logger()->debugFmt("添加贝壳倍率:%d", shell->mRate);
  }
  // Nothing in the manager has changed up to here, so this return leaves it idle.
  if (multipliers.empty()) return;
  // Added after the shuffle, so it stays last, and after the sum, so it takes nothing off the
  // total.
  multipliers.push_back(kClosingShell);

  // From here running() is true.
  countdown_ = kGameSeconds;
  wake_tick();
  point_ = point;
  rate_ = rate;
  total_gold_ = total;
  multipliers_ = std::move(multipliers);
  if (fish_space::i_player_table* table = player->get_table()) {
    auto msg = boost::make_shared<fp::packetl2c_bc_trigger_mysterous_shell>();
    msg->set_playerid(static_cast<int32_t>(player->get_player_id()));
    table->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  }
}

int MysteriousShellMgr::lottery(int32_t index, bool send_reply) {
  fish_space::item_owner* player = sys_owner(*this);
  if (!running() || opened_ >= kShellCount || !player) return kNotOpened;
  if (index < 0 || index >= kShellCount) return kNotOpened;
  int32_t& shell = opened_shells_[static_cast<std::size_t>(index)];
  if (shell != 0) return kNotOpened;
  // The player's index picks only the place; the multiplier comes from the number of shells opened
  // so far. This index stays inside the list because the closing shell yields 0 gold and so ends
  // the game.
  const int32_t m = multipliers_[opened_];
  // At rate 100 a multiplier of 5 shows 500 gold and the closing shell 0. The amount is for
  // display; payment waits for settle.
  const int32_t gold = m > 0 ? m * rate_ : 0;
  shell = m;
  // Sent ahead of a possible settle, so the pick goes out before the table's result.
  if (send_reply) {
    auto msg = boost::make_shared<fp::packetl2c_req_lottery_mysterous_shell_result>();
    msg->set_result(kOpened);
    fp::shellLotteryInfo* info = msg->mutable_lotteryinfo();
    info->set_index(index);
    info->set_turretrate(m);
    info->set_gold(gold);
    (void)player->send_msg(msg);
  }
  ++opened_;
  if (gold == 0 || opened_ == kShellCount) settle(true);
  return kOpened;
}

void MysteriousShellMgr::heartbeat(double elapsed) {
  if (!running()) return rest_tick();
  countdown_ -= elapsed;
  if (countdown_ > 0.0) return;
  settle(false);
}

void MysteriousShellMgr::finishNow() {
  const fish_space::item_owner* player = sys_owner(*this);
  // Passing the whole remaining time as elapsed brings the countdown to 0 and settles at once,
  // without the notice. With no game running, heartbeat just rests.
  if (player && player->get_table()) heartbeat(countdown_);
}

void MysteriousShellMgr::settle(bool notice) {
  fish_space::item_owner* player = sys_owner(*this);
  // With no owner there is nobody to pay, so the game is dropped.
  if (!player) {
    reset();
    return;
  }
  if (point_) {
    if (auto pool = player->get_systems()->get_sys<KillAndSendScoreMgr>()) pool->subScorePool(total_gold_);
  }
  (void)player->change_gold_now(total_gold_, kPayReason, true);
  // The gold is already paid by now; a player without a table misses only the outlay entry and the
  // broadcasts.
  if (fish_space::i_player_table* table = player->get_table()) {
    table->add_drill_outlay(kTriggerKind, total_gold_);
    if (notice)
      table->notice_hit_fish(player->get_player_id(), rate_, Fish_FishCFG::instance()->getData(kTriggerKind),
                             total_gold_);
    auto msg = boost::make_shared<fp::packetl2c_bc_mysterous_shell_lottery_result>();
    msg->set_playerid(static_cast<int32_t>(player->get_player_id()));
    msg->set_totalgold(total_gold_);
    // All twelve places are sent: an unopened one shows 0 and 0 gold, the closing shell -1 and 0
    // gold.
    for (int index = 0; index < kShellCount; ++index) {
      const int32_t m = opened_shells_[static_cast<std::size_t>(index)];
      fp::shellLotteryInfo* info = msg->add_lotteryinfo();
      info->set_index(index);
      info->set_turretrate(m);
      info->set_gold(m >= 1 ? m * rate_ : 0);
    }
    table->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  }
  // Last, because the payment and the messages above read the fields it clears.
  reset();
}
