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
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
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
using fish_space::logic_of;
using fish_space::logic_player;
using Freedom = fish_space::FishPlayerFreedomMatchProxy;

namespace {

constexpr int32_t kResultSuccess = 1;
constexpr int32_t kResultFail = 2;
constexpr int32_t kResultTurretLevelUnder = 15;
constexpr int32_t kResultTimeNotArrive = 20;
constexpr int32_t kResultItemNotEnough = 86;
constexpr int32_t kViolentCost = 2;
constexpr int32_t kSkillTurretBuff = 6;
constexpr int32_t kBuffTurret = 3;
constexpr int32_t kBuffKillBonus = 6;
constexpr int32_t kSkillStatesEnded[] = {5, 17};
constexpr int32_t kRooms[] = {FreedomMatchSys::kFirstRoom, FreedomMatchSys::kSecondRoom};

boost::shared_ptr<FreedomMatchSys> freedom() { return GlobalSysMgr::get_instance()->get_sys<FreedomMatchSys>(); }

bool freedom_room(int32_t room_id) {
  return room_id == FreedomMatchSys::kFirstRoom || room_id == FreedomMatchSys::kSecondRoom;
}

bool freedom_type_room(int32_t room_id) {
  const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room_id);
  return row && row->mRoomType == FreedomMatchSys::kFreedomRoomType;
}

int32_t id_of(const logic_player& player) { return static_cast<int32_t>(player.get_player_id()); }

int64_t today0() { return ToolHelper::get_instance()->getTodayZeroTime(); }

// value x 0.01 x percent in double precision, cut toward zero.
int32_t percent_of(int32_t value, int32_t percent) {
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
    return !sys || !sys->isOpen();
  }
  bool counts_shot_statistics() const override { return false; }
  std::optional<int32_t> seat_point(const logic_player& player) const override {
    const auto sys = freedom();
    const FreedomMatchSys::record_ptr record =
        sys ? sys->getPlayer(player.get_room_id(), id_of(player)) : FreedomMatchSys::record_ptr();
    return record ? static_cast<int32_t>(record->get_int(Freedom::score)) : 0;
  }
};

}  // namespace

FreedomMatchSys::FreedomMatchSys() = default;
FreedomMatchSys::~FreedomMatchSys() = default;

void FreedomMatchSys::register_rules() {
  (void)play::register_room_type_rules(kFreedomRoomType, std::make_shared<freedom_room_rules>());
}

// ---- life cycle ------------------------------------------------------------------------

void FreedomMatchSys::init() {
  loadConfig();
  open_check_ = 0.0;
  settle_countdown_ = 0.0;
  kick_countdown_ = 0.0;
  cur_stage_ = 0;
  close_check_ = kFirstCloseCheck;
  rank_refresh_ = 0.0;
  table_left_.reset();
  for (play::subscription& s : open_events_) s.reset();

  machine_.clearCallbacks();
  (void)machine_.addState(kIdle, [this] { enterIdle(); }, [this](double dt) { tickIdle(dt); });
  (void)machine_.addState(kStageOpen, [this] { enterStage(); }, [this](double dt) { tickStage(dt); });
  (void)machine_.addState(kStageClosing, [this] { enterClosing(); }, [](double) {});
  machine_.init(kIdle, kIdle);
  state_ = kIdle;

  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&FreedomMatchSys::onSeatAsked>(this));
  (void)subscriptions_.add(play::subscribe<&FreedomMatchSys::onPlayerEntered>(this));
  (void)subscriptions_.add(play::subscribe<&FreedomMatchSys::onDayReset>(this));
  (void)subscriptions_.add(play::subscribe<&FreedomMatchSys::onVipChanged>(this));
  (void)subscriptions_.add(play::subscribe<&FreedomMatchSys::onHeadFrameChanged>(this));
}

