/*
 * Runs the arena match from the opening of a period to the settlement of the day. match_phases
 * calls the hooks set in init, match_records keeps the players' records, and two ranking lists
 * read the stored ones back. A join sets up tasks, buffs and bullets; shots use bullets up; kills
 * add points, buffs or bullets. endRound closes a round when the bullets are spent or the period
 * ends. Handlers for kills, turret changes and ranking robots are subscribed only between opened
 * and ending.
 */
#include "game_brinemor/systems/arena_match/arena_match_sys.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "fish_match.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "game_brinemor/tables/fish_arenataskcfg.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::item_owner;
using Arena = fish_space::FishPlayerArenaMatchProxy;

namespace {

constexpr int32_t kResultDiamondNotEnough = 118;
constexpr int32_t kSkillTripleFrenzy = 11;
constexpr int32_t kBuffTask = 1;
constexpr int32_t kBuffJoins = 5;
constexpr int32_t kBuffBonus = 6;  // fish 501's timed kill bonus
constexpr int32_t kBuffCatch = 7;  // fish 502's count
// Must match the range summed by calcSettleRate in arena_match_proxy.cpp, or the end notice would
// list other buffs than those that made the bonus.
constexpr int32_t kFirstSettleBuff = 1;
constexpr int32_t kLastSettleBuff = 5;
constexpr int32_t kMostJoinBuff = 10;
constexpr int32_t kFishBonus = 501;
constexpr int32_t kFishCatch = 502;
constexpr int32_t kFishBullets = 503;
constexpr int32_t kSpecialFish[] = {kFishBonus, kFishCatch, kFishBullets};
constexpr uint16_t kBonusRate = 50;
constexpr double kBonusSeconds = 30.0;
constexpr int32_t kTaskRaisesBuff = 1;
constexpr int32_t kTaskKindJoins = 78;
constexpr int32_t kSkillStatesEnded[] = {5, 17};

boost::shared_ptr<ArenaMatchSys> arena() { return GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>(); }

// Goes by the room's type, so it can cover more rooms than kArenaRoom alone. A room without a
// table row is not an arena room.
bool arena_type_room(int32_t room_id) {
  const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room_id);
  return row && row->mRoomType == ArenaMatchSys::kArenaRoomType;
}

using match::id_of;

// value x 0.01 x percent in double precision, cut toward zero.
int32_t percent_of(int32_t value, int32_t percent) {
  // For example, 50 percent of 333 is 166.5 and becomes 166.
  return static_cast<int32_t>(static_cast<double>(value) * 0.01 * static_cast<double>(percent));
}

// The arena seats a player at its turret's rate, not at the room's rate list.
class arena_room_rules : public play::room_rules {
 public:
  enter_rate enter_rate_from() const override { return enter_rate::turret; }
};

// A room of the arena's type seats no one while no period runs, shows the player's round
// score on his seat, and its shots are not counted in the play statistics.
class arena_type_rules : public play::room_rules {
 public:
  bool refuses_seating() const override {
    // The system is fetched at each question and not held, since the rules are registered apart
    // from its lifetime. A missing system closes the room just as a missing period does.
    const auto sys = arena();
    return !sys || sys->getCurMatch() <= 0;
  }
  bool counts_shot_statistics() const override { return false; }
  std::optional<int32_t> seat_point(const fish_space::item_owner& player) const override {
    const auto sys = arena();
    const ArenaMatchSys::record_ptr record = sys ? sys->findPlayer(id_of(player)) : ArenaMatchSys::record_ptr();
    // A player without a record shows 0 points; the optional is filled either way.
    return record ? static_cast<int32_t>(record->get_int(Arena::score)) : 0;
  }
};

}  // namespace

ArenaMatchSys::ArenaMatchSys() = default;
ArenaMatchSys::~ArenaMatchSys() = default;

