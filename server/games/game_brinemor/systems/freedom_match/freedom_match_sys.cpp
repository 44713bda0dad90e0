/*
 * Runs the freedom match from a stage's opening to its settlement. A join fills the player's kept
 * record with bullets and time; shots then take bullets from it and kills add to its score. The
 * last bullet, the clock, leaving the table and the stage's end lead to settleRun, which logs the
 * run, turns its score into a top score and updates the room's live list. The phase hooks decide
 * when kills are heard and when records and lists are let go. Configuration must be loaded first,
 * as it creates the lists.
 */
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "fish_match.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/tables/fish_arenafreerankingcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

using fish_space::FishPlayerFreedomMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::item_owner;
using Freedom = fish_space::FishPlayerFreedomMatchProxy;

namespace {

using match::kResultFail;
using match::kResultSuccess;
constexpr int32_t kResultItemNotEnough = 86;
constexpr int32_t kViolentCost = 2;
// The buff whose rate raises the points of a kill at once; the join buff, kBuffJoin, counts only
// when the run is settled.
constexpr int32_t kBuffKillBonus = 6;
constexpr int32_t kSkillStatesEnded[] = {5, 17};
constexpr int32_t kRooms[] = {FreedomMatchSys::kFirstRoom, FreedomMatchSys::kSecondRoom};

// Looked up anew on each call, so the result can be empty and callers test it.
boost::shared_ptr<FreedomMatchSys> freedom() { return GlobalSysMgr::get_instance()->get_sys<FreedomMatchSys>(); }

bool freedom_room(int32_t room_id) {
  return room_id == FreedomMatchSys::kFirstRoom || room_id == FreedomMatchSys::kSecondRoom;
}

// Goes by the room table, where freedom_room goes by the two fixed ids; a room without a row is no
// freedom room. onFishDie asks for both.
bool freedom_type_room(int32_t room_id) {
  const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room_id);
  return row && row->mRoomType == FreedomMatchSys::kFreedomRoomType;
}

using match::id_of;

int32_t shot_cost(bool violent) { return violent ? kViolentCost : 1; }

// value x 0.01 x percent in double precision, cut toward zero.
int32_t percent_of(int32_t value, int32_t percent) {
  // 250 at 15 percent is 37.5 and gives 37. Working in double also keeps value x percent from
  // overflowing int32_t on the way.
  return static_cast<int32_t>(static_cast<double>(value) * 0.01 * static_cast<double>(percent));
}

// A freedom room's shots are paid in match bullets, not gold; its golden fish pay whole
// and its kills advance no kill task; its shots are not counted in the play statistics. It
// seats no one between stages and shows the player's run score on his seat.
class freedom_room_rules : public play::room_rules {
 public:
  bool shots_cost_gold() const override { return false; }
  bool splits_golden_fish() const override { return false; }
  bool counts_kill_quests() const override { return false; }
  bool refuses_seating() const override {
    const auto sys = freedom();
    // A system that is not there counts as a closed stage, so seating is refused.
    return !sys || !sys->isOpen();
  }
  bool counts_shot_statistics() const override { return false; }
  std::optional<int32_t> seat_point(const fish_space::item_owner& player) const override {
    const auto sys = freedom();
    // This lookup takes just what is already kept and starts no read, so the seat shows 0 until
    // the player's record has arrived.
    const FreedomMatchSys::record_ptr record =
        sys ? sys->getPlayer(player.get_room_id(), id_of(player)) : FreedomMatchSys::record_ptr();
    return record ? static_cast<int32_t>(record->get_int(Freedom::score)) : 0;
  }
};

}  // namespace

FreedomMatchSys::FreedomMatchSys() = default;
FreedomMatchSys::~FreedomMatchSys() = default;

// The rules object holds no state and finds the system at each question, so it can be registered
// before the system exists.
void FreedomMatchSys::register_rules() {
  (void)play::register_room_type_rules(kFreedomRoomType, std::make_shared<freedom_room_rules>());
}

// ---- life cycle ------------------------------------------------------------------------

