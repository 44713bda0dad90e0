/*
 * Fills a bowl when a bowl fish is killed and pays it later. trigger draws a row, turns its value
 * into items and gold, and keeps them in items_, whose being non-empty marks the bowl as pending
 * and blocks another. The player's request and the expired countdown both go through lottery,
 * which hands out the items, tells the table and resets. The contents are fixed at the trigger, so
 * waiting changes nothing in them.
 */
#include "game_brinemor/systems/mini_games/treasure_bowl_mgr.h"

#include <boost/make_shared.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/tables/fish_fishchubaocfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_itemcfg.h"

namespace {
namespace fp = fish_protocols;
constexpr int kPaid = 1;
constexpr int kNonePending = 2;
// Within a group, offsets 1 and 2 name the items bought with the 70% and 30% shares, and offsets 3
// and 4 the two candidates for the fixed-count item.
constexpr std::size_t kGroupSize = 5;
constexpr int32_t kFourthCount = 5;

// The Fish_FishChuBaoCFG row (ids 1 to N) drawn by weight among those of the kind whose
// turret band holds the rate; null when none fits.
const Fish_FishChuBaoCFGData* draw_bowl_row(int32_t rate, int32_t fish_kind) {
  const Fish_FishChuBaoCFG* rows = Fish_FishChuBaoCFG::instance();
  const int id = draw_row_id(*rows, [&](const Fish_FishChuBaoCFGData& row) {
    // A row of another kind or outside the band gets weight 0, which keeps it out of the draw;
    // both ends of the band count as inside.
    return row.mFishId == fish_kind && row.mTurretMin <= rate && rate <= row.mTurretMax ? row.mWeight : 0;
  });
  return id != 0 ? rows->getData(id) : nullptr;
}

// The gold worth of one item; 0 for an item without a row or without a positive worth,
// which no share buys.
int32_t worth_of(int32_t item) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item);
  // Callers test for 0 before dividing by the worth.
  return row && row->mGoldValue > 0 ? static_cast<int32_t>(row->mGoldValue) : 0;
}

// share of value in single precision, truncated.
int32_t share_of(int32_t value, float share) { return static_cast<int32_t>(static_cast<float>(value) * share); }
}  // namespace

void TreasureBowlMgr::reset() {
  countdown_ = 0.0;
  index_ = 0;
  items_.clear();
}

void TreasureBowlMgr::heartbeat(double elapsed) {
  if (countdown_ <= 0.0) return rest_tick();
  countdown_ -= elapsed;
  if (countdown_ > 0.0) return;
  countdown_ = 0.0;
  (void)lottery();
}

