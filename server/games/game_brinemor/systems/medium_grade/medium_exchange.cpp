// MediumGradeSys's points exchange over Fish_IntermediateExchange: one exchange of a row
// (exchange) and as many as the player can pay for (checkExchange). Costs and item rewards
// are booked into the request's records, which the handler applies; the points are given
// here, as an item of the row's points list.
#include <algorithm>
#include <boost/format.hpp>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_intermediatevipexchange.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_medium_grade {

namespace {

constexpr int32_t kCountBonusType = 1;  // Fish_RankPointParam "Type" of the count bonus rows
constexpr int32_t kVipExpItem = 85;
// Owning one of these (the first held decides) raises the points by its Parameter[0] %.
constexpr int32_t kBoostItems[] = {219, 33, 32};
// Owning one of these gives the row's bonus reward.
constexpr int32_t kBonusRewardItems[] = {50, 51, 220};
constexpr std::size_t kChanceValues = 4;  // item, count, chance, decay
constexpr std::size_t kBonusValues = 2;   // item, count
constexpr std::size_t kFirstTriple = 1;   // a points list: the item, then (a, b, weight) triples
// mark_new_player_step15's answer when it marks the step now.
constexpr int64_t kStep15MarkedNow = 1;

int64_t booked(const std::map<int32_t, int64_t>& deltas, int32_t item) {
  auto found = deltas.find(item);
  return found == deltas.end() ? 0 : found->second;
}

bool has_positive_cost(const Fish_IntermediateExchangeData& row) {
  return std::any_of(row.mitemcount.begin(), row.mitemcount.end(), [](int count) { return count > 0; });
}

// The points list of the weight gear: 1 new gift, 2 new, 3 common, 4 gift, 6 on list,
// any other the normal one.
const std::vector<int>& points_list(const Fish_IntermediateExchangeData& row, int32_t gear) {
  switch (gear) {
    case 1: return row.mNewGiftIntegral;
    case 2: return row.mNewIntegral;
    case 3: return row.mComIntegral;
    case 4: return row.mGiftIntegral;
    case 6: return row.mOnListWeight;
    default: return row.mNorIntegral;
  }
}

// The bonus row of the largest threshold not above `value`; null when none.
const Fish_RankPointParamData* bonus_row(const std::map<int, Fish_RankPointParamData>& rows, int value) {
  auto above = rows.upper_bound(value);
  if (above == rows.begin()) return nullptr;
  return &std::prev(above)->second;
}

template <std::size_t N>
int32_t first_owned(const fish_space::item_owner& player, const int32_t (&items)[N]) {
  for (int32_t item : items) {
    if (player.get_item_count(item) != 0) return item;
  }
  return 0;
}

}  // namespace

void MediumGradeSys::loadExchangeConfig() {
  rows_.clear();
  for (const auto& [id, row] : Fish_IntermediateExchange::instance()->getMapData()) rows_[row.mID] = row;
  countBonus.clear();
  contributionBonus.clear();
  for (const auto& [id, row] : Fish_RankPointParam::instance()->getMapData()) {
    if (row.mRoomID != kMediumGradeRoom) continue;
    (row.mType == kCountBonusType ? countBonus : contributionBonus)[row.mThresholds] = row;
  }
  const Fish_BaseInfoData* k = Fish_BaseInfo::instance()->requireData("IntermeK");
  kValue = k ? k->mValue : 0;
}