void FreedomMatchSys::init() {
  // Goes before the phases and records start: it creates the rank lists and sets the fee, bullet
  // and turret values that their callbacks and the joins use.
  loadConfig();
  rank_refresh_ = 0.0;
  kills_.reset();
  match::match_phases::hooks hooks;
  hooks.name = "自由场";
  hooks.period_room = kFirstRoom;
  hooks.rooms = {kFirstRoom, kSecondRoom};
  hooks.opened = [this] { opened(); };
  hooks.open_tick = [this](double elapsed) { tickStage(elapsed); };
  hooks.ending = [this] { ending(); };
  hooks.closed = [] { return true; };
  hooks.settle = [this] { settleEnded(); };
  phases_.start(std::move(hooks));

  match::match_records<Freedom>::rules rules;
  rules.kind = FishPlayerProxyBase::kKindFreedom;
  rules.collection = tbl_freedomMatchPlayer;
  rules.rooms = {kFirstRoom, kSecondRoom};
  rules.key = [](Freedom& record, int32_t id, int32_t room) {
    record.set_int(Freedom::player_id, id);
    // The key is written and then marked unchanged, so that merely naming a record does not make
    // it look modified.
    record.set_int(Freedom::roomId, room);
    record.field(Freedom::player_id).set_changed(false);
    record.field(Freedom::roomId).set_changed(false);
  };
  rules.plays_in = [](const item_owner& player, int32_t room) { return player.get_room_id() == room; };
  rules.seats = freedom_room;
  rules.open = [this] { return isOpen(); };
  // Leaving the table ends a run with the same reason as running out of time. A record with no
  // time left has no run, and settling it again would log a second score. The player is passed on,
  // so settleRun need not look him up in the lobby.
  rules.table_left = [this](item_owner& player, const record_ptr& record) {
    record->setRemainTime(0);
    if (record->get_double(Freedom::leftSecond) > 0) settleRun(record, kReasonTimeOver, &player);
  };
  records_.start(std::move(rules));
}

void FreedomMatchSys::loadConfig() {
  free_bullet_ = base_info_value("FreeBullet");
  free_turret_ = base_info_value("FreeTurret");
  free_increasing_ = base_info_value("FreeIncreasing");
  // The largest end place among room 12's rows sets the length of both rooms' lists, capped at
  // 255: rows ending at 1, 10 and 50 give 50, while one ending at 300 gives 255.
  max_rank_ = 0;
  for (const auto& [id, row] : Fish_ArenaFreeRankingCFG::instance()->getMapData()) {
    if (row.mType == kFirstRoom) max_rank_ = std::max(max_rank_, row.mEndRank);
  }
  max_rank_ = std::min(max_rank_, 255);
  // Destroys the lists built so far; rows borrowed from them must not be used after this.
  ranks_.clear();
  for (int32_t room : kRooms) {
    grade::rank_limits limits{max_rank_, 1};
    limits.bounded = true;
    ranks_[room] = std::make_unique<fish_freedom_match::StageRankList>(
        limits, grade::rank_bands(),
        [room](int64_t key, int limit, std::function<void(std::vector<bson_doc>)> done) {
          // The key carries both day and stage. The day is in seconds and the stored date in
          // milliseconds, hence x 1000. Records without a top score are left out, and the
          // descending sort makes the limit keep the best ones.
          const bson_doc query = bson_doc()
                                     .add("genTime", bson_date{fish_freedom_match::day_of_key(key) * 1000})
                                     .add("roomId", room)
                                     .add("state", fish_freedom_match::stage_of_key(key))
                                     .add("rankScore", bson_doc().add("$gt", 0));
          read_sorted_later(*db_game::get_instance(), tbl_freedomMatchPlayer, query, bson_doc().add("rankScore", -1),
                            limit, [done](bool, std::vector<bson_doc> found) { done(std::move(found)); });
        });
  }
}