void FreedomMatchSys::loadConfig() {
  free_bullet_ = base_info_value("FreeBullet");
  free_turret_ = base_info_value("FreeTurret");
  free_increasing_ = base_info_value("FreeIncreasing");
  max_rank_ = 0;
  for (const auto& [id, row] : Fish_ArenaFreeRankingCFG::instance()->getMapData()) {
    if (row.mType == kFirstRoom) max_rank_ = std::max(max_rank_, row.mEndRank);
  }
  max_rank_ = std::min(max_rank_, 255);
  ranks_.clear();
  for (int32_t room : kRooms) {
    grade::rank_limits limits{max_rank_, 1};
    limits.bounded = true;
    ranks_[room] = std::make_unique<fish_freedom_match::StageRankList>(
        limits, grade::rank_bands(),
        [room](int64_t key, int limit, std::function<void(std::vector<bson_doc>)> done) {
          const bson_doc query = bson_doc()
                                     .add("genTime", bson_date{fish_freedom_match::day_of_key(key) * 1000})
                                     .add("roomId", room)
                                     .add("state", fish_freedom_match::stage_of_key(key))
                                     .add("rankScore", bson_doc().add("$gt", 0));
          read_sorted_later(*db_game::get_instance(), tbl_freedomMatchPlayer, query, bson_doc().add("rankScore", -1),
                            limit, [done](bool, std::vector<bson_doc> found) { done(std::move(found)); });
        });
  }
  buildStages();
}

void FreedomMatchSys::buildStages() {
  stages_.clear();
  const Fish_RoomCFGData* room = Fish_RoomCFG::instance()->getData(kFirstRoom);
  if (!room) return;
  const time_t today = static_cast<time_t>(today0());
  const std::vector<int>& hours = room->mOpenTime;
  for (std::size_t i = 0; i + 1 < hours.size(); i += 2) {
    stages_[static_cast<int32_t>(i / 2 + 1)] = {today + hours[i] * 3600, today + hours[i + 1] * 3600};
  }
}

int32_t FreedomMatchSys::findCurrentStage() const {
  const time_t now = ToolHelper::get_instance()->getTime();
  for (const auto& [id, span] : stages_) {
    if (span.first <= now && now < span.second) return id;
  }
  return 0;
}

int32_t FreedomMatchSys::findLastEndedStage() const {
  const time_t now = ToolHelper::get_instance()->getTime();
  int32_t last = 0;
  for (const auto& [id, span] : stages_) {
    if (span.first < now && span.second < now) last = id;
  }
  return last;
}

void FreedomMatchSys::heartbeat(double elapsed) {
  machine_.update(elapsed);
  rank_refresh_ += elapsed;
  if (rank_refresh_ >= kRankRefreshPeriod) {
    rank_refresh_ = 0.0;
    if (cur_stage_ > 0) loadLiveRanks();
  }
}

void FreedomMatchSys::on_new_day() {
  get_logger()->info("自由场0点");
  buildStages();
}

void FreedomMatchSys::exit() {
  for (const record_ptr& record : keptRecords()) (void)record->store();
}

std::vector<FreedomMatchSys::record_ptr> FreedomMatchSys::keptRecords() const {
  std::vector<record_ptr> kept;
  for (int32_t room : kRooms) {
    const auto found = players_.find(room);
    if (found == players_.end()) continue;
    for (const auto& [id, record] : found->second) {
      if (record) kept.push_back(record);
    }
  }
  return kept;
}

// ---- phases ----------------------------------------------------------------------------

void FreedomMatchSys::enterIdle() {
  state_ = kIdle;
  open_check_ = 0.0;
  settle_countdown_ = kSettleDelay;
}

void FreedomMatchSys::tickIdle(double elapsed) {
  open_check_ += elapsed;
  if (open_check_ > kOpenCheckPeriod) {
    open_check_ = 0.0;
    if (const int32_t stage = findCurrentStage(); stage != 0) {
      cur_stage_ = stage;
      cur_day_ = today0();
      machine_.setNextState(kStageOpen);
      get_logger()->infoFmt("自由场开始 阶段:%d", stage);
    }
  }
  if (kick_countdown_ > 0) {
    kick_countdown_ -= elapsed;
    if (kick_countdown_ <= 0) {
      kick_countdown_ = 0;
      if (lobby_reloads* lobby = lobby_reloads::started()) {
        for (int32_t room : kRooms) lobby->empty_room(room);
      }
    }
  }
  if (settle_countdown_ > 0) {
    settle_countdown_ -= elapsed;
    if (settle_countdown_ <= 0) {
      settle_countdown_ = 0;
      const int64_t day = ended_day_;
      const int32_t stage = ended_stage_;
      ended_stage_ = 0;
      if (stage > 0 && is_default_server()) settleStage(day, stage);
      table_left_.reset();
      for (int32_t room : kRooms) players_.erase(room);
      for (auto& [room, list] : ranks_) list->reset();
    }
  }
}