// Two separate registrations: the entry rate applies to the one room kArenaRoom, the seating,
// score and statistics rules to the room type.
void ArenaMatchSys::register_rules() {
  (void)play::register_room_rules(kArenaRoom, std::make_shared<arena_room_rules>());
  (void)play::register_room_type_rules(kArenaRoomType, std::make_shared<arena_type_rules>());
}

// ---- life cycle ------------------------------------------------------------------------

void ArenaMatchSys::init() {
  loadConfig();
  // opened subscribes only into empty slots, so handlers left from an earlier start must go first
  // or they would be kept.
  for (play::subscription& s : open_events_) s.reset();
  match::match_phases::hooks hooks;
  hooks.name = "竞技场";
  hooks.period_room = kArenaRoom;
  hooks.rooms = {kArenaRoom};
  hooks.opened = [this] { opened(); };
  hooks.open_tick = [this](double elapsed) { tickOpen(elapsed); };
  hooks.ending = [this] { ending(); };
  hooks.closed = [this] { return closed(); };
  hooks.settle = [this] { settleEnded(); };
  phases_.start(std::move(hooks));

  match::match_records<Arena>::rules rules;
  rules.kind = FishPlayerProxyBase::kKindArena;
  rules.collection = tbl_arenaMatchPlayer;
  rules.rooms = {kArenaRoom};
  // The third argument is not used, because an arena record is keyed by the player alone. The
  // changed mark is taken back as in the record's own load.
  rules.key = [](Arena& record, int32_t id, int32_t) {
    record.set_int(Arena::player_id, id);
    record.field(Arena::player_id).set_changed(false);
  };
  rules.plays_in = [](const item_owner& player, int32_t) { return arena_type_room(player.get_room_id()); };
  rules.seats = arena_type_room;
  rules.seats_open_only = true;
  rules.open = [this] { return getCurMatch() > 0; };
  // With bullets left the round is unfinished and the record is saved so that it can go on later.
  // With none left there is no open round to keep.
  rules.table_left = [](item_owner&, const record_ptr& record) {
    if (record->get_int(Arena::bulletCount) == 0) {
      record->setRemainTime(0);
    } else {
      (void)record->store();
    }
  };
  records_.start(std::move(rules));
}