void FreedomMatchSys::heartbeat(double elapsed) {
  // The phases go first, so a stage that closes in this beat no longer has its lists reloaded
  // below.
  phases_.beat(elapsed);
  // The counter also runs between stages, so the first reload of a stage can come sooner than 1800
  // s after its opening; opened() loads the lists itself and does not wait for it.
  rank_refresh_ += elapsed;
  if (rank_refresh_ >= kRankRefreshPeriod) {
    rank_refresh_ = 0.0;
    if (isOpen()) loadLiveRanks();
  }
}

void FreedomMatchSys::on_new_day() {
  get_logger()->info("自由场0点");
  phases_.rebuild();
}

void FreedomMatchSys::exit() { records_.store_all(); }

// ---- phases ----------------------------------------------------------------------------

void FreedomMatchSys::settleEnded() {
  // Copied before forget_ended, because the day and stage are still needed for the settlement.
  const match::match_phases::ended_period ended = phases_.ended();
  phases_.forget_ended();
  // Each server drops its own records and lists below, but only the default one settles, so a
  // stage's places are not handed out once per server.
  if (ended.id > 0 && is_default_server()) settleStage(ended.day, ended.id);
  records_.hear_table_left(false);
  records_.drop();
  for (auto& [room, list] : ranks_) list->reset();
}

void FreedomMatchSys::opened() {
  records_.hear_table_left(true);
  // A subscription that is still held is kept rather than made again; ending() releases it.
  if (!kills_) kills_ = play::subscribe<&FreedomMatchSys::onFishDie>(this, play::fish_killed::observe);
  loadLiveRanks();
}

void FreedomMatchSys::tickStage(double elapsed) {
  // The running clocks go down in place, every tick, over every kept record; the runs that
  // end are settled after the walk, as a settlement may change the kept records.
  std::vector<record_ptr> ended;
  for (const record_ptr& record : records_.kept()) {
    const double left = record->get_double(Freedom::leftSecond);
    if (left <= 0) continue;
    // With 0.4 s left, a beat of 0.5 s ends the run instead of leaving a negative clock.
    if (left - elapsed > 0) {
      record->set_double(Freedom::leftSecond, left - elapsed);
      continue;
    }
    // Set to exactly 0, the value onBulletUsed compares with, so a late shot cannot settle this
    // run as well. The shared pointer in the list keeps the record alive until its settlement.
    record->set_double(Freedom::leftSecond, 0.0);
    ended.push_back(record);
  }
  for (const record_ptr& record : ended) settlePlayer(record, kReasonTimeOver);
}

void FreedomMatchSys::ending() {
  // Every kept record, also one without a run; each is stored by its settlement.
  for (const record_ptr& record : records_.kept()) settlePlayer(record, kReasonTimeOver);
  // Comes after the settlements, which still work on the kept records; from here on kills no
  // longer reach onFishDie.
  kills_.reset();
  records_.drop();
}

// ---- records ---------------------------------------------------------------------------

FreedomMatchSys::record_ptr FreedomMatchSys::getPlayer(item_owner& player, int32_t room_id) {
  return records_.get(player, room_id);
}

// ---- joins and information -------------------------------------------------------------

int32_t FreedomMatchSys::joinMatch(item_owner& player, int32_t room_id) {
  if (!freedom_room(room_id)) return kResultFail;
  match::join_rules<Freedom> rules;
  // One amount is tested, taken and logged: the bag would take no more than is held.
  rules.fee = [this](const Freedom& record) {
    return static_cast<int32_t>(record.get_int(Freedom::joinCount)) * free_increasing_;
  };
  rules.affords = [](item_owner& p, int32_t fee) { return p.get_item_count(kEntryItem) >= fee; };
  rules.short_result = kResultItemNotEnough;
  rules.least_turret_level = free_turret_;
  rules.pay = [](item_owner& p, int32_t fee) {
    // A free join takes nothing from the bag and counts as paid.
    return fee <= 0 || p.use_item(kEntryItem, fee, kJoinReason) == kResultSuccess;
  };
  rules.begin = [this, room_id](item_owner& p, Freedom& record, int32_t fee) {
    // Without a log database the entry goes unlogged, but the run still starts.
    if (fish_space::db_log* log = log_db()) fish_space::write_freedom_enter(*log, id_of(p), room_id, fee);
    // The stage must be set before beginMatch, which stores the record: the list query selects by
    // "state", so the stored document has to name the stage the run belongs to.
    record.set_int(Freedom::state, getCurStage());
    record.beginMatch(&p);
    record.set_double(Freedom::leftSecond, kPlaySeconds);
    record.set_int(Freedom::bulletCount, free_bullet_);
    record.setRemainTime(0);
  };
  return records_.join(player, room_id, rules);
}