void FreedomMatchSys::enterStage() {
  state_ = kStageOpen;
  if (!table_left_) table_left_ = play::subscribe<&FreedomMatchSys::onTableLeft>(this);
  if (!open_events_[0]) open_events_[0] = play::subscribe<&FreedomMatchSys::onPlayerLeft>(this);
  if (!open_events_[1]) {
    open_events_[1] = play::subscribe<&FreedomMatchSys::onFishDie>(this, play::fish_killed::observe);
  }
  loadLiveRanks();
}

void FreedomMatchSys::tickStage(double elapsed) {
  close_check_ += elapsed;
  if (close_check_ > kCloseCheckPeriod) {
    close_check_ = 0.0;
    if (findCurrentStage() == 0) {
      ended_stage_ = cur_stage_;
      ended_day_ = cur_day_;
      machine_.setNextState(kStageClosing);
    }
  }
  // The running clocks go down in place, every tick, over every kept record; the runs that
  // end are settled after the walk, as a settlement may change the kept records.
  std::vector<record_ptr> ended;
  for (int32_t room : kRooms) {
    const auto found = players_.find(room);
    if (found == players_.end()) continue;
    for (const auto& [id, record] : found->second) {
      if (!record) continue;
      const double left = record->get_double(Freedom::leftSecond);
      if (left <= 0) continue;
      if (left - elapsed > 0) {
        record->set_double(Freedom::leftSecond, left - elapsed);
        continue;
      }
      record->set_double(Freedom::leftSecond, 0.0);
      ended.push_back(record);
    }
  }
  for (const record_ptr& record : ended) settlePlayer(record, kReasonTimeOver);
}

void FreedomMatchSys::enterClosing() {
  state_ = kStageClosing;
  kick_countdown_ = kKickDelay;
  // Every kept record, also one without a run; each is stored by its settlement.
  for (const record_ptr& record : keptRecords()) settlePlayer(record, kReasonTimeOver);
  cur_stage_ = 0;
  for (play::subscription& s : open_events_) s.reset();
  for (int32_t room : kRooms) players_.erase(room);
  machine_.setNextState(kIdle);
  get_logger()->info("自由场结束");
}

// ---- records ---------------------------------------------------------------------------

FreedomMatchSys::record_ptr FreedomMatchSys::getPlayer(int32_t room_id, int32_t player_id) const {
  const auto room = players_.find(room_id);
  if (room == players_.end()) return record_ptr();
  const auto it = room->second.find(player_id);
  return it == room->second.end() ? record_ptr() : it->second;
}

FreedomMatchSys::record_ptr FreedomMatchSys::getPlayer(logic_player& player, int32_t room_id) {
  const int32_t id = id_of(player);
  if (record_ptr kept = getPlayer(room_id, id)) return kept;
  if (!isReading(room_id, id)) startRead(player, room_id);
  // Without a running worker the read has answered already.
  return getPlayer(room_id, id);
}

