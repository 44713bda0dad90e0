// ArmedSharkGradeSys's palace actions: the key lottery, which pays a prize out of the room's
// jackpot for one key, and the bomb aircraft, which is paid by energy or by gold and a bomb
// order, counts the requested fish of the player's scene as its kills and pays gold and
// bomb points. Each checks everything it refuses on before it pays or takes anything.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "msg_type_def.pb.h"

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/armedshark_grade/shark_gift_points.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_giantsharkbomber.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_armedshark_grade {

namespace {

constexpr int kSuccess = msg_type_def::e_rmt_success;
constexpr int kFail = msg_type_def::e_rmt_fail;
constexpr int kGoldNotEnough = msg_type_def::e_rmt_gold_not_enough;
constexpr int kNotFindItem = msg_type_def::e_rmt_not_find_item;
constexpr int kItemNotEnough = msg_type_def::e_rmt_item_not_enough;
constexpr int kEnergyNotEnough = msg_type_def::e_rmt_energy_not_enought;
constexpr int kJackpotNotEnough = msg_type_def::e_rmt_jackpot_not_enought;

constexpr int32_t kLotteryReason = 103;
constexpr int32_t kTaskKeyLottery = 72;
// Both this and the bomb notice limits are inclusive: a prize of exactly this much is announced.
constexpr int64_t kLuckNoticeGold = 2000000;
constexpr const char* kLuckNoticeKey = "BCSharkLuck";

constexpr int32_t kEnergyItem = 73;
constexpr int32_t kBombOrderItem = 76;
constexpr int32_t kGoldCall = 1;   // paid by gold and one bomb order; any other call by energy
constexpr int32_t kNormalBomb = 0;  // the bomb type whose count is "SharkNormalBombDailyTimes"
constexpr int32_t kSuperBomb = 1;
constexpr int32_t kBombReason = 102;
constexpr int32_t kTaskBomb = 77;
constexpr int32_t kNormalBombNoticeGold = 300000;
constexpr int32_t kSuperBombNoticeGold = 1000000;
constexpr const char* kNormalBombName = "普通轰炸";
constexpr const char* kSuperBombName = "超级轰炸";
constexpr const char* kBombNoticeKey = "BCSharkBomb";
// A table addition of 2500 therefore means 0.25, that is 25 percent more points.
constexpr double kAdditionScale = 0.0001;  // Fish_RankPointParam addition: ten-thousandths

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Truncated toward zero into int32, clamped; NaN reads as 0.
int32_t truncate_int32(double value) {
  // Must come first: every comparison with NaN is false, so NaN would pass both range tests and
  // reach the cast, which is undefined for it. For other input, 3e9 gives 2147483647 and -7.9
  // gives -7.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(kInt32Max)) return kInt32Max;
  if (value <= static_cast<double>(kInt32Min)) return kInt32Min;
  return static_cast<int32_t>(value);
}

int draw_between(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// One weighted outcome list of a bomber row: the weights and their low-high pairs.
struct outcome_list {
  const char* weights_name;
  const std::vector<int>& weights;
  const char* floats_name;
  const std::vector<int>& floats;
};

// The value drawn from the list: a weighted index, then a value within its pair, bounds
// included. None, with the row's fault logged as a table error, when the weights draw no
// index or the floats do not hold two values per weight.
std::optional<int32_t> draw_outcome(const Fish_GiantSharkBomberData& row, const outcome_list& list) {
  // Checked before drawing, so that any valid index has both of its floats.
  if (list.floats.size() < 2 * list.weights.size()) {
    get_logger()->errorFmt("Fish_GiantSharkBomber %d: %s holds %zu values for the %zu weights of %s", row.mID,
                           list.floats_name, list.floats.size(), list.weights.size(), list.weights_name);
    return std::nullopt;
  }
  WeightRandom weights;
  // A list that cannot be initialised gives -1, so it ends in the same refusal as a draw without a
  // result.
  const int index = weights.init(list.weights) ? weights.randIndex() : -1;
  if (index < 0 || static_cast<std::size_t>(index) >= list.weights.size()) {
    get_logger()->errorFmt("Fish_GiantSharkBomber %d: %s draws no index", row.mID, list.weights_name);
    return std::nullopt;
  }
  // Weight i owns floats 2i and 2i + 1. With weights 70 and 30 and floats 100, 200, 500, 900,
  // index 1 draws between 500 and 900.
  const auto at = static_cast<std::size_t>(index) * 2;
  return draw_between(list.floats[at], list.floats[at + 1]);
}

// The bonus row of the highest threshold that `value` reaches; null when it reaches none.
const Fish_RankPointParamData* reached_row(const ArmedSharkGradeSys::bonus_rows& rows, int32_t bomb_type,
                                           int64_t value) {
  const auto kind = rows.find(bomb_type);
  if (kind == rows.end()) return nullptr;
  // Walks the thresholds from the highest down, so the first one reached is the answer: with
  // thresholds 10, 50 and 100, a value of 60 gives the row of 50.
  for (auto row = kind->second.rbegin(); row != kind->second.rend(); ++row) {
    if (value >= row->first) return &row->second;
  }
  return nullptr;
}

}  // namespace

// Checks the room, the key kind and the key count, then draws a prize row and an amount, and pays
// only if the jackpot covers it. gold is already filled when kJackpotNotEnough comes back, so a
// caller has to go by the return code and not by gold.
int ArmedSharkGradeSys::keyLottery(fish_space::item_owner* player, int32_t key_item_id, int32_t& gold) {
  if (!player || player->get_room_id() != kSharkRoomId) return kFail;
  const auto key = std::find(keyItemIds.begin(), keyItemIds.end(), key_item_id);
  if (key == keyItemIds.end()) return kNotFindItem;
  // The position in keyItemIds selects the key's own weights and row ids, and later the outlay
  // counter.
  const auto k = static_cast<std::size_t>(key - keyItemIds.begin());
  if (player->get_item_count(key_item_id) <= 0) return kItemNotEnough;

  WeightRandom draw;
  int row_id = 0;
  // The weights and row ids are parallel lists; the draw picks by weight and hands back the row id
  // at the same position.
  if (!draw.init(lotteryWeights[k], &lotteryRowIds[k]) || !draw.randValue(&row_id)) return kFail;
  const Fish_GiantSharkCardRewardData* row = Fish_GiantSharkCardReward::instance()->getData(row_id);
  if (!row) return kFail;
  gold = draw_between(row->mMinGold, row->mMaxGold);
  // A prize equal to the jackpot is allowed and empties it to 0. This test keeps the subtraction
  // below from taking more than is there.
  if (static_cast<int64_t>(gold) > get_jackpot()) return kJackpotNotEnough;

  const int32_t player_id = static_cast<int32_t>(player->get_player_id());
  // The gold goes first: if it cannot be added, the player still has the key, and the jackpot and
  // the history are untouched.
  if (!player->add_item(fish_space::kGoldItem, gold, kLotteryReason, std::string())) {
    get_logger()->errorFmt("巨鲨场 钥匙抽奖 玩家[%d] 金币[%d] 发放失败", player_id, gold);
    return kFail;
  }
  if (player->use_item(key_item_id, 1, kLotteryReason) != 1) {
    get_logger()->errorFmt("巨鲨场 钥匙抽奖 玩家[%d] 钥匙[%d] 扣除失败", player_id, key_item_id);
  }
  addLotteryHistory({player->get_nickname(), player_id, key_item_id, gold});
  add_outlay(k, gold);
  jackpot->add(-static_cast<int64_t>(gold));
  player->add_task_progress(kTaskKeyLottery, 1, 0, 0);

  if (gold >= kLuckNoticeGold) {
    // The row is needed only for the key's name in the notice; without it the notice is dropped
    // and the lottery still succeeds.
    if (const M_ItemCFGData* key_row = M_ItemCFG::instance()->getData(key_item_id)) {
      grade::send_rank_notice(player->get_host_player(), kLuckNoticeKey, player->get_vip_level(),
                              player->get_nickname(), {key_row->mItemName, static_cast<int64_t>(gold)});
    }
  }
  return kSuccess;
}

// Refusals come first, then both outcomes are drawn, then the price is taken, and only after that
// do kills, points, gold, tasks and counters change. A new check that can refuse belongs before
// the payment, otherwise the player pays for a refused call.
int ArmedSharkGradeSys::callBomb(fish_space::item_owner* player, int32_t call_type, int32_t bomb_type,
                                 const std::vector<int32_t>& fish_ids, SharkBombResult& result) {
  if (!player || player->get_room_id() != kSharkRoomId) return kFail;
  i_game_player* host = player->get_host_player();
  if (!host) return kFail;  // no record without the host player
  // Adding 1 to the largest int32 would overflow. Otherwise bomb type 0 uses row 1 and type 1 uses
  // row 2.
  if (bomb_type == kInt32Max) return kFail;  // its row id does not exist
  const Fish_GiantSharkBomberData* row = Fish_GiantSharkBomber::instance()->getData(bomb_type + 1);
  if (!row) return kFail;

  // The payment's checks.
  const std::optional<gift_point_item> gift = held_gift_item(*player);
  const bool gold_call = call_type == kGoldCall;
  if (gold_call) {
    if (player->get_item_count(kBombOrderItem) <= 0 || !gift) return kFail;
    if (player->get_gold() < static_cast<int64_t>(row->mGoldBombardment)) return kGoldNotEnough;
  } else if (player->get_item_count(kEnergyItem) < static_cast<int64_t>(row->mConsumeEnergy)) {
    return kEnergyNotEnough;
  }

  // The outcomes are drawn before the payment: a row whose lists cannot give them refuses.
  const std::optional<int32_t> drawn_gold =
      draw_outcome(*row, {"GoldWeight", row->mGoldWeight, "GoldFloat", row->mGoldFloat});
  if (!drawn_gold) return kFail;
  const outcome_list points_list =
      gift ? outcome_list{"GiftPointWeight", row->mGiftPointWeight, "GiftPointFloat", row->mGiftPointFloat}
           : outcome_list{"PointWeight", row->mPointWeight, "PointFloat", row->mPointFloat};
  const std::optional<int32_t> drawn_points = draw_outcome(*row, points_list);
  if (!drawn_points) return kFail;

  // The last refusal that needs no undoing, since nothing has been taken yet.
  const player_ptr record = getPlayer(host);
  if (!record) return kFail;

  const int32_t player_id = static_cast<int32_t>(player->get_player_id());
  CLOG* log = get_logger();
  if (gold_call) {
    const int64_t cost = row->mGoldBombardment;
    if (!player->change_gold_now(-cost, kBombReason, true)) {
      log->errorFmt("巨鲨场 轰炸 玩家[%d] 金币[%lld] 扣除失败", player_id, static_cast<long long>(cost));
      return kFail;
    }
    // The gold is already gone here, so when the bomb order cannot be taken the same amount is
    // given back before the call fails.
    if (player->use_item(kBombOrderItem, 1, kBombReason) != 1) {
      log->errorFmt("巨鲨场 轰炸 玩家[%d] 物品[%d] 扣除失败", player_id, kBombOrderItem);
      (void)player->change_gold_now(cost, kBombReason, true);
      return kFail;
    }
  } else if (row->mConsumeEnergy > 0 && player->use_item(kEnergyItem, row->mConsumeEnergy, kBombReason) != 1) {
    log->errorFmt("巨鲨场 轰炸 玩家[%d] 能量[%d] 扣除失败", player_id, row->mConsumeEnergy);
    return kFail;
  }

  // The requested fish of the scene, each once; they stay in the scene and pay nothing.
  fish_space::i_player_table* table = player->get_table();
  // Without a table or a fish manager the bomb counts no kills but still goes on, because its gold
  // and points were drawn from the row and do not depend on the fish.
  if (fish_space::fish_mgr* fishes = table ? table->get_fish_mgr() : nullptr) {
    // The set drops repeated ids, so a request for 5, 5 and 9 counts fish 5 once. Ids that are not
    // in the scene simply match nothing.
    const std::set<int32_t> requested(fish_ids.begin(), fish_ids.end());
    struct hit_fish {
      const Fish_FishCFGData* row;
      int kind;
    };
    std::vector<hit_fish> hit;  // told after the walk: a spawner may change the scene's fish
    for (const auto& [id, fish] : fishes->get_fishes()) {
      // The range test precedes the cast, because an id above the int32 limit would turn negative
      // and could match a negative id in the request.
      if (!fish || id > static_cast<uint32_t>(kInt32Max) || requested.count(static_cast<int32_t>(id)) == 0) continue;
      result.killedFishIds.push_back(static_cast<int32_t>(id));
      hit.push_back({fish->get_fish_cfg(), fish->get_fish_id()});
    }
    for (const hit_fish& h : hit) {
      // Quests need the configuration row and are skipped without it, while the spawners are told
      // about every counted fish.
      if (h.row) table->update_kill_quests(player_id, *h.row);
      table->tell_spawners_fish_died(h.kind);
    }
  }

  const int32_t gold = *drawn_gold;
  const int32_t percent = gift ? gift->percent : 0;
  const double contribution_value = player->ContributionValue().get();
  const int32_t contribution = truncate_int32(contribution_value);
  const int32_t bombs_before =
      (bomb_type == kNormalBomb ? player->SharkNormalBombDailyTimes() : player->SharkSuperBombDailyTimes()).get();
  // Includes the bomb being dropped: with a stored count of 2, the bonus is looked up for 3. The
  // stored counter is raised only near the end, and the 64-bit sum cannot overflow.
  const int64_t bombs = static_cast<int64_t>(bombs_before) + 1;
  log->infoFmt("巨鲨基础积分:%d  礼包积分:%d 轰炸次数:%lld 贡献:%f 话费:%lld", *drawn_points, result.bombGiftPoints,
               static_cast<long long>(bombs), contribution_value, static_cast<long long>(player->get_ticket()));

  double bonus = 0.0;
  // This row is kept because it does two jobs: it adds its bonus here and sets the upper limit for
  // the points below. The count row adds a bonus only.
  const Fish_RankPointParamData* cap = reached_row(contributionBonus, bomb_type, contribution);
  if (cap) {
    bonus += cap->maddition * kAdditionScale;
    log->infoFmt("巨鲨贡献加成:%f", cap->maddition * kAdditionScale);
  }
  if (const Fish_RankPointParamData* count = reached_row(bombCountBonus, bomb_type, bombs)) {
    // The two bonuses are added together, not multiplied: additions of 5000 and 2500 give 0.75, so
    // 1000 drawn points become 1750.
    bonus += count->maddition * kAdditionScale;
    log->infoFmt("巨鲨次数加成:%f", count->maddition * kAdditionScale);
  }
  // Points never go below 0 nor past int32.
  int64_t points = std::max(0, truncate_int32(static_cast<double>(std::max(0, *drawn_points)) * (1.0 + bonus)));
  // A negative mMax means no limit. With an mMax of 1600, the 1750 points above are cut to 1600.
  if (cap && cap->mMax >= 0 && points > cap->mMax) points = cap->mMax;
  const int32_t gift_points = truncate_int32(static_cast<double>(points) * 0.01 * percent);
  // Gift points are worked out from the limited points and added after the limit, so the result
  // may pass mMax: 1600 with 10 percent gives 160 more, 1760 in all.
  points = std::clamp<int64_t>(points + gift_points, 0, kInt32Max);
  result.wonGold = gold;
  result.bombPoints = static_cast<int32_t>(points);
  result.bombGiftPoints = gift_points;
  log->infoFmt("巨鲨场最终积分:%d", result.bombPoints);

  ArmedSharkPlayer& r = *record;
  // Only a bomb strictly better than the day's best counts towards the rank; bombs are not summed.
  // takeBestHand treats hands in the same way.
  if (static_cast<uint32_t>(r.dailyTopBomb->get()) < static_cast<uint32_t>(result.bombPoints)) {
    // points is 64 bits wide and comes first, so the whole sum is done in 64 bits before it is
    // clamped. With 1760 points and a best hand of 220 and 55, the total is 2035; an old total of
    // 1775 makes the change 260.
    const int32_t total = saturate_int32(points + r.dailyBasePoints->get() + r.dailyExPoints->get());
    const int32_t change = saturate_int32(static_cast<int64_t>(total) - r.dailyTotalPoints->get());
    r.dailyTopBomb->set(result.bombPoints);
    r.dailyTotalPoints->set(total);
    r.pointModifyTime->set(static_cast<long long>(ToolHelper::get_instance()->getTime()));
    (void)cache_.store(r.playerId->get());
    broadcastGradeRank(r, host, change);
  }

  fish_space::db_log* db = log_db();
  // Written for each super bomb, including one that did not beat the day's best.
  if (db && bomb_type == kSuperBomb) fish_space::write_shark_room_bomb_point(*db, player_id, result.bombPoints);
  if (!player->change_gold_now(gold, kBombReason, true)) {
    log->errorFmt("巨鲨场 轰炸 玩家[%d] 金币[%d] 发放失败", player_id, gold);
  }
  player->add_task_progress(kTaskBomb, 1, bomb_type, 0);

  // Stays null when the prize is too small, and that alone decides whether a notice goes out.
  const char* bomb_name = nullptr;
  Tfield<int>& daily = bomb_type == kSuperBomb ? player->SharkSuperBombDailyTimes() : player->SharkNormalBombDailyTimes();
  // Stops at the int32 maximum instead of overflowing.
  daily.set(daily.get() == kInt32Max ? kInt32Max : daily.get() + 1);
  if (bomb_type == kSuperBomb) {
    // The limit depends on the bomb: a prize of 500000 is announced for a normal bomb but not for
    // a super one.
    if (gold >= kSuperBombNoticeGold) bomb_name = kSuperBombName;
  } else if (gold >= kNormalBombNoticeGold) {
    bomb_name = kNormalBombName;
  }
  if (bomb_name) {
    grade::send_rank_notice(host, kBombNoticeKey, player->get_vip_level(), player->get_nickname(),
                            {std::string(bomb_name), static_cast<int64_t>(gold)});
  }
  if (db) fish_space::write_shark_room_bomb(*db, call_type, bomb_type, gold, player_id);
  return kSuccess;
}

}  // namespace fish_armedshark_grade