void ArenaMatchSys::loadConfig() {
  arena_bullet_ = base_info_value("ArenaBullet");
  frenzy_rate_ = base_info_value("ArenaListReward3");
  triple_frenzy_rate_ = base_info_value("ArenaListReward4");
  least_turret_level_ = base_info_value("ArenaListReward5");
  list_condition_ = base_info_value("ArenaListCondition");
  award_points_ = base_info_value("ArenaListReward1");
  award_diamonds_ = base_info_value("ArenaListReward2");
  Fish_ArenaRankingCFG* ranking = Fish_ArenaRankingCFG::instance();
  // Rows 1 and 6 supply the limits of the daily and the weekly list; a missing row counts as limit
  // 0.
  const Fish_ArenaRankingCFGData* day_limit = ranking->requireData(1);
  const Fish_ArenaRankingCFGData* week_limit = ranking->requireData(6);
  day_rank_limit_ = day_limit ? day_limit->mLimit : 0;
  week_rank_limit_ = week_limit ? week_limit->mLimit : 0;
  max_day_rank_ = 0;
  max_week_rank_ = 0;
  // The length of each list follows from the ranking table: the largest mEndRank of type 1 for the
  // day, of type 2 for the week. If the type 1 rows end at ranks 1, 10 and 50, the daily list
  // takes 50.
  for (const auto& [id, row] : ranking->getMapData()) {
    if (row.mType == 1) max_day_rank_ = std::max(max_day_rank_, row.mEndRank);
    if (row.mType == 2) max_week_rank_ = std::max(max_week_rank_, row.mEndRank);
  }
  // The stricter of the two values holds: a list condition of 100 and a row limit of 300 give 300.
  // The weekly limit is raised to at least 1, so a missing row does not turn it into 0.
  grade::rank_limits day_limits{max_day_rank_, std::max(list_condition_, day_rank_limit_)};
  day_limits.bounded = true;
  grade::rank_limits week_limits{max_week_rank_, std::max(week_rank_limit_, 1)};
  week_limits.bounded = true;
  // Copied so that the loader below captures a plain number and not the system object.
  const int32_t condition = list_condition_;
  day_ranks_ = std::make_unique<fish_arena_match::DayRankList>(
      day_limits, grade::rank_bands(),
      [condition](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
        // Days are handled in seconds, while a BSON date counts milliseconds, hence the factor
        // 1000. genTime is the midnight written by resetDaily, so an exact match finds the records
        // of that day.
        const bson_doc query = bson_doc()
                                   .add("genTime", bson_date{day * 1000})
                                   .add("dayPoints", bson_doc().add("$gte", condition));
        read_sorted_later(*db_game::get_instance(), tbl_arenaMatchPlayer, query, bson_doc().add("dayPoints", -1),
                          limit, [done](bool, std::vector<bson_doc> found) { done(std::move(found)); });
      });
  week_ranks_ = std::make_unique<fish_arena_match::WeekRankList>(
      week_limits, grade::rank_bands(),
      [](int64_t week, int limit, std::function<void(std::vector<bson_doc>)> done) {
        // Weeks are matched by index, as resetDaily stores them. Records without week points are
        // left out.
        const bson_doc query =
            bson_doc().add("week", static_cast<int32_t>(week)).add("weekPoints", bson_doc().add("$gt", 0));
        read_sorted_later(*db_game::get_instance(), tbl_arenaMatchPlayer, query, bson_doc().add("weekPoints", -1),
                          limit, [done](bool, std::vector<bson_doc> found) { done(std::move(found)); });
      });
  // Each group's tasks by ID (the table's rows come in no order).
  std::map<int, const Fish_ArenaTaskCFGData*> task_rows;
  for (const auto& [id, row] : Fish_ArenaTaskCFG::instance()->getMapData()) task_rows[id] = &row;
  // Emptied first so that loading the configuration again does not append the same tasks twice.
  tasks_.clear();
  for (const auto& [id, row] : task_rows) {
    // Rows arrive here in ID order, and a join relies on it when it takes the first two tasks of a
    // group.
    tasks_[row->mGroup].push_back(task{row->mID, row->mfishId, row->mneedCount, row->mType, row->mTaskReward});
  }
}

// The timed work hangs on this call: match_phases receives the elapsed time, and the hooks given
// in init do the rest.
void ArenaMatchSys::heartbeat(double elapsed) { phases_.beat(elapsed); }

void ArenaMatchSys::on_new_day() {
  get_logger()->info("竞技场0点");
  phases_.rebuild();
  // Kept: yesterday's and the day before's daily lists, last week's weekly list.
  const int32_t week = static_cast<int32_t>(ToolHelper::get_instance()->getWeekIndex());
  const int64_t yesterday = yesterday_midnight();
  const int64_t day_before = getDayZeroTime(-2);
  for (auto it = day_history_.begin(); it != day_history_.end();) {
    // erase returns the next element, so the loop moves on by one of the two ways and does not
    // touch an erased iterator.
    it = (it->first == yesterday || it->first == day_before) ? std::next(it) : day_history_.erase(it);
  }
  for (auto it = week_history_.begin(); it != week_history_.end();) {
    it = it->first == week - 1 ? std::next(it) : week_history_.erase(it);
  }
  // Removes the live lists just older than the history that is kept. On the 10th, history holds
  // the 9th and 8th and the list of the 7th goes; in week 20, history holds week 19 and the list
  // of week 18 goes.
  if (day_ranks_) day_ranks_->drop(getDayZeroTime(-3));
  if (week_ranks_) week_ranks_->drop(week - 2);
}

