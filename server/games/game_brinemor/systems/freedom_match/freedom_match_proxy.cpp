/*
 * Holds one player's freedom match record for one room and plugs it into the common play code.
 * Firing is passed on to the match system, and the gold asked for is the record's bullet count. A
 * run starts with beginMatch, which counts the join and sets the bonus buff; at its end
 * calcSettleRate must come before settlePoints, which clears the score and the buffs the rate is
 * taken from. Both beginMatch and settlePoints store the record.
 */
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"

#include <algorithm>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

// The methods below address fields by index, so a row's position has to agree with the index
// constant of its field; a new row needs its constant at the same place.
const record_row kFreedomRows[] = {
    {"player_id", e_field_int32},
    {"roomId", e_field_int8},
    {"score", e_field_int32},
    {"bulletCount", e_field_int32},
    {"rankScore", e_field_int32},
    {"joinCount", e_field_int16},
    {"viplv", e_field_int16},
    {"headid", e_field_int16},
    {"frameid", e_field_int16},
    {"state", e_field_int8},
    {"isrobot", e_field_bool},
    {"genTime", e_field_time},
    {"leftSecond", e_field_double},
    {"BuffCheck", e_field_map, make_record_map<BuffMap>},
    {"nickName", e_field_string},
};

boost::shared_ptr<FreedomMatchSys> freedom() { return GlobalSysMgr::get_instance()->get_sys<FreedomMatchSys>(); }

}  // namespace

FishPlayerFreedomMatchProxy::FishPlayerFreedomMatchProxy(const std::string& collection)
    : match_record(collection, kFreedomRows, std::size(kFreedomRows), true) {}

// Changes nothing in either case and only answers: 100 and 0 are accepted, -1 is refused.
bool FishPlayerFreedomMatchProxy::changeGold(logic_player*, int64_t delta, int32_t, bool) {
  // The match's bullets are no money: nothing is bought with them.
  return delta >= 0;
}

// Callers that ask for gold see the bullets left in the match, not the player's own money.
int64_t FishPlayerFreedomMatchProxy::getGold(logic_player*) { return get_int(bulletCount); }

void FishPlayerFreedomMatchProxy::onBulletUsed(logic_player* player) {
  if (auto sys = freedom()) sys->onBulletUsed(item_owner_or_null(player));
}

int32_t FishPlayerFreedomMatchProxy::checkFire(logic_player* player, bool violent) {
  auto sys = freedom();
  // Without the system nobody can take a bullet off the record, so the shot is refused; the two
  // notifications around this method then simply do nothing.
  return sys ? sys->useBullet(item_owner_or_null(player), violent) : kFireRefused;
}

void FishPlayerFreedomMatchProxy::onFireRefused(logic_player* player, bool violent) {
  if (auto sys = freedom()) sys->onFireRefused(item_owner_or_null(player), violent);
}

// Player and room together form the key, so a player has a separate record in each room.
bson_doc FishPlayerFreedomMatchProxy::key_query() const {
  return bson_doc()
      .add("player_id", static_cast<int>(get_int(player_id)))
      .add("roomId", static_cast<int>(get_int(roomId)));
}

bool FishPlayerFreedomMatchProxy::load(int32_t id, int32_t room) {
  set_int(player_id, id);
  set_int(roomId, room);
  // The two values only say which record to look for. Clearing their marks keeps them from
  // counting as edits to be saved.
  field(player_id).set_changed(false);
  field(roomId).set_changed(false);
  return load_by_key();
}

void FishPlayerFreedomMatchProxy::resetDaily() {
  for (std::size_t f : {state, score, rankScore, bulletCount}) set_int(f, 0);
  buffs().clear();
  // The buffs are emptied in place, not through a field setter, so the field is marked by hand;
  // beginMatch and settlePoints do the same.
  field(BuffCheck).set_changed(true);
  set_int(joinCount, 0);
  set_int(genTime, ToolHelper::get_instance()->getTodayZeroTime());
}

void FishPlayerFreedomMatchProxy::beginMatch(item_owner*) {
  // Raised first, because the join bonus below is worked out from the new count.
  add_int(joinCount, 1);
  set_int(score, 0);
  buffs().clear();
  const long long joins = get_int(joinCount);
  // The first join of the day gives 0, the second 2, the third 4, up to kJoinBonusCap. The limit
  // is applied in long long, before the value is narrowed to 16 bits.
  buffs().addBuff(kBuffJoin, static_cast<uint16_t>(std::min<long long>(2 * joins - 2, kJoinBonusCap)), 0);
  field(BuffCheck).set_changed(true);
  const long long today = ToolHelper::get_instance()->getTodayZeroTime();
  if (get_int(genTime) != today) set_int(genTime, today);
  (void)store();
}

// Adds the join bonus to the score and reports both parts. A score of 1000 with a rate of 4 gives
// base 1000, bonus 40 and a new score of 1040; a score of 130 gives 5.2, cut to 5. A second call
// would add a bonus on top of the first, so it may run once per settlement.
void FishPlayerFreedomMatchProxy::calcSettleRate(int32_t& base, int32_t& bonus) {
  settleBonus = buffs().getBuffRate(kBuffJoin);
  const int32_t s = static_cast<int32_t>(get_int(score));
  base = s;
  bonus = static_cast<int32_t>(s * 0.01 * settleBonus);
  set_int(score, s + bonus);
}

void FishPlayerFreedomMatchProxy::settlePoints() {
  // Keeps the best run: a rank score of 1100 stays when this run made 900. It must come before the
  // score is set to 0.
  if (get_int(rankScore) < get_int(score)) set_int(rankScore, get_int(score));
  get_logger()->infoFmt("结算自由场积分:%d", static_cast<int>(get_int(rankScore)));
  set_int(score, 0);
  set_int(bulletCount, 0);
  set_double(leftSecond, 0.0);
  buffs().clear();
  field(BuffCheck).set_changed(true);
  (void)store();
}

}  // namespace fish_space