int MediumGradeSys::exchange(fish_space::item_owner* player, int32_t exchange_id, int32_t /*reward_id*/,
                             MediumExchangeRecords& records) {
  if (!player) return kExchangeRefused;
  fish_space::i_player_table* table = player->get_table();
  if (!table || !table->get_room_cfg()) return kExchangeRefused;
  auto found = rows_.find(exchange_id);
  if (found == rows_.end()) return kExchangeRefused;
  const Fish_IntermediateExchangeData row = found->second;

  // Every refusal comes before the first change.
  const std::size_t costs = std::min(row.mitemId.size(), row.mitemcount.size());
  for (std::size_t i = 0; i < costs; ++i) {
    const int32_t item = row.mitemId[i];
    if (player->get_item_count(item) + booked(records.item_deltas, item) < row.mitemcount[i]) {
      return kExchangeItemShort;
    }
  }
  for (std::size_t i = 0; i + 1 < row.mfixedReward.size(); i += 2) {
    if (!M_ItemCFG::instance()->getData(row.mfixedReward[i])) return kExchangeFailed;
  }
  const std::string reason_text = (boost::format("exchangeId:%1%") % exchange_id).str();

  std::map<int32_t, int64_t>& deltas = records.item_deltas;
  for (std::size_t i = 0; i < costs; ++i) {
    if (row.mitemcount[i] > 0) deltas[row.mitemId[i]] -= row.mitemcount[i];
  }
  for (std::size_t i = 0; i + 1 < row.mfixedReward.size(); i += 2) {
    const int32_t item = row.mfixedReward[i];
    const int32_t count = row.mfixedReward[i + 1];
    deltas[item] += count;
    records.reward_value += static_cast<int64_t>(M_ItemCFG::instance()->getData(item)->mGoldValue) * count;
  }

  // The chance reward: a row of two or three values gives none.
  int chance_won = 0;
  bool step15_first = false;
  if (row.mprobabilityReward.size() >= kChanceValues) {
    const int32_t item = row.mprobabilityReward[0];
    const int32_t count = row.mprobabilityReward[1];
    int32_t chance = row.mprobabilityReward[2];
    int32_t decay = row.mprobabilityReward[3];
    const Fish_IntermediateVipExchangeData* vip =
        Fish_IntermediateVipExchange::instance()->getData(player->get_vip_level() + 1);
    if (vip && chance == 0) {
      chance = vip->mBasicProbability;
      decay = vip->mItemcount;
    }
    fish_space::check_map& decays = player->vip_exp_decay_checks();
    chance -= decays.get_check(exchange_id);
    if (enable_random<mt19937>::get_instance()->rand_10000() < chance) {
      // Item 85 is capped by the VIP row's "Experience"; without a VIP row it is not given.
      const bool given = item != kVipExpItem || (vip && player->VipexpRewardCount().get() + count <= vip->mExperience);
      if (given) {
        chance_won = 1;
        records.special_rewards[item] += count;
        deltas[item] += count;
        if (item == kVipExpItem) {
          step15_first = player->mark_new_player_step15() == kStep15MarkedNow;
          player->VipexpRewardCount().add(count);
        }
        // The check map adds: the stored decay becomes `decay`.
        (void)decays.set_check(exchange_id, static_cast<int16_t>(static_cast<uint16_t>(decay) -
                                                                 static_cast<uint16_t>(decays.get_check(exchange_id))));
      }
    }
  }

  givePoints(*player, row, records, reason_text);

  int bonus_count = 0;
  if (first_owned(*player, kBonusRewardItems) != 0 && row.mprimaryFubao.size() >= kBonusValues) {
    deltas[row.mprimaryFubao[0]] += row.mprimaryFubao[1];
    bonus_count = row.mprimaryFubao[1];
  }
  std::erase_if(deltas, [](const auto& entry) { return entry.second == 0; });
  records.exchange_ids.push_back(exchange_id);
  records.extra_counts.push_back(bonus_count);
  records.special_flags.push_back(chance_won);

  table->count_room_exchange();
  player->MediumExchangeTimes().add(1);
  if (exchange_id != 0) player->MediumExexchangeTimes().add(1);
  const bool first_exexchange = player->MediumExexchangeTimes().get() == 1;
  if (player->MediumExchangeTimes().get() == 1 || first_exexchange) {
    if (fish_space::db_log* log = log_db()) {
      fish_space::writeRoomExchange(*log, *player, player->get_room_id(), first_exexchange, step15_first);
    }
  }
  return kExchangeDone;
}