void ArenaMatchSys::exit() { records_.store_all(); }

// ---- phases ----------------------------------------------------------------------------

void ArenaMatchSys::opened() {
  records_.hear_table_left(true);
  // Each slot is checked before subscribing, so opening a second period without an ending in
  // between cannot double a handler. A doubled kill handler would score every fish twice.
  if (!open_events_[0]) {
    open_events_[0] = play::subscribe<&ArenaMatchSys::onFishDie>(this, play::fish_killed::observe);
  }
  if (!open_events_[1]) open_events_[1] = play::subscribe<&ArenaMatchSys::onTurretChanged>(this);
  if (!open_events_[2]) open_events_[2] = play::subscribe<&ArenaMatchSys::onAddRankRobots>(this);
}

void ArenaMatchSys::tickOpen(double elapsed) {
  rank_refresh_ += elapsed;
  if (rank_refresh_ < kRankRefreshPeriod) return;
  // Set to 0 and not lowered by the period, so a long beat causes one rebuild and no series of
  // catch-up rebuilds.
  rank_refresh_ = 0.0;
  buildDayRank(today_midnight(), false);
  buildWeekRank(static_cast<int32_t>(ToolHelper::get_instance()->getWeekIndex()), false);
}

void ArenaMatchSys::ending() {
  // Closes the rounds of all kept records, whether their players are online or not; endRound tells
  // the difference and notifies those online.
  for (const record_ptr& record : records_.kept()) {
    (void)record->store();
    endRound(record, kEndPeriodOver);
  }
  // Comes after the loop: from here on kills, turret changes and robot requests no longer reach
  // the system until opened subscribes again.
  for (play::subscription& s : open_events_) s.reset();
}

bool ArenaMatchSys::closed() {
  // After a last period the records are kept, because settleEnded still has to store them and
  // drops them itself. After an earlier one they can go at once.
  if (phases_.ended().last) return true;
  records_.hear_table_left(false);
  records_.drop();
  return false;
}

void ArenaMatchSys::settleEnded() {
  // Stores the kept records before the day is settled, since the ranking loaders read from the
  // database and not from these records.
  exit();
  // Taken before forget_ended, which discards the ended period this value comes from.
  const int64_t day = phases_.ended().day;
  phases_.forget_ended();
  // Limited to the default server so that one day is not settled again by each server.
  if (is_default_server()) settleDay(day, settle_mode::closed);
  records_.hear_table_left(false);
  records_.drop();
}

// ---- records ---------------------------------------------------------------------------

ArenaMatchSys::record_ptr ArenaMatchSys::getPlayer(item_owner& player) { return records_.get(player, kArenaRoom); }

// ---- joins and information -------------------------------------------------------------

int32_t ArenaMatchSys::joinMatch(item_owner& player) { return records_.join(player, kArenaRoom, joinRules()); }