void TreasureBowlMgr::trigger(int32_t rate, int32_t fish_kind, bool /*point*/) {
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = player ? player->get_table() : nullptr;
  if (pending() || !table) return;
  const Fish_FishChuBaoCFGData* row = draw_bowl_row(rate, fish_kind);
  if (!row) return;
  const int32_t total = rate * row->mScore;
  get_logger()->debugFmt("触发聚宝盆 获取权重ID:[%d] 算得总价值:%d", row->mID, total);

  // For a total of 1000 and a percentage of 20, gold is 200 and rest 800.
  int32_t gold = static_cast<int32_t>(static_cast<float>(total) * 0.01f * static_cast<float>(row->mGold));
  int32_t rest = total - gold;
  get_logger()->debugFmt("去除金币百分比 剩余价值:%d", rest);
  std::vector<std::pair<int32_t, int32_t>> added;
  const std::vector<int>& given = row->mGivenReward;
  if (given.size() >= kGroupSize) {
    // Whole groups only: 12 entries make 2 groups, and the last two are not used.
    const int groups = static_cast<int>(given.size() / kGroupSize);
    auto* random = enable_random<mt19937>::get_instance();
    const int option = random->rand(1, groups) - 1;
    get_logger()->debugFmt("随机选项:%d", option);
    const std::size_t b = static_cast<std::size_t>(option) * kGroupSize;
    // Both shares are taken before anything is bought, so the first purchase does not shrink the
    // second budget. With rest 800 they are 560 and 240; at worths of 100 and 50 they buy 5 and 4
    // items, and rest drops to 100.
    const int32_t shares[] = {share_of(rest, 0.7f), share_of(rest, 0.3f)};
    const char* lines[] = {"第一项(70%%) 道具ID:%d 道具数量:%d 剩余价值:%d", "第二项(30%%) 道具ID:%d 道具数量:%d 剩余价值:%d"};
    for (std::size_t k = 0; k < 2; ++k) {
      const int32_t item = given[b + 1 + k];
      const int32_t worth = worth_of(item);
      // An item that cannot be bought leaves its share in rest, which becomes gold below.
      if (worth == 0) continue;
      const int32_t count = shares[k] / worth;
      if (count != 0) {
        rest -= count * worth;
        added.emplace_back(item, count);
      }
      get_logger()->debugFmt(lines[k], item, count, rest);
    }
    // Either candidate of the drawn group. Its worth is not taken from rest, so it comes on top of
    // the row's value.
    const int32_t fourth = given[static_cast<std::size_t>(random->rand(static_cast<int>(b) + 3, static_cast<int>(b) + 4))];
    added.emplace_back(fourth, kFourthCount);
    get_logger()->debugFmt("第四项 道具ID:%d 道具数量:%d", fourth, kFourthCount);
  } else if (!given.empty()) {
    // A list of one to four entries is tried in order, and the first item worth less than rest
    // takes as many as fit. With rest 800 and worths 900 and 300, the second is bought twice and
    // 200 goes to gold.
    bool bought = false;
    for (int32_t item : given) {
      const int32_t worth = worth_of(item);
      if (worth == 0 || worth >= rest) continue;
      const int32_t count = rest / worth;
      added.emplace_back(item, count);
      rest -= count * worth;
      get_logger()->debugFmt("获得道具:%d 数量:%d 剩余价值:%d", item, count, rest);
      bought = true;
      break;
    }
    // Moved here so that the log line shows the final gold; the addition after the branches then
    // adds 0.
    gold += rest;
    rest = 0;
    if (!bought) get_logger()->debugFmt("不足道具价值 全部转为金币:%d", gold);
  }
  // Picks up what the group purchases left, or the whole rest when the row lists no items.
  gold += rest;

  // Adding rather than assigning merges an item that was drawn twice.
  for (const auto& [item, count] : added) items_[item] += count;
  // This entry is made even for 0 gold, so a filled bowl is always pending.
  items_[kGoldItem] += gold;
  get_logger()->debugFmt("最终获得所有道具:");
  for (const auto& [item, count] : items_) get_logger()->debugFmt("%d %d", item, count);
  index_ = row->mID;
  countdown_ = kCountdownSeconds;
  wake_tick();

  auto msg = boost::make_shared<fp::packetl2c_bc_trigger_treasure_bowl>();
  msg->set_playerid(static_cast<int32_t>(player->get_player_id()));
  msg->set_fishid(fish_kind);
  msg->set_turrerrate(rate);
  table->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  table->add_drill_outlay(fish_kind, total);
  if (fish_space::db_log* log = log_db())
    fish_space::write_treasure_bowl(*log, static_cast<int>(player->get_player_id()), rate, index_, items_[kGoldItem]);
}

int TreasureBowlMgr::lottery() {
  // A request arriving after the countdown has paid ends here, so a bowl is not paid twice.
  if (!pending()) return kNonePending;
  fish_space::item_owner* player = sys_owner(*this);
  fish_space::i_player_table* table = player ? player->get_table() : nullptr;
  if (table) {
    auto msg = boost::make_shared<fp::packetl2c_treasure_bowl_lottery_result>();
    msg->set_result(kPaid);
    msg->set_playerid(static_cast<int32_t>(player->get_player_id()));
    msg->set_index(index_);
    for (const auto& [item, count] : items_) {
      fish_protocols::msg_item* shown = msg->add_items();
      shown->set_item_id(item);
      shown->set_item_count(count);
      // A failed item is logged and the loop goes on to the others.
      if (!player->add_item(item, count, kPayReason, std::string()))
        get_logger()->errorFmt("TreasureBowlMgr::lottery item %d count %d not paid to player %lld", item, count,
                               static_cast<long long>(player->get_player_id()));
    }
    table->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  }
  // Runs with or without a table, and only after the loop has read items_.
  reset();
  return kPaid;
}