void MediumGradeSys::givePoints(fish_space::item_owner& player, const Fish_IntermediateExchangeData& row,
                                MediumExchangeRecords& records, const std::string& reason_text) {
  const boost::shared_ptr<RoomWeightMgr> weights = player.get_systems()->get_sys<RoomWeightMgr>();
  const std::vector<int>& list = points_list(row, weights ? weights->getWeightGear() : 0);
  // A list without one full triple gives no points.
  std::vector<int> weight_of;
  std::vector<std::pair<int, int>> ranges;
  for (std::size_t k = kFirstTriple; k + 2 < list.size(); k += 3) {
    ranges.emplace_back(list[k], list[k + 1]);
    weight_of.push_back(list[k + 2]);
  }
  WeightRandom draw;
  if (ranges.empty() || !draw.init(weight_of)) return;
  const int index = draw.randIndex();
  if (index < 0) return;  // every weight 0
  enable_random<mt19937>& random = *enable_random<mt19937>::get_instance();
  int base = random.rand(ranges[static_cast<std::size_t>(index)].first, ranges[static_cast<std::size_t>(index)].second);

  CLOG* log = get_logger();
  const double contribution_value = player.ContributionValue().get();
  const int contribution = static_cast<int>(contribution_value);
  const int count = player.MediumExchangeDailyTimes().get() + 1;
  log->infoFmt("中级场基础积分:%d 兑换次数:%d 贡献:%f 话费:%d", base, count, contribution_value,
               static_cast<int>(player.get_ticket()));
  double bonus = 0.0;
  const Fish_RankPointParamData* contribution_row = bonus_row(contributionBonus, contribution);
  if (contribution_row) {
    bonus += contribution_row->maddition * 0.0001;
    log->infoFmt("中级场贡献加成:%f", contribution_row->maddition * 0.0001);
  }
  if (const Fish_RankPointParamData* count_row = bonus_row(countBonus, count)) {
    bonus += count_row->maddition * 0.0001;
    log->infoFmt("中级场次数加成:%f", count_row->maddition * 0.0001);
  }
  if (base >= kValue) {
    base = static_cast<int>(base + (base - kValue) * bonus);
    log->infoFmt("中级场积分大于K值%d 计算后K值:%d 计算后积分:%d", kValue, kValue, base);
    if (contribution_row && base > contribution_row->mMax) base = contribution_row->mMax;
  }

  int boost = 0;
  if (const int32_t booster = first_owned(player, kBoostItems)) {
    const M_ItemCFGData* item = M_ItemCFG::instance()->getData(booster);
    const int percent = item && !item->mParameter.empty() ? item->mParameter[0] : 0;
    boost = static_cast<int>(base * 0.01 * percent);
  }
  records.points.emplace_back(base, boost);
  base += boost;
  log->infoFmt("中级场最终积分:%d", base);
  if (!list.empty()) (void)player.add_item(list[0], base, kReasonMediumExchange, reason_text);
  player.MediumExchangeDailyTimes().add(1);
}

int MediumGradeSys::checkExchange(fish_space::item_owner* player, MediumExchangeRecords& records) {
  if (!player || player->get_room_id() != kMediumGradeRoom) return kExchangeRefused;
  int made = 0;
  for (int32_t id = static_cast<int32_t>(rows_.size()); id >= 1; --id) {
    const auto row = rows_.find(id);
    // A row that takes nothing could be repeated for ever: it is made once.
    const bool repeats = row != rows_.end() && has_positive_cost(row->second);
    while (exchange(player, id, 0, records) == kExchangeDone) {
      if (++made >= kMaxExchangesPerRequest) {
        get_logger()->errorFmt("MediumGradeSys::checkExchange player %lld stopped after %d exchanges at row %d",
                               static_cast<long long>(player->get_player_id()), made, id);
        return kExchangeDone;
      }
      if (!repeats) break;
    }
  }
  return kExchangeDone;
}

}  // namespace fish_medium_grade