void FreedomMatchSys::startRead(logic_player& player, int32_t room_id) {
  i_game_player* host = player.get_host_player();
  if (!host) return;
  const int32_t id = id_of(player);
  auto record = boost::static_pointer_cast<Freedom>(
      FishPlayerProxyBase::createProxy(host, FishPlayerProxyBase::kKindFreedom, tbl_freedomMatchPlayer));
  if (!record) return;
  record->set_int(Freedom::player_id, id);
  record->set_int(Freedom::roomId, room_id);
  record->field(Freedom::player_id).set_changed(false);
  record->field(Freedom::roomId).set_changed(false);
  reading_.insert({room_id, id});
  const boost::weak_ptr<i_game_player> asked_for = player.get_player();
  auto answer = [this, alive = alive_.watch(), record, id, room_id, asked_for](bool ok) {
    if (alive.expired()) return;
    reading_.erase({room_id, id});
    if (!ok || getPlayer(room_id, id)) return;  // a failed read is tried again at the next need
    // The player still there: the lobby's, or without a started lobby the one asked for.
    lobby_reloads* lobby = lobby_reloads::started();
    const boost::shared_ptr<i_game_player> host = asked_for.lock();
    logic_player* online = lobby ? lobby->online_player(id).get() : logic_of(host.get());
    if (!online || online->get_host_player() != host.get()) return;  // gone meanwhile
    record->set_int(Freedom::player_id, id);
    record->set_int(Freedom::roomId, room_id);
    record->set_text(Freedom::nickName, online->get_nickname());
    record->set_int(Freedom::viplv, online->get_vip_level());
    record->set_int(Freedom::headid, online->headid().get());
    record->set_int(Freedom::frameid, online->frameid().get());
    if (record->get_int(Freedom::genTime) != today0()) record->resetDaily();
    players_[room_id][id] = record;
    // A player seated in the room meanwhile plays his shots through the record.
    if (online->get_table() && online->get_room_id() == room_id && online->get_proxy() != record) {
      online->set_proxy(record);
    }
  };
  fish_space::match_record::read_stored(record, std::move(answer));
}

// ---- joins and information -------------------------------------------------------------

int32_t FreedomMatchSys::joinMatch(logic_player& player, int32_t room_id) {
  if (!freedom_room(room_id)) return kResultFail;
  if (cur_stage_ <= 0) return kResultTimeNotArrive;
  const record_ptr record = getPlayer(player, room_id);
  if (!record) return kResultFail;
  if (player.get_table() && player.get_room_id() == room_id && player.get_proxy() != record) {
    player.set_proxy(record);
  }
  if (record->get_int(Freedom::bulletCount) > 0) return kResultSuccess;
  // One amount is tested, taken and logged: the bag would take no more than is held.
  const int32_t fee = static_cast<int32_t>(record->get_int(Freedom::joinCount)) * free_increasing_;
  if (player.get_item_count(kEntryItem) < fee) return kResultItemNotEnough;
  if (player.get_turret_level() < free_turret_) return kResultTurretLevelUnder;
  if (fee > 0 && player.use_item(kEntryItem, fee, kJoinReason) != kResultSuccess) return kResultFail;
  if (fish_space::db_log* log = log_db()) fish_space::write_freedom_enter(*log, id_of(player), room_id, fee);
  record->set_int(Freedom::state, cur_stage_);
  record->beginMatch(&player);
  record->set_double(Freedom::leftSecond, kPlaySeconds);
  record->set_int(Freedom::bulletCount, free_bullet_);
  record->setRemainTime(0);
  return kResultSuccess;
}

void FreedomMatchSys::sendMatchInfo(logic_player& player, int32_t room_id) {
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
  int own_rank = 0;
  int32_t own_score = 0;
  if (freedom_room(room_id)) {
    const int64_t key = shownKey();
    const fish_freedom_match::StageRankList* list = listOf(room_id);
    const fish_freedom_match::rank_rows* rows = list && key != 0 ? list->find(key) : nullptr;
    for (const auto& r : rows ? *rows : fish_freedom_match::rank_rows()) {
      fish_protocols::matchRankInfo* row = msg->add_dailyranklist();
      row->set_playerid(r->playerId);
      row->set_nickname(show_ids ? std::to_string(r->playerId) : r->nickName);
      row->set_vip(r->vip);
      row->set_headid(r->headid);
      row->set_frameid(r->frameid);
      row->set_rank(r->rank);
      row->set_score(r->score);
      if (r->playerId == id) {
        own_rank = r->rank;
        own_score = r->score;
      }
    }
  }
  fish_protocols::matchRankInfo* self = msg->mutable_selfdayrank();
  self->set_playerid(id);
  self->set_nickname(player.get_nickname());
  self->set_vip(player.get_vip_level());
  self->set_headid(player.headid().get());
  self->set_frameid(player.frameid().get());
  self->set_rank(own_rank);
  self->set_score(own_score);
  if (cur_stage_ > 0) {
    if (const auto stage = stages_.find(cur_stage_); stage != stages_.end()) {
      msg->set_starttime(static_cast<int32_t>(stage->second.first));
      msg->set_endtime(static_cast<int32_t>(stage->second.second));
    }
  }
  msg->set_bulletcount(static_cast<int32_t>(record->get_int(Freedom::bulletCount)));
  msg->set_curscore(static_cast<int32_t>(record->get_int(Freedom::score)));
  msg->set_joincount(static_cast<int32_t>(record->get_int(Freedom::joinCount)));
  msg->set_leftsecond(static_cast<int32_t>(record->get_double(Freedom::leftSecond)));
  msg->set_roomid(room_id);
  (void)player.send_msg(msg);
}

