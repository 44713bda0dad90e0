// MythicalGradeSys's kills in room 9: the zhuQue (708, or any kill by an item-114 bullet)
// pays a drawn multiple and draws one of five events, the baiHu (709) may drop a torpedo,
// the caiShen (711) pays a drawn multiple, the pot boss (710) pays its pot; the three
// beasts share one points formula. The fish-killed handler returns at once for a player
// outside room 9 and for the other kinds; the payout a handler sets is the reward's gold,
// which the kill settlement pays.
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fish_mythical_palace.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_counts.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_therioneventweightcfg.h"
#include "game_brinemor/tables/fish_therionlevelcfg.h"
#include "sshare/db/field.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_mythical_grade {

namespace {

// The dispatch and the payout both compare the bullet's ref item id with this value. A kill by
// such a bullet runs the zhuQue handler whatever fish it hit, and one of these items is taken from
// the player.
constexpr int32_t kRosefinchItem = 114;
constexpr int32_t kBronzeTorpedo = 24;
constexpr int32_t kSilverTorpedo = 25;
constexpr int32_t kTorpedoReason = 30;
constexpr int32_t kRosefinchReason = 127;
constexpr int32_t kRosefinchTreasureGold = 500;  // an item-114 kill pays multiple × this
constexpr int32_t kTaskBaiHu = 66;
constexpr int32_t kTaskPotBoss = 67;
constexpr int32_t kTaskCaiShen = 68;
constexpr int32_t kZhuQueDraw = 1;  // Fish_TherionTreasureCFG DrawType
constexpr int32_t kCaiShenDraw = 2;
constexpr int32_t kCountBonusType = 1;  // Fish_RankPointParam Type; any other: contribution
// The three groups are the first argument to trigger_boss. The event handlers pass 0 with the
// first and last, and a share of the payout with the pot boss group.
constexpr int32_t kTigerGroup = 41;
constexpr int32_t kPotBossGroup = 42;
constexpr int32_t kCaiShenGroup = 43;
constexpr int32_t kDoubleGoldEvent = 4;
constexpr int32_t kXuanWuEvent = 5;
constexpr int32_t kEventPacket = 16195;
// The items of the extra points, and of the pot boss's share, the first held counting.
constexpr int32_t kExtraPointItems[] = {222, 116, 115};
constexpr int32_t kKeepShareItems[] = {223, 118, 117};

int random_between(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// A base-information value; 0 (logged as a missing row) without its row.
int32_t base_info(const char* key) {
  // The 0 for a missing row reaches the callers as an ordinary value: the contribution needed for
  // a silver torpedo becomes 0, or an item-114 kill costs nothing.
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// The first Parameter of the first item of the list that the player holds; none when it
// holds none (a held item without a Parameter gives 0).
std::optional<int32_t> first_held_parameter(const fish_space::item_owner& player, const int32_t (&items)[3]) {
  // The order of the array is the priority: with both 222 and 115 held, the Parameter of 222 is
  // used and the search ends there, so items do not add up.
  for (int32_t item : items) {
    if (player.get_item_count(item) <= 0) continue;
    const M_ItemCFGData* row = M_ItemCFG::instance()->requireData(item);
    return row && !row->mParameter.empty() ? row->mParameter[0] : 0;
  }
  return std::nullopt;
}

// The index a weighted draw over the weights gives; -1 when nothing can be drawn.
int draw_index(const std::vector<int>& weights) {
  // The index is zero-based and refers to the vector passed in, so callers must push weights in
  // the same order as the rows they look up afterwards.
  WeightRandom random;
  if (!random.init(weights)) return -1;
  return random.randIndex();
}

i_game_player* host_of(fish_space::item_owner& player) { return player.get_host_player(); }

}  // namespace

// Returns a pointer to the weight member rather than a value, so killPoints can read the same
// column from every row with row.*column. Gears without a case, such as 5, use mNorWeight.
int Fish_TherionIntegralCFGData::*integral_weight_column(int32_t gear) {
  switch (gear) {
    case 1: return &Fish_TherionIntegralCFGData::mNewGiftWeight;
    case 2: return &Fish_TherionIntegralCFGData::mNewWeight;
    case 3: return &Fish_TherionIntegralCFGData::mComWeight;
    case 4: return &Fish_TherionIntegralCFGData::mGiftWeight;
    case 6: return &Fish_TherionIntegralCFGData::mOnListWeight;
    default: return &Fish_TherionIntegralCFGData::mNorWeight;
  }
}

// Multiplies before the integer division to keep precision: a bullet rate of 1000 against a score
// of 300 gives 10000 / 300 = 33. A score of 0 or less gives 0, which also avoids dividing by zero.
int32_t tiger_drop_rate(int32_t bullet_rate, int32_t fish_score) {
  return fish_score > 0 ? bullet_rate * 10 / fish_score : 0;
}

// One beast's row of the points formula.
struct mythical_beast {
  // Key of the outer level of countBonus and contributionBonus.
  int32_t kind;
  // Key into integralRows, a separate numbering from kind.
  int32_t integral_type;
  // The day's kill count, on the counts door where it is declared.
  Tfield<int>& (play::player_counts::*daily_count)() const;
  // These texts are format strings for infoFmt and must match the arguments killPoints passes:
  // int, int, double, int here, one double for each of the two bonus texts, and one int for the
  // final text.
  const char* base_text;
  const char* contribution_text;
  const char* count_text;
  const char* final_text;
};

namespace {

// The rows are initialized by position, so a new or moved field in mythical_beast has to be
// followed in all three of them.
const mythical_beast kZhuQueRow{kZhuQue,
                                         1,
                                         &play::player_counts::MythicalZQDailyTimes,
                                         "圣兽场朱雀基础积分:%d 次数:%d 贡献:%f 话费:%d",
                                         "圣兽场朱雀积分贡献加成:%f",
                                         "圣兽场朱雀积分次数加成:%f",
                                         "圣兽场朱雀最终积分:%d"};
const mythical_beast kBaiHuRow{kBaiHu,
                                        2,
                                        &play::player_counts::MythicalBHDailyTimes,
                                        "圣兽场白虎基础积分:%d 次数:%d 贡献:%f 话费:%d",
                                        "圣兽场白虎积分贡献加成:%f",
                                        "圣兽场白虎积分次数加成:%f",
                                        "圣兽场白虎最终积分:%d"};
const mythical_beast kCaiShenRow{kCaiShen,
                                          3,
                                          &play::player_counts::MythicalCSDailyTimes,
                                          "圣兽场财神基础积分:%d 次数:%d 贡献:%f 话费:%d",
                                          "圣兽场财神积分贡献加成:%f",
                                          "圣兽场财神积分次数加成:%f",
                                          "圣兽场财神最终积分:%d"};

// Fish_RankPointParam's RankType -> the beast's kind.
int32_t beast_of_rank_type(int32_t rank_type) {
  // The 0 for an unknown rank type makes loadKillConfig skip that row.
  switch (rank_type) {
    case 1: return kZhuQue;
    case 2: return kBaiHu;
    case 3: return kCaiShen;
    default: return 0;
  }
}

void count_up(Tfield<int>& field) { field.set(field.get() + 1); }

}  // namespace

// ---- configuration and binding ----------------------------------------------------------

void MythicalGradeSys::loadKillConfig() {
  // Each table is cleared before it is filled, so loading again replaces the rows. Without this
  // the vectors of integralRows and treasureRows would hold every row twice after a second load.
  integralRows.clear();
  for (const auto& [id, row] : Fish_TherionIntegralCFG::instance()->getMapData()) {
    integralRows[row.mIntegralType].push_back(row);
  }
  treasureRows.clear();
  for (const auto& [id, row] : Fish_TherionTreasureCFG::instance()->getMapData()) {
    treasureRows[row.mDrawType].push_back(row);
  }
  levelPoints.clear();
  // Keyed by mLevel, which killPoints compares with the bullet's rate. If two rows share a level,
  // the later one in the map's order stays.
  for (const auto& [id, row] : Fish_TherionLevelCFG::instance()->getMapData()) levelPoints[row.mLevel] = row.mTherionIntegral;
  countBonus.clear();
  contributionBonus.clear();
  for (const auto& [id, row] : Fish_RankPointParam::instance()->getMapData()) {
    // Rows for other rooms are dropped here, so the bonus tables hold room 9 only and killPoints
    // needs no room check.
    if (row.mRoomID != kMythicalRoomId) continue;
    const int32_t kind = beast_of_rank_type(row.mRankType);
    if (kind == 0) continue;
    auto& table = row.mType == kCountBonusType ? countBonus : contributionBonus;
    // The inner map is sorted by threshold, which the upper_bound search in killPoints depends on.
    // A repeated threshold overwrites the earlier row.
    table[kind][row.mThresholds] = bonus_row{row.maddition, row.mMax};
  }
}

void MythicalGradeSys::fillHandlerTables() {
  // onFishDie looks the handler up by fish kind. A kind inside the 708 to 711 range without an
  // entry here would be ignored.
  killHandlers = {{kZhuQue, &MythicalGradeSys::onRosefinchEvent},
                  {kBaiHu, &MythicalGradeSys::onTigerDie},
                  {kPotBoss, &MythicalGradeSys::onBossDie},
                  {kCaiShen, &MythicalGradeSys::onCaiShenDie}};
  // The keys are the event ids that onRosefinchEvent gets from its draw, which are the ids of
  // Fish_TherionEventWeightCFG. An id without a handler runs no event.
  eventHandlers = {{1, &MythicalGradeSys::onTigerEvent},
                   {2, &MythicalGradeSys::onPointsEvent},
                   {3, &MythicalGradeSys::onCaiShenEvent},
                   {kDoubleGoldEvent, &MythicalGradeSys::onDoubleGoldEvent},
                   {kXuanWuEvent, &MythicalGradeSys::onXuanWuEvent}};
}

void MythicalGradeSys::bindRoom(play::room_binding& room) {
  // The cast gives null if the saved field is absent or has another type. The room then goes on
  // with reduced play: goldPool() reads 0, the double gold event is given weight 0, and the turn
  // rate counts as 0.
  goldPool_ = boost::dynamic_pointer_cast<Tfield<long long>>(room.own_saved_field("MythicalGoldPool"));
  scoreTurnRate_ = boost::dynamic_pointer_cast<Tfield<int>>(room.own_saved_field("MythicalScoreTurnRate"));
  if (!goldPool_ || !scoreTurnRate_) {
    get_logger()->errorFmt("神兽场 房间[%d] 金币池或积分转换率绑定失败", room.bound_room_id());
  }
}

int64_t MythicalGradeSys::goldPool() const { return goldPool_ ? goldPool_->get() : 0; }

// Returns -1 only for a null table. Another room, no scene, no living pot boss and an empty pot
// all give 0, so a caller can't tell these apart.
int MythicalGradeSys::getBossInfo(const fish_space::i_player_table* table) const {
  if (!table) return -1;
  const Fish_RoomCFGData* room = table->get_room_cfg();
  if (!room || room->mRoomID != kMythicalRoomId) return 0;
  const fish_space::fish_mgr* fishes = table->has_scene() ? table->get_fish_mgr() : nullptr;
  if (!fishes) return 0;
  const fish_space::fish_ptr boss = fishes->find_fish_by_kind(kPotBoss);
  return boss ? boss->get_boss_value() : 0;
}

void MythicalGradeSys::addDropGoldHistory(MythicalRankItem item) {
  // Drops the oldest entry before adding, so the history doesn't grow past kDropGoldHistorySize.
  if (history_.size() >= kDropGoldHistorySize) history_.pop_front();
  history_.push_back(std::move(item));
}

// ---- the dispatch -----------------------------------------------------------------------

void MythicalGradeSys::onFishDie(play::fish_killed& kill) {
  if (fish_space::item_owner_of(kill.player).get_room_id() != kMythicalRoomId) return;
  int32_t kind = kill.fish.get_fish_id();
  const bool rosefinch_bullet = kill.bullet.get_ref_item_id() == kRosefinchItem;
  // The range test relies on the four kinds being consecutive, from kZhuQue to kCaiShen.
  if (!rosefinch_bullet && (kind < kZhuQue || kind > kCaiShen)) return;
  if (rosefinch_bullet) {
    // Clears the gold the hit fish would have paid. If the zhuQue handler returns before setting
    // its own payout, the kill pays 0 rather than that fish's gold.
    kill.reward.gold = 0;
    counters_.giftLotteryCount += 1;
    kind = kZhuQue;
  }
  const auto handler = killHandlers.find(kind);
  if (handler == killHandlers.end()) return;
  // An exception ends only this handler's work and is logged. Whatever the handler had already
  // changed, such as the reward, counters or pool, stays changed.
  try {
    (this->*handler->second)(kill);
  } catch (const std::exception& e) {
    get_logger()->errorFmt("神兽场 击杀[%d] 处理失败: %s", kind, e.what());
  }
}

void MythicalGradeSys::onBossRemoved(play::fish_left& left) {
  if (left.fish.get_fish_id() == kPotBoss) counters_.escapeGold += left.fish.get_boss_value();
}

// ---- the points formula -----------------------------------------------------------------

int32_t MythicalGradeSys::killPoints(const mythical_beast& b, play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  CLOG* log = get_logger();
  RoomWeightMgr* weights = player.get_systems()->peek_sys<RoomWeightMgr>();
  const int32_t gear = weights ? weights->getWeightGear() : RoomWeightMgr::kDefaultGear;
  // Without a row to draw the kill scores nothing.
  const auto rows = integralRows.find(b.integral_type);
  std::vector<int> column;
  if (rows != integralRows.end()) {
    column.reserve(rows->second.size());
    for (const Fish_TherionIntegralCFGData& row : rows->second) column.push_back(row.*integral_weight_column(gear));
  }
  // A missing integral type leaves the column empty, so the draw fails and the return below keeps
  // the end iterator from being dereferenced.
  const int drawn = draw_index(column);
  if (drawn < 0) {
    log->errorFmt("神兽场 Fish_TherionIntegralCFG IntegralType[%d] 档位[%d] 权重未抽出积分", b.integral_type, gear);
    kill.reward.point = 0;
    return kill.reward.addpoint = 0;
  }
  const Fish_TherionIntegralCFGData& drawn_row = rows->second[static_cast<size_t>(drawn)];
  int points = random_between(drawn_row.mMinIntegral, drawn_row.mMaxIntegral);
  const double contribution_value = player.ContributionValue().get();
  // Thresholds are compared with whole contribution, the fraction cut off: 99.9 does not reach a
  // threshold of 100.
  const auto contribution = static_cast<int32_t>(contribution_value);
  // Today's count including this kill, since the handlers raise the stored field only afterwards.
  // The first kill of the day is looked up as 1.
  const int32_t times = (static_cast<const play::player_counts&>(player).*b.daily_count)().get() + 1;
  log->infoFmt(b.base_text, points, times, contribution_value, static_cast<int>(player.get_ticket()));

  double bonus = 0.0;
  const bonus_row* cap = nullptr;
  // The highest threshold reached, if any.
  auto reached = [](const std::map<int32_t, std::map<int32_t, bonus_row>>& table, int32_t kind,
                    int32_t value) -> const bonus_row* {
    const auto rows = table.find(kind);
    if (rows == table.end()) return nullptr;
    // upper_bound finds the first threshold above the value, so the entry before it is the highest
    // one reached. With thresholds 10 and 50, a value of 5 gives none, 10 and 49 give the row for
    // 10, and 50 gives the row for 50.
    auto above = rows->second.upper_bound(value);
    if (above == rows->second.begin()) return nullptr;
    return &std::prev(above)->second;
  };
  if (const bonus_row* row = reached(contributionBonus, b.kind, contribution)) {
    // Additions are in ten-thousandths: 1500 means 15 percent.
    bonus += row->addition * 0.0001;
    cap = row;
    log->infoFmt(b.contribution_text, row->addition * 0.0001);
  }
  if (const bonus_row* row = reached(countBonus, b.kind, times)) {
    bonus += row->addition * 0.0001;
    // When both bonuses apply, the count row's max replaces the contribution row's as the cap.
    cap = row;
    log->infoFmt(b.count_text, row->addition * 0.0001);
  }
  // The bonuses are summed before multiplying, not compounded, and the fraction is cut off. The
  // cap exists only if a bonus row was reached, and the level points come after it, so the result
  // can exceed max.
  points = static_cast<int>(points * (1.0 + bonus));
  if (cap && points > cap->max) points = cap->max;

  const int32_t rate = kill.bullet.get_rate();
  // The rate must match a level exactly; otherwise no level points are added.
  if (const auto level = levelPoints.find(rate); level != levelPoints.end()) {
    log->infoFmt("积分:%d 炮倍:%d 炮倍积分:%d", points, rate, level->second);
    points += level->second;
  }
  kill.reward.point = points;
  // Without any of the items, addpoint keeps the value the reward came with.
  if (const std::optional<int32_t> percent = first_held_parameter(player, kExtraPointItems)) {
    kill.reward.addpoint = static_cast<int32_t>(points * 0.01 * *percent);
  }
  const int32_t final_points = kill.reward.point + kill.reward.addpoint;
  log->infoFmt(b.final_text, final_points);
  return final_points;
}

// Draws in two steps: a row by weight, then a multiple between that row's two rates. Both callers
// take 0 as a failed draw and leave before paying or scoring.
int32_t MythicalGradeSys::drawMultiple(int32_t draw_type) const {
  const auto rows = treasureRows.find(draw_type);
  if (rows == treasureRows.end()) return 0;
  std::vector<int> weights;
  weights.reserve(rows->second.size());
  for (const Fish_TherionTreasureCFGData& row : rows->second) weights.push_back(row.mRosefinchWeight);
  const int drawn = draw_index(weights);
  if (drawn < 0) return 0;
  const Fish_TherionTreasureCFGData& row = rows->second[static_cast<size_t>(drawn)];
  if (row.mRosefinchRate.size() < 2) {
    get_logger()->errorFmt("Fish_TherionTreasureCFG ID[%d] RosefinchRate 少于两个值", row.mID);
    return 0;
  }
  return random_between(row.mRosefinchRate[0], row.mRosefinchRate[1]);
}

// ---- the beasts -------------------------------------------------------------------------

void MythicalGradeSys::onTigerDie(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  fish_space::i_player_table* table = player.get_table();
  if (!table) return;
  CLOG* log = get_logger();
  const int32_t rate = kill.bullet.get_rate();
  const int32_t drop_rate = tiger_drop_rate(rate, kill.fish.get_score());
  const int32_t roll = enable_random<mt19937>::get_instance()->rand_percent();
  log->infoFmt("白虎死亡 鱼雷判断 掉率%d 随机值%d", drop_rate, roll);
  if (tiger_drops(drop_rate, roll)) {
    const int32_t need = base_info("TherionTiger");
    Tfield<double>& contribution = player.ContributionValue();
    log->infoFmt("掉落成功 需要贡献:%d 玩家贡献:%f", need, contribution.get());
    int32_t item = kBronzeTorpedo;
    // Enough contribution buys the silver torpedo; otherwise the drop still happens as a bronze
    // one and no contribution is taken.
    if (contribution.get() >= need) {
      contribution.set(contribution.get() - need);
      log->infoFmt("玩家<%d>增加贡献:%d 当前贡献:%f 新手贡献:%f", static_cast<int>(player.get_player_id()), -need,
                   contribution.get(), player.NewPlayerContributionValue().get());
      item = kSilverTorpedo;
      counters_.silverTorpedoOutlay += 1;
      log->infoFmt("白银鱼雷掉落成功玩家贡献:%f", contribution.get());
    } else {
      counters_.normalTorpedoOutlay += 1;
      log->info("白银鱼雷掉落成功失败贡献不足 掉落青铜鱼雷");
    }
    kill.reward.items.push_back({item, 1});
    (void)player.add_item(item, 1, kTorpedoReason, std::string());
    // The torpedo's gold value is booked as room outlay, as gold payouts are in the other
    // handlers. Without an item row nothing is booked.
    if (const M_ItemCFGData* row = M_ItemCFG::instance()->requireData(item)) table->add_room_outlay(row->mGoldValue);
  }
  const int32_t final_points = killPoints(kBaiHuRow, kill);
  // The three point arguments of addPoints are zhuQue, baiHu and caiShen in that order; each
  // handler fills its own and passes 0 for the others.
  addPoints(host_of(player), 0, final_points, 0);
  player.add_task_progress(kTaskBaiHu, final_points, kBaiHu, 0);
  count_up(player.MythicalBHDailyTimes());
  if (fish_space::db_log* db = log_db()) {
    fish_space::write_mythical_boss(*db, static_cast<int>(player.get_player_id()), kBaiHu, rate,
                                    kill.fish.get_score(), final_points);
  }
  addDropGoldHistory({player.get_nickname(), static_cast<int32_t>(player.get_player_id()), kBaiHu, 0, rate, 0,
                      kill.reward.gold});
  log->infoFmt("白虎死亡 白虎积分:%d", final_points);
}

// A failed draw returns before any change, so the reward keeps the gold it came with and no
// points, count or history are recorded.
void MythicalGradeSys::onCaiShenDie(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  fish_space::i_player_table* table = player.get_table();
  if (!table) return;
  const int32_t multiple = drawMultiple(kCaiShenDraw);
  if (multiple == 0) {
    get_logger()->error("神兽场 财神 Fish_TherionTreasureCFG DrawType 2 未抽出倍数; 击杀照常结算");
    return;
  }
  const int32_t rate = kill.bullet.get_rate();
  kill.fish.set_score(multiple);
  // The drawn multiple takes the place of the fish's score: a rate of 100 and a multiple of 80 pay
  // 8000.
  kill.reward.gold = rate * multiple;
  const int32_t final_points = killPoints(kCaiShenRow, kill);
  addPoints(host_of(player), 0, 0, final_points);
  table->add_room_outlay(kill.reward.gold);
  // Must stay after killPoints, which already counts this kill as one more than the stored value.
  count_up(player.MythicalCSDailyTimes());
  if (fish_space::db_log* db = log_db()) {
    fish_space::write_mythical_fish_rate(*db, kCaiShen, multiple);
  }
  // Progress is measured in the drawn multiple here, while baiHu reports points and the pot boss
  // reports gold.
  player.add_task_progress(kTaskCaiShen, multiple, kCaiShen, 0);
  if (fish_space::db_log* db = log_db()) {
    fish_space::write_mythical_boss(*db, static_cast<int>(player.get_player_id()), kCaiShen, rate, multiple,
                                    final_points);
  }
  addDropGoldHistory({player.get_nickname(), static_cast<int32_t>(player.get_player_id()), kCaiShen, 0, rate,
                      multiple, kill.reward.gold});
  get_logger()->infoFmt("财神死亡 财神积分:%d", final_points);
}

// Pays the boss's stored value as it is, without multiplying by the bullet rate. A missing table
// only skips the outlay booking; the player is still paid.
void MythicalGradeSys::onBossDie(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  const int32_t pot = kill.fish.get_boss_value();
  addDropGoldHistory({player.get_nickname(), static_cast<int32_t>(player.get_player_id()), kPotBoss, 0,
                      kill.bullet.get_rate(), 0, pot});
  kill.reward.gold = pot;
  if (fish_space::i_player_table* table = player.get_table()) table->add_room_outlay(pot);
  player.add_task_progress(kTaskPotBoss, pot, kPotBoss, 0);
}

// ---- the rosefinch and its events --------------------------------------------------------

void MythicalGradeSys::onRosefinchEvent(play::fish_killed& kill) {
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  fish_space::i_player_table* table = player.get_table();
  if (!table) return;
  CLOG* log = get_logger();
  const int32_t multiple = drawMultiple(kZhuQueDraw);
  if (multiple == 0) {
    log->error("神兽场 朱雀 Fish_TherionTreasureCFG DrawType 1 未抽出倍数; 击杀照常结算");
    return;
  }
  if (fish_space::db_log* db = log_db()) fish_space::write_mythical_fish_rate(*db, kZhuQue, multiple);
  // Tells a real zhuQue from another fish killed by an item-114 bullet. It selects the event
  // weight column and whether the kill enters the history.
  const bool beast_itself = kill.fish.get_fish_id() == kZhuQue;
  const int32_t rate = kill.bullet.get_rate();
  // The bullet is tested before the fish, so an item-114 bullet that kills a real zhuQue also
  // takes this branch and ignores the bullet rate.
  if (kill.bullet.get_ref_item_id() == kRosefinchItem) {
    const int32_t cost = base_info("RosefinchTreasure");
    (void)player.use_item(kRosefinchItem, 1, kRosefinchReason);
    (void)player.change_gold_now(-static_cast<int64_t>(cost), kRosefinchReason, true);
    table->add_room_income(cost);
    // A multiple of 30 pays 30 × 500 = 15000.
    kill.reward.gold = multiple * kRosefinchTreasureGold;
  } else {
    kill.reward.gold = rate * multiple;
  }

  bool double_allowed = false;
  if (goldPool_) {
    const Fish_BaseInfoData* share = Fish_BaseInfo::instance()->requireData("TherionDoubleEvent");
    // The share is in thousandths of the payout: gold of 20000 with a value of 50 adds 1000 to the
    // pool.
    const auto add = static_cast<int32_t>(kill.reward.gold * 0.001 * (share ? share->mValue : 0));
    goldPool_->set(goldPool_->get() + add);
    log->infoFmt("朱雀双倍金币池 增加:%d 当前:%d", add, static_cast<int>(goldPool_->get()));
    // Tested after this kill's share went in. A pool of 19500 plus 1000 covers a payout of 20000,
    // so doubling is allowed. The double event later takes out exactly this payout, so the test
    // keeps the pool from going below zero.
    double_allowed = static_cast<int64_t>(kill.reward.gold) <= goldPool_->get();
  }

  const Fish_TherionEventWeightCFG& events = *Fish_TherionEventWeightCFG::instance();
  std::vector<int> weights;
  for (int id = 1; id <= static_cast<int>(events.getSize()); ++id) {
    const Fish_TherionEventWeightCFGData* row = events.getData(id);
    if (!row) continue;
    int weight = beast_itself ? row->mEventWeight : row->mTreasureWeight;
    // The weight is set to 0 instead of leaving the entry out, because the event id comes from the
    // position in the list and later events would otherwise shift down by one.
    if (id == kDoubleGoldEvent && !double_allowed) weight = 0;
    weights.push_back(weight);
  }
  // The draw is zero-based and event ids start at 1. A failed draw gives 0, which has no handler:
  // the kill still pays its base gold and is broadcast with event 0.
  const int32_t event = draw_index(weights) + 1;
  if (const auto handler = eventHandlers.find(event); handler != eventHandlers.end()) {
    (this->*handler->second)(kill);
    // Counted only once the handler has returned, so an event that throws is not counted.
    counters_.events[event] += 1;
  }
  // Kills that draw the xuanWu event, and item-114 kills of other fish, stay out of the history.
  if (event != kXuanWuEvent && beast_itself) {
    addDropGoldHistory({player.get_nickname(), static_cast<int32_t>(player.get_player_id()), kZhuQue, event, rate,
                        multiple, kill.reward.gold});
  }
  table->add_room_outlay(kill.reward.gold);
  broadcastEvent(kill, event, multiple);
}

// Reads gold and points from the reward, so it must run after the event handler. Only the points
// event computes points for a zhuQue kill; with the other events the two point fields go out as
// the reward holds them.
void MythicalGradeSys::broadcastEvent(play::fish_killed& kill, int32_t event, int32_t multiple) {
  fish_space::i_player_table* table = fish_space::item_owner_of(kill.player).get_table();
  if (!table) return;
  // The static cast is unchecked and relies on kEventPacket being the id of this message type. A
  // null from create_object stays null through the cast and is caught below.
  auto message = boost::static_pointer_cast<fish_protocols::packetl2c_bc_trigger_mythical_palace_event>(
      packet_manager::get_instance()->create_object(kEventPacket));
  if (!message) {
    get_logger()->errorFmt("神兽场 消息[%d] 创建失败", kEventPacket);
    return;
  }
  message->set_playerid(static_cast<int32_t>(fish_space::item_owner_of(kill.player).get_player_id()));
  message->set_eventid(event);
  message->set_bossrate(multiple);
  message->set_gold(kill.reward.gold);
  message->set_droppoints(kill.reward.point);
  message->set_droppointsex(kill.reward.addpoint);
  table->broadcast(static_cast<uint16_t>(kEventPacket), message);
}

void MythicalGradeSys::onTigerEvent(play::fish_killed& kill) {
  get_logger()->info("朱雀触发事件:白虎");
  fish_space::i_player_table* table = fish_space::item_owner_of(kill.player).get_table();
  if (table && table->has_scene()) (void)table->trigger_boss(kTigerGroup, 0);
}

// Adds points on top of the gold already set. The zhuQue daily count rises only here, so its count
// bonus follows the number of points events and not the number of zhuQue kills.
void MythicalGradeSys::onPointsEvent(play::fish_killed& kill) {
  get_logger()->info("朱雀触发事件:积分");
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  const int32_t final_points = killPoints(kZhuQueRow, kill);
  addPoints(host_of(player), final_points, 0, 0);
  count_up(player.MythicalZQDailyTimes());
  if (fish_space::db_log* db = log_db()) {
    // Logs the fish that was hit, so an item-114 kill can record a kind other than zhuQue.
    fish_space::write_mythical_boss(*db, static_cast<int>(player.get_player_id()), kill.fish.get_fish_id(),
                                    kill.bullet.get_rate(), kill.reward.gold, final_points);
  }
}

void MythicalGradeSys::onCaiShenEvent(play::fish_killed& kill) {
  get_logger()->info("朱雀触发事件:财神");
  fish_space::i_player_table* table = fish_space::item_owner_of(kill.player).get_table();
  if (table && table->has_scene()) (void)table->trigger_boss(kCaiShenGroup, 0);
}

// The pool pays the second half: with a payout of 20000 and 20500 in the pool, the player gets
// 40000 and 500 remains. event4Gold adds up the extra half only.
void MythicalGradeSys::onDoubleGoldEvent(play::fish_killed& kill) {
  get_logger()->info("朱雀触发事件:双倍金币");
  const int32_t payout = kill.reward.gold;
  counters_.event4Gold += payout;
  if (goldPool_) goldPool_->set(goldPool_->get() - payout);
  get_logger()->infoFmt("朱雀双倍金币池 减少:%d 当前:%d", payout, static_cast<int>(goldPool()));
  kill.reward.gold = payout * 2;
}

// Moves the payout into a new pot boss and leaves the player the share given by a held item. With
// gold of 10000, a Parameter of 30 and a turn rate of 50, 7000 is moved, the player keeps 3000,
// and trigger_boss receives 7000 × 0.01 × 50 = 3500.
void MythicalGradeSys::onXuanWuEvent(play::fish_killed& kill) {
  get_logger()->info("朱雀触发事件:玄武");
  const int32_t turn_rate = scoreTurnRate_ ? scoreTurnRate_->get() : 0;
  // Without any of the keep-share items the whole payout is moved and the kill pays the player 0.
  int32_t moved = kill.reward.gold;
  if (const std::optional<int32_t> kept = first_held_parameter(fish_space::item_owner_of(kill.player), kKeepShareItems)) {
    moved = static_cast<int32_t>(kill.reward.gold * 0.01 * (100 - *kept));
  }
  kill.reward.gold -= moved;
  fish_space::i_player_table* table = fish_space::item_owner_of(kill.player).get_table();
  if (table && table->has_scene()) {
    (void)table->trigger_boss(kPotBossGroup, static_cast<int32_t>(moved * 0.01 * turn_rate));
  }
}

}  // namespace fish_mythical_grade