match::join_rules<Arena> ArenaMatchSys::joinRules() {
  match::join_rules<Arena> rules;
  // The first join is free and later ones cost kJoinCost. resetDaily puts joinCount back to 0, so
  // this starts over with the new day.
  rules.fee = [](const Arena& record) { return record.get_int(Arena::joinCount) > 0 ? kJoinCost : 0; };
  rules.affords = [](item_owner& player, int32_t fee) { return player.get_diamond() >= fee; };
  rules.short_result = kResultDiamondNotEnough;
  rules.least_turret_level = least_turret_level_;
  rules.pay = [](item_owner& player, int32_t fee) {
    (void)player.change_diamond(-fee, kJoinReason, true);
    return true;
  };
  rules.begin = [this](item_owner& player, Arena& record, int32_t cost) {
    // The round's tasks: the first two of a drawn group (those it has); none without groups.
    fish_space::QuestMap& quests = record.quests();
    quests.clear();
    int32_t group = 0;
    if (!tasks_.empty()) {
      auto drawn = tasks_.begin();
      // The upper bound is the size less one, which keeps the iterator off the end: with three
      // groups the step is 0, 1 or 2. The check for an empty map above keeps the bound from
      // becoming -1.
      std::advance(drawn, enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(tasks_.size()) - 1));
      group = drawn->first;
      for (std::size_t i = 0; i < drawn->second.size() && i < 2; ++i) (void)quests.addCount(drawn->second[i].id, 0);
    }
    record.field(Arena::QuestCheck).set_changed(true);
    record.set_int(Arena::questGroup, group);

    // Raised before the join buff is worked out below, which counts the present join too.
    record.add_int(Arena::joinCount, 1);
    record.set_int(Arena::score, 0);
    fish_space::BuffMap& buffs = record.buffs();
    // Has to come before setTurretBuff and the buffs added below; clearing later would wipe them
    // out.
    buffs.clear();
    if (player.get_turret_mgr()) setTurretBuff(player, record);
    const auto joins = static_cast<int32_t>(record.get_int(Arena::joinCount));
    // The buff grows by 2 with each repeated join up to the limit: the first join gives 0, the
    // second 2, the sixth 10, and the seventh would give 12 but stays at 10.
    buffs.addBuff(kBuffJoins, static_cast<uint16_t>(std::min(2 * joins - 2, kMostJoinBuff)), 0);
    // Starts at 0 and is raised by completeTask. It lies in the settlement range, so finished
    // tasks of this type increase the final bonus.
    buffs.addBuff(kBuffTask, 0, 0);
    record.field(Arena::BuffCheck).set_changed(true);
    (void)record.store();
    record.set_int(Arena::bulletCount, arena_bullet_);
    // The log database may be absent; the join then goes through without a log entry.
    if (fish_space::db_log* log = log_db()) fish_space::write_arena_enter(*log, id_of(player), cost);
    record.setRemainTime(0);
    player.add_task_progress(kTaskKindJoins, 1, 0, 0);
  };
  return rules;
}

void ArenaMatchSys::sendMatchInfo(item_owner& player) {
  const record_ptr record = getPlayer(player);
  // Without a record nothing is sent, not even the rankings.
  if (!record) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_get_arena_match_info_result>();
  const auto group = static_cast<int32_t>(record->get_int(Arena::questGroup));
  if (group > 0) {
    // find is used because tasks_[group] would add an empty group for an unknown number, and a
    // later join could then draw it.
    if (const auto found = tasks_.find(group); found != tasks_.end()) {
      for (const task& t : found->second) {
        fish_protocols::questInfo* q = msg->add_questlist();
        q->set_questid(t.id);
        q->set_count(record->quests().getCount(t.id));
      }
    }
  }
  // The three special fish are listed in this fixed order whatever the player has killed.
  for (int32_t fish : kSpecialFish) {
    fish_protocols::killFishInfo* k = msg->add_killlist();
    k->set_fishid(fish);
    k->set_count(record->kills().getCount(fish));
  }
  // Follows the setting of the player who asks and applies to both lists, so two players can see
  // the same ranking with different names.
  const bool show_ids = player.show_id_instead_of_name();
  const int64_t today = today_midnight();
  const auto week = static_cast<int32_t>(ToolHelper::get_instance()->getWeekIndex());
  match::add_rank_rows(getDayRank(today), show_ids, msg->mutable_dailyranklist());
  match::add_rank_rows(getWeekRank(week), show_ids, msg->mutable_weeklyranklist());
  match::set_own_row(*msg->mutable_selfdayrank(), player, static_cast<int32_t>(record->get_int(Arena::dayPoints)),
                     findDayRankRow(id_of(player)));
  match::set_own_row(*msg->mutable_selfweekrank(), player, static_cast<int32_t>(record->get_int(Arena::weekPoints)),
                     findWeekRankRow(id_of(player)));
  // Outside a period the two times stay unset, so the client must not take them as a schedule
  // then.
  if (getCurMatch() != 0) {
    msg->set_starttime(static_cast<int32_t>(phases_.start_time()));
    msg->set_endtime(static_cast<int32_t>(phases_.end_time()));
  }
  msg->set_bulletcount(static_cast<int32_t>(record->get_int(Arena::bulletCount)));
  msg->set_curscore(static_cast<int32_t>(record->get_int(Arena::score)));
  msg->set_joincount(static_cast<int32_t>(record->get_int(Arena::joinCount)));
  msg->set_questgroup(group);
  (void)player.send_msg(msg);
}

