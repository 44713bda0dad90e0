#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"

#include <algorithm>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_medium_grade {
namespace {

bool has_positive_cost(const MediumExchangeRow& row) {
  return std::any_of(row.costs.begin(), row.costs.end(), [](const MediumItemCount& c) { return c.count > 0; });
}

int64_t booked(const std::map<int32_t, int64_t>& deltas, int32_t item) {
  auto found = deltas.find(item);
  return found == deltas.end() ? 0 : found->second;
}

constexpr int32_t kRoom = 2;
// A correction of this check type sets the points; any other the single best.
constexpr int32_t kCheckPoints = 1;
// The room's kill tasks: a colour fish (kinds 350 to 353, with the room id) and a boss of
// kind 702 or above.
constexpr int32_t kTaskColourFish = 15;
constexpr int32_t kTaskBoss = 23;
constexpr int32_t kColourFirst = 350;
constexpr int32_t kColourLast = 353;
constexpr int32_t kBossFirst = 702;

class medium_room_rules : public play::room_rules {
 public:
  void apply_point_correction(int32_t room_id, int32_t player_id, int32_t check_type,
                              int32_t check_value) const override {
    auto sys = room_grade_system<MediumGradeSys>(room_id);
    if (!sys) return;
    if (check_type == kCheckPoints) {
      sys->applyCheckPoints(player_id, check_value);
    } else {
      sys->applyCheckSingleMax(player_id, check_value);
    }
  }
  void add_kill_quests(fish_space::logic_player& player, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const override {
    fish_space::item_owner& owner = fish_space::item_owner_of(player);
    if (fish.mID >= kColourFirst && fish.mID <= kColourLast) owner.add_task_progress(kTaskColourFish, 1, room.mRoomID, 0);
    if (fish.mID >= kBossFirst) owner.add_task_progress(kTaskBoss, 1, 0, 0);
  }
  bool gives_starter_gift() const override { return true; }
};

}  // namespace

void MediumGradeSys::init() { (void)play::register_room_rules(kRoom, std::make_shared<medium_room_rules>()); }

void MediumGradeSys::set_exchange_row(MediumExchangeRow row) {
  const int32_t id = row.id;
  rows_[id] = std::move(row);
}

void MediumGradeSys::set_daily_rank(int type, MediumGradeRankList entries) { today_[type] = std::move(entries); }

void MediumGradeSys::set_thresholds(int type, std::vector<int32_t> values) { thresholds_[type] = std::move(values); }

void MediumGradeSys::set_player_record(int32_t player_id, int64_t points, int32_t single_max) {
  players_[player_id] = {points, single_max};
}

const MediumGradeRankList* MediumGradeSys::getDailyRank(int type, int64_t day) const {
  if (day != 0) return nullptr;
  auto found = today_.find(type);
  return found == today_.end() ? nullptr : &found->second;
}

int32_t MediumGradeSys::getThreshold(int type, int index) const {
  auto found = thresholds_.find(type);
  if (found == thresholds_.end() || index < 0 || index >= static_cast<int>(found->second.size())) return 0;
  return found->second[static_cast<std::size_t>(index)];
}

int64_t MediumGradeSys::getPlayerDailyRank(int type, int32_t player_id) const {
  const MediumGradeRankList* list = getDailyRank(type, 0);
  if (!list) return 0;
  for (const MediumGradeRankEntry& entry : *list) {
    if (entry.playerId == player_id) return entry.rank;
  }
  return 0;
}

int64_t MediumGradeSys::getPlayerPoints(int32_t player_id) const {
  auto found = players_.find(player_id);
  return found == players_.end() ? 0 : found->second.points;
}

int32_t MediumGradeSys::getPlayerSingleMax(int32_t player_id) const {
  auto found = players_.find(player_id);
  return found == players_.end() ? 0 : found->second.single_max;
}

int MediumGradeSys::exchange(fish_space::logic_player* player, int32_t exchange_id, int32_t /*reward_id*/,
                             MediumExchangeRecords& records) {
  if (!player) return kExchangeRefused;
  const fish_space::item_owner& owner = fish_space::item_owner_of(*player);
  if (!owner.get_table()) return kExchangeRefused;
  auto found = rows_.find(exchange_id);
  if (found == rows_.end()) return kExchangeRefused;
  const MediumExchangeRow& row = found->second;

  // Booked on a copy: a refused exchange leaves the request's earlier bookings as they were.
  std::map<int32_t, int64_t> deltas = records.item_deltas;
  int64_t value = records.reward_value;
  for (const MediumItemCount& cost : row.costs) {
    if (cost.count <= 0) continue;
    if (owner.get_item_count(cost.item) + booked(deltas, cost.item) < cost.count) return kExchangeItemShort;
    deltas[cost.item] -= cost.count;
  }
  for (const MediumItemCount& reward : row.rewards) {
    if (reward.count <= 0) continue;
    const M_ItemCFGData* item = M_ItemCFG::instance()->getData(reward.item);
    if (!item) return kExchangeFailed;
    deltas[reward.item] += reward.count;
    value += static_cast<int64_t>(item->mGoldValue) * reward.count;
  }
  std::erase_if(deltas, [](const auto& entry) { return entry.second == 0; });

  records.item_deltas = std::move(deltas);
  records.reward_value = value;
  records.exchange_ids.push_back(exchange_id);
  records.extra_counts.push_back(0);
  records.special_flags.push_back(0);
  records.points.emplace_back(0, 0);
  ++exchange_counts_[{static_cast<int32_t>(owner.get_player_id()), exchange_id}];
  return kExchangeDone;
}

int MediumGradeSys::checkExchange(fish_space::logic_player* player, MediumExchangeRecords& records) {
  if (!player || play::seat_of(*player).get_room_id() != kRoom) return kExchangeRefused;
  int made = 0;
  for (auto row = rows_.rbegin(); row != rows_.rend() && row->first >= 1; ++row) {
    const int32_t id = row->first;
    // A row that takes nothing could be repeated for ever: it is made once.
    const bool repeats = has_positive_cost(row->second);
    while (exchange(player, id, 0, records) == kExchangeDone) {
      if (++made >= kMaxExchangesPerRequest) {
        get_logger()->errorFmt("MediumGradeSys::checkExchange player %lld stopped after %d exchanges at row %d",
                               static_cast<long long>(play::identity_of(*player).get_player_id()), made, id);
        return kExchangeDone;
      }
      if (!repeats) break;
    }
  }
  return kExchangeDone;
}

int32_t MediumGradeSys::exchange_count(int32_t player_id, int32_t exchange_id) const {
  auto found = exchange_counts_.find({player_id, exchange_id});
  return found == exchange_counts_.end() ? 0 : found->second;
}

}  // namespace fish_medium_grade
