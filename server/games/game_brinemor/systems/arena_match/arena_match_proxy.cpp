/*
 * Keeps one player's arena record and closes its rounds, while gold goes straight to the wallet
 * and shot handling goes on to ArenaMatchSys. During a round the system adds to score, fireCount
 * and totalRate. At its end calcSettleRate must come first, as it adds the bonus to the score, and
 * settleWeekPoints second, as it books that score into the day and week points and then clears it.
 * The lists are edited through references, so their fields have to be marked as changed by hand.
 */
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/tables/fish_arenaturretcfg.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace fish_space {

namespace {

// The rows must stay in the order of the enum in the header, since fields are reached by index:
// score is 1 in both, nickName 20. A row inserted in one place only would shift the later fields
// onto wrong names and types.
const record_row kArenaRows[] = {
    {"player_id", e_field_int32},
    {"score", e_field_int32},
    {"bulletCount", e_field_int32},
    {"fireCount", e_field_int32},
    {"weekPoints", e_field_int32},
    {"dayPoints", e_field_int32},
    {"totalRate", e_field_int32},
    {"joinCount", e_field_int16},
    {"viplv", e_field_int16},
    {"headid", e_field_int16},
    {"frameid", e_field_int16},
    {"questGroup", e_field_int8},
    {"isrobot", e_field_bool},
    {"genTime", e_field_time},
    {"week", e_field_int32},
    {"leftSecond", e_field_double},
    {"DayScoreCheck", e_field_map, make_record_map<dayScoreMap>},
    {"BuffCheck", e_field_map, make_record_map<BuffMap>},
    {"QuestCheck", e_field_map, make_record_map<QuestMap>},
    {"KillCheck", e_field_map, make_record_map<KillMap>},
    {"nickName", e_field_string},
};

// The same range stands in arena_match_sys.cpp for the end notice. Buffs 6 and 7 lie outside it
// and so add nothing to the settlement.
constexpr int32_t kFirstSettleBuff = 1;
constexpr int32_t kLastSettleBuff = 5;

// Looked up anew at each call; the result is null when the system is not there, which the callers
// check.
boost::shared_ptr<ArenaMatchSys> arena() { return GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>(); }

}  // namespace

FishPlayerArenaMatchProxy::FishPlayerArenaMatchProxy(const std::string& collection)
    : match_record(collection, kArenaRows, std::size(kArenaRows), true) {}

bool FishPlayerArenaMatchProxy::changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) {
  return player && play::wallet_of(*player).change_gold(delta, reason, notify);
}

int64_t FishPlayerArenaMatchProxy::getGold(logic_player* player) { return player ? play::wallet_of(*player).get_gold() : 0; }

void FishPlayerArenaMatchProxy::onBulletUsed(logic_player* player) {
  if (auto sys = arena()) sys->onBulletUsed(item_owner_or_null(player));
}

int32_t FishPlayerArenaMatchProxy::checkFire(logic_player* player, bool violent) {
  auto sys = arena();
  // Without the system no bullet can be charged, so the shot is refused.
  return sys ? sys->useBullet(item_owner_or_null(player), violent) : kFireRefused;
}

void FishPlayerArenaMatchProxy::onFireRefused(logic_player* player, bool violent) {
  if (auto sys = arena()) sys->onFireRefused(item_owner_or_null(player), violent);
}

bson_doc FishPlayerArenaMatchProxy::key_query() const {
  return bson_doc().add("player_id", static_cast<int>(get_int(player_id)));
}

bool FishPlayerArenaMatchProxy::load(int32_t id) {
  // The key has to be set before load_by_key, because key_query reads it from this field. Its
  // changed mark is taken back since it is a search key here, not a new value to save.
  set_int(player_id, id);
  field(player_id).set_changed(false);
  return load_by_key();
}

// The saved day scores and weekPoints are left alone, as the week's sum reaches across days.
// Setting joinCount to 0 also makes the next join free again.
void FishPlayerArenaMatchProxy::resetDaily() {
  for (std::size_t f : {dayPoints, score, bulletCount, totalRate, fireCount}) set_int(f, 0);
  buffs().clear();
  quests().clear();
  field(BuffCheck).set_changed(true);
  field(QuestCheck).set_changed(true);
  set_int(joinCount, 0);
  ToolHelper* clock = ToolHelper::get_instance();
  set_int(genTime, clock->getTodayZeroTime());
  set_int(week, clock->getWeekIndex());
}

void FishPlayerArenaMatchProxy::calcSettleRate(int32_t& base, int32_t& bonus) {
  settleBonus = 0;
  const M_VIPProfitCFGData* vip = M_VIPProfitCFG::instance()->requireData(static_cast<int>(get_int(viplv)));
  // Set before the check for shots, so the end notice can show the VIP buff even for a round in
  // which no shot was fired.
  buffs().addBuff(kBuffVip, static_cast<uint16_t>(vip ? vip->mArenaUp : 0), 0);
  const int32_t s = static_cast<int32_t>(get_int(score));
  base = s;
  bonus = 0;
  const int32_t fires = static_cast<int32_t>(get_int(fireCount));
  // Guards the division below. The score stays as it is and settleBonus remains 0.
  if (fires == 0) return;
  const int32_t total = static_cast<int32_t>(get_int(totalRate));
  const int32_t average = total / fires;
  get_logger()->infoFmt("累积炮倍:%d 子弹数:%d 结算炮倍:%d", total, fires, average);
  Fish_ArenaTurretCFG* rates = Fish_ArenaTurretCFG::instance();
  // Goes from the highest row down and stops at the first whose mOpenRate the average reaches, so
  // the thresholds must rise with the row number. With thresholds 1, 100 and 500, an average of
  // 120 skips row 3 and takes row 2.
  for (int n = static_cast<int>(rates->getSize()); n >= 1; --n) {
    const Fish_ArenaTurretCFGData* row = rates->getData(n);
    if (!row || average < row->mOpenRate) continue;
    get_logger()->infoFmt("炮倍定档:%d 加成:%d", row->mID, row->mArenaIntegral);
    buffs().addBuff(kBuffRate, static_cast<uint16_t>(row->mArenaIntegral), 0);
    break;
  }
  for (int32_t id = kFirstSettleBuff; id <= kLastSettleBuff; ++id) settleBonus += buffs().getBuffRate(id);
  // A score of 1000 with buffs summing to 15 gives a bonus of 150. The record's score becomes
  // 1150, while base still reports 1000.
  bonus = static_cast<int32_t>(s * 0.01 * settleBonus);
  set_int(score, s + bonus);
}

void FishPlayerArenaMatchProxy::settleWeekPoints() {
  // The order matters: the day's best takes in the score first, the week's sum is then formed from
  // the updated days, and only afterwards is the score cleared for the next round.
  set_int(dayPoints, dayScores().updateBest(ToolHelper::get_instance()->getTodayZeroTime(),
                                            static_cast<int32_t>(get_int(score))));
  set_int(weekPoints, dayScores().sumBestScores());
  get_logger()->infoFmt("结算周积分:%d", static_cast<int>(get_int(weekPoints)));
  field(DayScoreCheck).set_changed(true);
  for (std::size_t f : {fireCount, score, totalRate, bulletCount}) set_int(f, 0);
  set_double(leftSecond, 0.0);
  buffs().clear();
  quests().clear();
  kills().clear();
  // The marks are set before store so that the emptied lists count as changes.
  for (std::size_t f : {BuffCheck, QuestCheck, KillCheck}) field(f).set_changed(true);
  (void)store();
}

}  // namespace fish_space