void FreedomMatchSys::sendMatchInfo(item_owner& player, int32_t room_id) {
  record_ptr record;
  if (freedom_room(room_id)) {
    record = getPlayer(player, room_id);
    if (!record) return;
  } else {
    // Any other room: a record of nothing, not read and not kept.
    record = boost::make_shared<Freedom>(tbl_freedomMatchPlayer);
  }
  auto msg = boost::make_shared<fish_protocols::packetl2c_get_freedom_match_info_result>();
  const bool show_ids = player.show_id_instead_of_name();
  const int32_t id = id_of(player);
  // Both stay 0 for a player who is not in the shown list. The score comes from his list row, so
  // it is his top score, whereas the current run's score goes out separately as curscore.
  int own_rank = 0;
  int32_t own_score = 0;
  if (freedom_room(room_id)) {
    const int64_t key = shownKey();
    const fish_freedom_match::StageRankList* list = listOf(room_id);
    // A key of 0 means there is no stage to show. The empty list below then stands in, so the
    // reply is still sent, just without rows.
    const fish_freedom_match::rank_rows* rows = list && key != 0 ? list->find(key) : nullptr;
    const fish_freedom_match::rank_rows none;
    match::add_rank_rows(rows ? *rows : none, show_ids, msg->mutable_dailyranklist());
    for (const auto& r : rows ? *rows : none) {
      if (r->playerId != id) continue;
      own_rank = r->rank;
      own_score = r->score;
    }
  }
  match::set_own_row(*msg->mutable_selfdayrank(), player, own_score, own_rank);
  // Between stages both times stay unset in the message.
  if (isOpen()) {
    msg->set_starttime(static_cast<int32_t>(phases_.start_time()));
    msg->set_endtime(static_cast<int32_t>(phases_.end_time()));
  }
  msg->set_bulletcount(static_cast<int32_t>(record->get_int(Freedom::bulletCount)));
  msg->set_curscore(static_cast<int32_t>(record->get_int(Freedom::score)));
  msg->set_joincount(static_cast<int32_t>(record->get_int(Freedom::joinCount)));
  // Cut to whole seconds: 12.9 s left is sent as 12.
  msg->set_leftsecond(static_cast<int32_t>(record->get_double(Freedom::leftSecond)));
  msg->set_roomid(room_id);
  (void)player.send_msg(msg);
}

// ---- shots, kills and runs -------------------------------------------------------------

int32_t FreedomMatchSys::useBullet(item_owner* player, bool violent) {
  return player ? records_.take_bullets(player, player->get_room_id(), shot_cost(violent))
                : FishPlayerProxyBase::kFireRefused;
}

void FreedomMatchSys::onFireRefused(item_owner* player, bool violent) {
  // The flag must be the one useBullet was given for this shot: a violent shot took 2 bullets, and
  // returning it as a plain one would give back 1.
  if (player) records_.give_back(player, player->get_room_id(), shot_cost(violent));
}

void FreedomMatchSys::onBulletUsed(item_owner* player) {
  if (!player) return;
  const record_ptr record = getPlayer(player->get_room_id(), id_of(*player));
  // A clock at 0 means no run is going or it has been settled already, so the last bullet's
  // landing does not end it twice.
  if (!record || record->get_double(Freedom::leftSecond) == 0.0) return;
  if (match::match_records<Freedom>::spent(*player, *record)) settleRun(record, kReasonOutOfBullets, player);
}