// ---- shots, kills and rounds -----------------------------------------------------------

int32_t ArenaMatchSys::useBullet(item_owner* player, bool /*violent*/) {
  if (getCurMatch() <= 0) return FishPlayerProxyBase::kFireRefused;
  return records_.take_bullets(player, kArenaRoom, 1);
}

// Returns the one bullet that useBullet took; the two amounts have to be changed together.
void ArenaMatchSys::onFireRefused(item_owner* player, bool /*violent*/) { records_.give_back(player, kArenaRoom, 1); }

void ArenaMatchSys::onBulletUsed(item_owner* player) {
  if (getCurMatch() <= 0 || !player) return;
  const record_ptr record = findPlayer(id_of(*player));
  if (!record) return;
  // Sum and count are kept so that the settlement can form the average rate: two shots at rates
  // 100 and 200 leave 300 and 2, an average of 150.
  record->add_int(Arena::totalRate, player->get_turret_rate());
  record->add_int(Arena::fireCount, 1);
  get_logger()->infoFmt("竞技场累积炮倍:%d 发炮数:%d 剩余子弹数:%d", static_cast<int>(record->get_int(Arena::totalRate)),
                        static_cast<int>(record->get_int(Arena::fireCount)),
                        static_cast<int>(record->get_int(Arena::bulletCount)));
  // Checked after the shot has been counted, so the last bullet still enters the average that
  // endRound uses.
  if (match::match_records<Arena>::spent(*player, *record)) endRound(record, kEndBulletsUsed);
}