// ---- shots, kills and runs -------------------------------------------------------------

int32_t FreedomMatchSys::useBullet(logic_player* player, bool violent) {
  if (!player) return FishPlayerProxyBase::kFireRefused;
  const int32_t cost = violent ? kViolentCost : 1;
  const record_ptr record = getPlayer(player->get_room_id(), id_of(*player));
  if (!record || record->get_int(Freedom::bulletCount) < cost) return FishPlayerProxyBase::kFireRefused;
  record->add_int(Freedom::bulletCount, -cost);
  return FishPlayerProxyBase::kFireAllowed;
}

void FreedomMatchSys::onBulletUsed(logic_player* player) {
  if (!player) return;
  const record_ptr record = getPlayer(player->get_room_id(), id_of(*player));
  if (!record || record->get_double(Freedom::leftSecond) == 0.0) return;
  const auto turrets = player->get_turret_mgr();
  if (!turrets || !turrets->isBulletEmpty() || record->get_int(Freedom::bulletCount) != 0) return;
  settleRun(record, kReasonOutOfBullets, player);
}

void FreedomMatchSys::onFishDie(play::fish_killed& kill) {
  logic_player& player = kill.player;
  const int32_t room = player.get_room_id();
  if (!player.get_table() || !freedom_room(room) || !freedom_type_room(room)) return;
  kill.reward.gold = 0;  // kills in these rooms pay no gold
  const record_ptr record = getPlayer(room, id_of(player));
  if (!record || record->get_double(Freedom::leftSecond) <= 0) return;
  const int32_t point = kill.fish.get_score();
  const int32_t addpoint = percent_of(point, record->buffs().getBuffRate(kBuffKillBonus));
  kill.reward.point = point;
  kill.reward.addpoint = addpoint;
  record->add_int(Freedom::score, point + addpoint);
  if (fish_space::hit_trace::watched(player.get_player_id())) {
    get_logger()->infoFmt("当前分数:%d", static_cast<int>(record->get_int(Freedom::score)));
  }
}

void FreedomMatchSys::settlePlayer(const record_ptr& record, int32_t reason) { settleRun(record, reason, nullptr); }