void FreedomMatchSys::onFishDie(play::fish_killed& kill) {
  item_owner& player = item_owner_of(kill.player);
  const int32_t room = player.get_room_id();
  if (!player.get_table() || !freedom_room(room) || !freedom_type_room(room)) return;
  // Cleared before the record is looked at, so a player seated without a run gets no gold either.
  kill.reward.gold = 0;  // kills in these rooms pay no gold
  const record_ptr record = getPlayer(room, id_of(player));
  if (!record || record->get_double(Freedom::leftSecond) <= 0) return;
  const int32_t point = kill.fish.get_score();
  // A 50-point fish with a rate of 50 adds 25: the reward shows 50 and 25 apart, and the score
  // grows by 75. The join bonus is later worked out on this raised score.
  const int32_t addpoint = percent_of(point, record->buffs().getBuffRate(kBuffKillBonus));
  kill.reward.point = point;
  kill.reward.addpoint = addpoint;
  record->add_int(Freedom::score, point + addpoint);
  if (fish_space::hit_trace::watched(player.get_player_id())) {
    get_logger()->infoFmt("当前分数:%d", static_cast<int>(record->get_int(Freedom::score)));
  }
}

void FreedomMatchSys::settlePlayer(const record_ptr& record, int32_t reason) { settleRun(record, reason, nullptr); }

void FreedomMatchSys::settleRun(const record_ptr& record, int32_t reason, item_owner* online) {
  if (!record) return;
  const auto id = static_cast<int32_t>(record->get_int(Freedom::player_id));
  const auto room = static_cast<int32_t>(record->get_int(Freedom::roomId));
  // Logged before calcSettleRate adds the join bonus, so the row holds the score as played.
  if (fish_space::db_log* log = log_db()) {
    fish_space::write_freedom_score(*log, id, static_cast<int>(record->get_int(Freedom::score)),
                                    static_cast<int>(record->get_int(Freedom::joinCount)), false);
  }
  int32_t base = 0;
  int32_t bonus = 0;
  // Base and bonus are kept in locals because settlePoints clears the score before the notice goes
  // out. A score of 1000 with a join bonus of 4 percent gives 1000 and 40, so 1040 competes for
  // the top score.
  record->calcSettleRate(base, bonus);
  get_logger()->infoFmt("结算分数:%d 加成分数:%d", base, bonus);
  // Callers that hold the player pass him in; for the others the lobby is asked, and without a
  // started lobby he is treated as offline.
  if (!online) {
    lobby_reloads* lobby = lobby_reloads::started();
    online = lobby ? item_owner_or_null(lobby->online_player(static_cast<player_id_t>(id)).get()) : nullptr;
  }
  // Someone offline, away from a table or in another room gets no notice, but his run counts in
  // full.
  if (!online || !online->get_table() || online->get_room_id() != room) {
    // The order matters here and below: the live list takes "rankScore", which settlePoints has
    // just brought up to date.
    record->settlePoints();
    updateLiveRank(record);
    return;
  }
  if (const auto turrets = online->get_turret_mgr()) {
    for (int32_t skill : kSkillStatesEnded) (void)turrets->updateSkillState({skill, -1, true});
  }
  online->reset_idle_time();
  auto msg = boost::make_shared<fish_protocols::packetl2c_freedom_match_end_notify>();
  msg->set_reason(reason);
  msg->set_roomid(room);
  msg->set_curbasescore(base);
  msg->set_curaddscore(bonus);
  fish_protocols::buffInfo* buff = msg->add_bufflist();
  buff->set_buffid(Freedom::kBuffJoin);
  // Read while the run's bonus still stands, ahead of settlePoints, which empties the buffs.
  buff->set_buffrate(record->getSettleBonus());
  record->settlePoints();
  updateLiveRank(record);
  // Top score and place are read after the list update, so the notice already counts this run; the
  // place is 0 when he is not listed.
  msg->set_topscore(static_cast<int32_t>(record->get_int(Freedom::rankScore)));
  msg->set_rank(findRankRow(id, room));
  get_logger()->infoFmt("发送自由赛结算 用户ID:%d :%d", id, reason);
  (void)online->send_msg(msg);
}