void ArenaMatchSys::onFishDie(play::fish_killed& kill) {
  item_owner& player = item_owner_of(kill.player);
  // Kills score in kArenaRoom itself, a narrower test than the room type used for seating.
  if (player.get_room_id() != kArenaRoom) return;
  const record_ptr record = findPlayer(id_of(player));
  // A kill arriving when the record has no bullets gives no points, buffs or task progress.
  if (!record || record->get_int(Arena::bulletCount) < 1) return;
  const int32_t id = id_of(player);
  const int32_t fish = kill.fish.get_fish_id();
  const bool traced = fish_space::hit_trace::watched(player.get_player_id());
  int32_t points = kill.fish.get_score();
  // The result is written back into the event's reward as well as into the record. It is replaced
  // below if the shot was violent.
  kill.reward.point = points;
  if (traced) get_logger()->infoFmt("玩家%d 鱼:%d 竞技场获取积分 基础 %d", id, fish, points);
  if (kill.bullet.is_violent()) {
    const bool triple = player.get_skill_addition(kSkillTripleFrenzy) != 0;
    // The rate is a percentage of the base points, not an addition: at a rate of 150, 200 points
    // become 300.
    points = percent_of(points, triple ? triple_frenzy_rate_ : frenzy_rate_);
    kill.reward.point = points;
    if (traced) {
      get_logger()->infoFmt(triple ? "玩家%d 鱼:%d 竞技场获取积分 狂暴三倍 %d" : "玩家%d 鱼:%d 竞技场获取积分 狂暴 %d", id,
                            fish, points);
    }
  }
  fish_space::BuffMap& buffs = record->buffs();
  // Read before the switch, so the kill of fish 501 that starts the timed bonus is itself scored
  // with the rate in force until then.
  const int32_t bonus_rate = buffs.getBuffRate(kBuffBonus);
  // The bonus is taken from the points after the frenzy rate. With 200 points and rate 50 the
  // reward shows point 200 and addpoint 100, and the score rises by 300.
  const int32_t bonus = percent_of(points, bonus_rate);
  kill.reward.addpoint = bonus;
  record->add_int(Arena::score, points + bonus);
  if (traced) {
    get_logger()->infoFmt("玩家%d 鱼:%d add_point%d m_score:%d", id, fish, bonus_rate,
                          static_cast<int>(record->get_int(Arena::score)));
  }

  switch (fish) {
    case kFishBonus:
      (void)record->kills().addCount(fish, 1);
      buffs.addBuff(kBuffBonus, kBonusRate, kBonusSeconds);
      record->field(Arena::BuffCheck).set_changed(true);
      record->field(Arena::KillCheck).set_changed(true);
      break;
    case kFishCatch:
      (void)record->kills().addCount(fish, 1);
      buffs.addBuffTime(kBuffCatch, 1, 0);
      record->field(Arena::BuffCheck).set_changed(true);
      record->field(Arena::KillCheck).set_changed(true);
      break;
    case kFishBullets: {
      (void)record->kills().addCount(fish, 1);
      record->field(Arena::KillCheck).set_changed(true);
      const int32_t rate = kill.bullet.get_rate();
      // A rate of 0 would divide by zero, so it brings no bullets.
      if (rate > 0) {
        // Uses the fish's own score, untouched by frenzy or bonus, in whole numbers: a score of
        // 550 at rate 100 gives 5 bullets.
        const int32_t added = kill.fish.get_score() / rate;
        record->add_int(Arena::bulletCount, added);
        notifyAddBullet(player, record, added);
      }
      break;
    }
    default: break;
  }

  const auto group = tasks_.find(static_cast<int32_t>(record->get_int(Arena::questGroup)));
  // Reached when the record's group is not in the task table, as after a join that found no groups
  // to draw from.
  if (group == tasks_.end()) return;
  for (const task& t : group->second) {
    if (t.fish_id != fish) continue;
    // Counting stops at need_count, so the reward is given once. With a need of 3, the third kill
    // brings the count to 3 and completes the task; a fourth kill does not enter this branch.
    if (record->quests().getCount(t.id) < t.need_count) {
      if (record->quests().addCount(t.id, 1) == t.need_count) completeTask(player, record, t);
    }
    record->field(Arena::QuestCheck).set_changed(true);
  }
}

void ArenaMatchSys::completeTask(item_owner& player, const record_ptr& record, const task& t) {
  // This type adds its reward to the task buff, which takes effect at settlement. Other types pay
  // in bullets at once.
  if (t.type == kTaskRaisesBuff) {
    record->buffs().addBuffTime(kBuffTask, static_cast<uint16_t>(t.reward), 0);
    record->field(Arena::BuffCheck).set_changed(true);
    return;
  }
  record->add_int(Arena::bulletCount, t.reward);
  notifyAddBullet(player, record, t.reward);
}

// Reports the record's bullet count as it stands, so callers must add the bullets first. At a
// table the message goes to the seats, otherwise to the player alone.
void ArenaMatchSys::notifyAddBullet(item_owner& player, const record_ptr& record, int32_t added) {
  if (!record) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_notify_arena_match_add_bullet>();
  msg->set_playerid(id_of(player));
  msg->set_addcount(added);
  msg->set_curcount(static_cast<int32_t>(record->get_int(Arena::bulletCount)));
  if (fish_space::i_player_table* table = player.get_table()) {
    (void)table->send_to_seats(static_cast<uint16_t>(msg->packet_id()), msg, 0);
    return;
  }
  (void)player.send_msg(msg);
}