void FreedomMatchSys::settleRun(const record_ptr& record, int32_t reason, logic_player* online) {
  if (!record) return;
  const auto id = static_cast<int32_t>(record->get_int(Freedom::player_id));
  const auto room = static_cast<int32_t>(record->get_int(Freedom::roomId));
  if (fish_space::db_log* log = log_db()) {
    fish_space::write_freedom_score(*log, id, static_cast<int>(record->get_int(Freedom::score)),
                                    static_cast<int>(record->get_int(Freedom::joinCount)), false);
  }
  int32_t base = 0;
  int32_t bonus = 0;
  record->calcSettleRate(base, bonus);
  get_logger()->infoFmt("结算分数:%d 加成分数:%d", base, bonus);
  if (!online) {
    lobby_reloads* lobby = lobby_reloads::started();
    online = lobby ? lobby->online_player(static_cast<player_id_t>(id)).get() : nullptr;
  }
  if (!online || !online->get_table() || online->get_room_id() != room) {
    record->settlePoints();
    updateLiveRank(record);
    return;
  }
  if (const auto turrets = online->get_turret_mgr()) {
    for (int32_t skill : kSkillStatesEnded) (void)turrets->updateSkillState({skill, -1, true});
  }
  online->reset_idle();
  auto msg = boost::make_shared<fish_protocols::packetl2c_freedom_match_end_notify>();
  msg->set_reason(reason);
  msg->set_roomid(room);
  msg->set_curbasescore(base);
  msg->set_curaddscore(bonus);
  fish_protocols::buffInfo* buff = msg->add_bufflist();
  buff->set_buffid(Freedom::kBuffJoin);
  buff->set_buffrate(record->getSettleBonus());
  record->settlePoints();
  updateLiveRank(record);
  msg->set_topscore(static_cast<int32_t>(record->get_int(Freedom::rankScore)));
  msg->set_rank(findRankRow(id, room));
  get_logger()->infoFmt("发送自由赛结算 用户ID:%d :%d", id, reason);
  (void)online->send_msg(msg);
}

void FreedomMatchSys::onSeatAsked(play::seat_asked& asked) {
  if (asked.flag != 0 || !freedom_room(asked.room_id)) return;
  logic_player* player = logic_of(asked.host_player);
  const record_ptr record = player ? getPlayer(*player, asked.room_id) : record_ptr();
  if (!record) {
    asked.result = kResultFail;
    return;
  }
  asked.result = record->get_int(Freedom::bulletCount) > 0 ? kResultSuccess : kResultFail;
  if (asked.result == kResultSuccess && player->get_turret_mgr()) {
    record->buffs().addBuff(kBuffTurret, static_cast<uint16_t>(player->get_skill_addition(kSkillTurretBuff)), 0);
    record->field(Freedom::BuffCheck).set_changed(true);
  }
  // Without bullets too: a later join at this table plays through the record.
  player->set_proxy(record);
}

void FreedomMatchSys::onPlayerEntered(play::player_entered& entered) {
  if (entered.player.is_robot()) return;
  const int32_t id = id_of(entered.player);
  for (int32_t room : kRooms) {
    if (!getPlayer(room, id) && !isReading(room, id)) startRead(entered.player, room);
  }
}

void FreedomMatchSys::onDayReset(play::day_reset& reset) {
  for (int32_t room : kRooms) {
    if (const record_ptr record = getPlayer(room, id_of(reset.player))) record->resetDaily();
  }
}

void FreedomMatchSys::onVipChanged(play::vip_changed& change) {
  if (!change.host_player) return;
  const auto id = static_cast<int32_t>(change.host_player->get_player_id());
  for (int32_t room : kRooms) {
    const record_ptr record = getPlayer(room, id);
    if (!record) continue;
    record->set_int(Freedom::viplv, change.vip_level);
    (void)record->store();
  }
}

void FreedomMatchSys::onHeadFrameChanged(play::head_frame_changed& change) {
  for (int32_t room : kRooms) {
    const record_ptr record = getPlayer(room, id_of(change.player));
    if (!record) continue;
    if (record->get_int(Freedom::headid) != change.head_id) record->set_int(Freedom::headid, change.head_id);
    if (record->get_int(Freedom::frameid) != change.frame_id) record->set_int(Freedom::frameid, change.frame_id);
  }
}

void FreedomMatchSys::onTableLeft(play::table_left& left) {
  if (left.change_table || !freedom_type_room(left.room_id)) return;
  const record_ptr record = getPlayer(left.room_id, id_of(left.player));
  if (!record) return;
  record->setRemainTime(0);
  if (record->get_double(Freedom::leftSecond) > 0) settleRun(record, kReasonTimeOver, &left.player);
}

void FreedomMatchSys::onPlayerLeft(play::player_left& left) {
  for (int32_t room : kRooms) {
    auto found = players_.find(room);
    if (found == players_.end()) continue;
    const auto it = found->second.find(left.player_id);
    if (it == found->second.end()) continue;
    if (it->second) (void)it->second->store();
    found->second.erase(it);
  }
}