// Settles one round for an online or offline player. The steps depend on each other: the log takes
// the plain score, calcSettleRate adds the bonus, settleWeekPoints books and clears, and
// updateLiveRank then sees the new points.
void ArenaMatchSys::endRound(const record_ptr& record, int32_t reason) {
  if (!record) return;
  const auto id = static_cast<int32_t>(record->get_int(Arena::player_id));
  if (fish_space::db_log* log = log_db()) {
    // Written before calcSettleRate, so the log holds the score without the settlement bonus.
    fish_space::write_arena_score(*log, id, static_cast<int>(record->get_int(Arena::score)),
                                  static_cast<int>(record->get_int(Arena::joinCount)));
  }
  int32_t base = 0;
  int32_t bonus = 0;
  record->calcSettleRate(base, bonus);
  if (fish_space::hit_trace::watched(static_cast<player_id_t>(id))) {
    get_logger()->infoFmt("竞技场结算积分:%d 加成积分:%d", base, bonus);
  }
  lobby_reloads* lobby = lobby_reloads::started();
  // Held in a variable until the function ends, because `online` is a plain pointer into the same
  // player.
  const auto held = lobby ? lobby->online_player(static_cast<player_id_t>(id)) : nullptr;
  item_owner* online = item_owner_or_null(held.get());
  // An offline player's round is booked and ranked in the same way, but there is nobody to notify
  // and no skill state to end.
  if (!online) {
    record->settleWeekPoints();
    updateLiveRank(record);
    return;
  }
  if (const auto turrets = online->get_turret_mgr()) {
    for (int32_t skill : kSkillStatesEnded) (void)turrets->updateSkillState({skill, -1, true});
  }
  auto msg = boost::make_shared<fish_protocols::packetl2c_arena_match_end_notify>();
  msg->set_reason(reason);
  // Copied into the message before settleWeekPoints, which empties the buff list; read later, the
  // rates would be lost.
  for (int32_t buff = kFirstSettleBuff; buff <= kLastSettleBuff; ++buff) {
    fish_protocols::buffInfo* b = msg->add_bufflist();
    b->set_buffid(buff);
    b->set_buffrate(record->buffs().getBuffRate(buff));
  }
  record->settleWeekPoints();
  updateLiveRank(record);
  // base and bonus were kept in local variables because the record's score is already 0 here. The
  // top score and the rank, by contrast, are read now to include this round.
  msg->set_curbasescore(base);
  msg->set_curaddscore(bonus);
  msg->set_topscore(static_cast<int32_t>(record->get_int(Arena::dayPoints)));
  msg->set_rank(findDayRankRow(id));
  (void)online->send_msg(msg);
}

void ArenaMatchSys::setTurretBuff(item_owner& player, Arena& record) {
  match::match_records<Arena>::turret_buff(player, record);
}

// ---- events ----------------------------------------------------------------------------

void ArenaMatchSys::onAddRankRobots(play::rank_robots_wanted& wanted) {
  if (wanted.ranking_type != kRankRobotType) return;
  // The event's two bounds may come in either order; sorting them gives the random draw a valid
  // range.
  const int32_t least = std::min(wanted.min_value, wanted.max_value);
  const int32_t most = std::max(wanted.min_value, wanted.max_value);
  draw_rank_robots(wanted.robot_count, [&](const rank_robot_identity& robot) {
    // Drawn per robot, so robots of one request get different points, for example anywhere from
    // 200 to 500.
    const int32_t points = enable_random<mt19937>::get_instance()->rand(least, most);
    addRankRobot(robot.robot_id, robot.vip, robot.head, robot.frame, robot.nickname, points,
                 [this](const record_ptr& record) { updateLiveRank(record); });
  });
}

void ArenaMatchSys::onTurretChanged(play::turret_changed& change) {
  item_owner& player = item_owner_of(change.player);
  const record_ptr record = findPlayer(id_of(player));
  // A player who changes his turret without an arena record has no buff to update.
  if (!record) return;
  setTurretBuff(player, *record);
}
