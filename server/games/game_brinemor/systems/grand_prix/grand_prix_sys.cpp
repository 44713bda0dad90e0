/*
 * Counts the points players earn from gold rewards while the activity is open, ranks them by day
 * and by season, and mails rewards when either period ends. Points collect in the records of
 * cache_, go from there to grandprix_activity and to two Redis sorted sets, and the lists are
 * rebuilt from either source. Driven by heartbeat, a state machine goes from waiting to running to
 * ending and back; init must come first, as it creates the lists and states. Database and Redis
 * answers can arrive later, so those that use the system check first that it still exists.
 */
#include "game_brinemor/systems/grand_prix/grand_prix_sys.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>

#include "fish_activity.pb.h"
#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/tables/fish_grandprixrankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_grand_prix {

namespace {

int64_t long_of(const bson_doc& doc, std::string_view key) {
  const std::optional<bson_elem> value = doc.get(key);
  if (!value) return 0;
  switch (value->type()) {
    case BSON_TYPE_INT64:
      return value->int64();
    case BSON_TYPE_INT32:
      return value->int32();
    case BSON_TYPE_DOUBLE:
      return static_cast<int64_t>(value->dbl());
    default:
      return 0;
  }
}

}  // namespace

// Reads both totals whatever the Kind, so the daily policy can also fill entries that are used for
// the season.
template <int Kind>
void rank_policy<Kind>::read_points(const bson_doc& doc, entry& e) {
  e.dailyPoints = long_of(doc, "dailyPoints");
  e.seasonPoints = long_of(doc, "seasonPoints");
}

// A document without playerId is refused before anything is read. A nickName that is not text
// leaves the entry's name as it was.
template <int Kind>
bool rank_policy<Kind>::read_rest(const bson_doc& doc, entry& e) {
  if (!doc.has_field("playerId")) return false;
  read_number(doc, "playerId", e.playerId);
  read_number(doc, "vip", e.vip);
  read_number(doc, "headid", e.headid);
  read_number(doc, "frameid", e.frameid);
  if (const std::optional<bson_elem> name = doc.get("nickName"); name && name->type() == BSON_TYPE_UTF8) {
    e.nickName = name->utf8();
  }
  return true;
}

// Updates totals and looks in place; the listed entry keeps its rank, name, id and day.
template <int Kind>
void rank_policy<Kind>::refresh(entry& listed, const entry& fresh) {
  listed.dailyPoints = fresh.dailyPoints;
  listed.seasonPoints = fresh.seasonPoints;
  listed.vip = fresh.vip;
  listed.headid = fresh.headid;
  listed.frameid = fresh.frameid;
}

// The member bodies live in this source file, so other files can link only to the kinds
// instantiated here. A further kind needs its own line.
template struct rank_policy<kDaily>;
template struct rank_policy<kSeason>;

}  // namespace fish_grand_prix

using namespace fish_grand_prix;

namespace {

bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

bson_doc by_player(int32_t id) { return bson_doc().add("playerId", id); }

// A player's document as a list reads it (its settled form), its kind's total the cache's
// score.
bson_doc ranked_doc(const GrandPrixRank& e, int kind, int64_t points) {
  // Works on a copy, since the entry can be the shared one in rankInfos_, whose own total must not
  // be replaced by the score.
  GrandPrixRank scored = e;
  scored.setPoints(kind, points);
  // Day 0 does no harm here: the policy's readers do not look at genTime, and the list's day is
  // given to buildList separately.
  return daily_rank_doc(scored, 0);
}

// A sorted-set member as a player id: decimal digits only, in the 32-bit range.
std::optional<int32_t> member_id(const std::string& member) {
  // The largest id, 2147483647, has ten digits; the limit also keeps strtoll far from overflow.
  if (member.empty() || member.size() > 10) return std::nullopt;
  // Rules out the signs and leading spaces strtoll would accept. The unsigned char matters because
  // isdigit is undefined for negative values.
  if (!std::all_of(member.begin(), member.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const long long value = std::strtoll(member.c_str(), nullptr, 10);
  // 3000000000 has ten digits and passes the checks above, but does not fit an int32.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

void log_write_error(const char* what) {
  get_logger()->errorFmt("GrandPrixSys::%s : %s", what, db_game::get_instance()->get_last_error().c_str());
}

}  // namespace

GrandPrixSys::GrandPrixSys() = default;
GrandPrixSys::~GrandPrixSys() = default;

// Starts from zeroed timers and an unasked season-end check. The ranking table is read early
// because it creates both lists, which the phases and requests use without a null check.
void GrandPrixSys::init() {
  saveTimer_ = cacheTimer_ = listAge_ = endCountdown_ = dailyRetry_ = 0.0;
  lastDailyCheck_ = 0;
  endCheck_ = end_check::none;
  loadRankingConfig();
  cache_.set_rules({
      .create = [] { return std::make_shared<GrandPrixPlayer>(); },
      .read = [](int32_t id, const player_ptr& into, std::function<void(bool, bool)> answer) {
        into->loadByPlayerId(id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      // The points earned while the document was read add to its totals; a document of an
      // earlier day brings its season only.
      .adopt =
          [](GrandPrixPlayer& made, GrandPrixPlayer& stored) {
            // With 30 points earned during the read and 100 stored for the same day, the daily
            // total becomes 130; if the 100 are from an earlier day it stays 30. A stored season
            // total of 500 becomes 530 in both cases.
            const int64_t stored_daily = stored.genTime->get() == made.genTime->get() ? stored.dailyPoints->get() : 0;
            made.dailyPoints->set(made.dailyPoints->get() + stored_daily);
            made.seasonPoints->set(made.seasonPoints->get() + stored.seasonPoints->get());
          },
      .store = [](GrandPrixPlayer& record) { (void)record.store_game_object(false); },
      // Read: the totals go to the sorted sets, and the record to the collection at once.
      .answered =
          [this](GrandPrixPlayer& record) {
            // onHitReward holds back its publishing during the read, so this is where the combined
            // totals first reach the rank entry and the sorted sets.
            publish(record);
            (void)record.store_game_object(false);
          },
  });
  dailySettlement_.set_steps(dailySteps());
  initStateMachine();
  // Kept apart from subscriptions_, which the season reset clears, so the question is heard in
  // every phase. The old subscription is dropped before the new one is made, so a repeated init
  // does not hold two at once.
  infoAsked_.reset();
  infoAsked_ = play::subscribe<&GrandPrixSys::onInfoAsked>(this);
}

void GrandPrixSys::loadRankingConfig() {
  // Ends up as the highest end rank per kind: rows for 1 to 10 and 11 to 50 give 50. It limits the
  // lists, the database reads, the cache reads and the rewarded places.
  maxRank_.fill(0);
  for (const auto& [id, row] : Fish_GrandPrixRankingCFG::instance()->getMapData()) {
    const int kind = row.mRankingType - 1;
    // Table types count from 1, so type 1 is the daily kind 0 and type 2 the season kind 1. Other
    // types are skipped, which also keeps the array index below in range.
    if (kind != kDaily && kind != kSeason) continue;
    maxRank_[static_cast<size_t>(kind)] = std::max(maxRank_[static_cast<size_t>(kind)], row.mEndRank);
  }
  // Called once per list, so each owns its bands although the bounds are the same.
  const auto bands = [] { return grade::rank_bands(3, {6, 10, 20, 50, INT32_MAX}); };
  dailyLists_ = std::make_unique<rank_list<kDaily>>(grade::rank_limits{maxRank_[kDaily], 0}, bands());
  seasonLists_ = std::make_unique<rank_list<kSeason>>(grade::rank_limits{maxRank_[kSeason], 0}, bands());
}

// Each state's entry step copies the phase into state_, so a late answer such as the one in
// askSeasonEnded can check the phase.
void GrandPrixSys::initStateMachine() {
  stateMachine_.clearCallbacks();
  stateMachine_.init(kWaiting, kWaiting);
  state_ = kWaiting;
  (void)stateMachine_.addState(
      kWaiting, [this] { state_ = kWaiting; }, [this](double dt) { onWaitingTick(dt); });
  (void)stateMachine_.addState(
      kRunning,
      [this] {
        state_ = kRunning;
        onActivityStart();
      },
      [this](double dt) { onRunningTick(dt); });
  (void)stateMachine_.addState(
      kEnding,
      [this] {
        state_ = kEnding;
        onEndingEnter();
      },
      [this](double dt) { onEndingTick(dt); });
}

// The waits are ticked in every phase, so a rank request made while the activity is closed is also
// answered in the end.
void GrandPrixSys::heartbeat(double elapsed) {
  stateMachine_.update(elapsed);
  dailySettlement_.tick(elapsed);
  tickRankWaits(elapsed);
}

// Without this, points earned since the last periodic store would be lost.
void GrandPrixSys::exit() { cache_.store_all(); }

// Counts as closed while no schedule is plugged in.
bool GrandPrixSys::isActivityOpen() const {
  const activity_schedule* schedule = activity_schedule::plugged();
  return schedule && schedule->isActivityOpen(kActivityId);
}

// ---- phases --------------------------------------------------------------------------------

void GrandPrixSys::onWaitingTick(double) {
  // The default server does not open before it knows whether an earlier season still waits for
  // settlement, because opening would add new points to the old totals. Other servers do not
  // settle and skip the question. While an answer is outstanding the tick just returns, so one
  // question is in flight at a time.
  if (is_default_server() && endCheck_ != end_check::answered) {
    if (endCheck_ == end_check::none) askSeasonEnded();
    return;
  }
  if (isActivityOpen()) stateMachine_.setNextState(kRunning);
}

// The mark is an extra document in the players' own collection under a reserved id. It has no
// totals, so sortedQuery does not select it, and the removal in settleSeason deletes it together
// with the players.
bson_doc GrandPrixSys::seasonEndMark() { return bson_doc().add("playerId", kSeasonEndMarkId); }

void GrandPrixSys::askSeasonEnded() {
  endCheck_ = end_check::asked;
  bson_doc query = seasonEndMark();
  query.add("seasonEnd", bson_doc().add("$exists", true));
  auto answer = [this, alive = alive_.watch()](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    if (!ok) {
      endCheck_ = end_check::none;  // asked again at the next tick
      return;
    }
    endCheck_ = end_check::answered;
    // Nothing found means no season was left unsettled, and the next waiting tick may open the
    // activity.
    if (found.empty() || state_ != kWaiting) return;
    get_logger()->info("大奖赛上次赛季结束未结算完成, 继续结算");
    // The ending phase then runs as after a normal close: it writes the mark again and waits
    // kEndWait before it settles.
    stateMachine_.setNextState(kEnding);
  };
  read_later(*db_game::get_instance(), tbl_grandprix_activity, query, std::nullopt, std::move(answer));
}

// Enter, leave, reward, VIP and head frame events are followed from here until resetSeason.
// Clearing first keeps a repeated start from counting each reward twice.
void GrandPrixSys::onActivityStart() {
  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&GrandPrixSys::onPlayerEnter>(this));
  (void)subscriptions_.add(play::subscribe<&GrandPrixSys::onPlayerLeave>(this));
  (void)subscriptions_.add(play::subscribe<&GrandPrixSys::onHitReward>(this));
  (void)subscriptions_.add(play::subscribe<&GrandPrixSys::onVipChange>(this));
  (void)subscriptions_.add(play::subscribe<&GrandPrixSys::onHeadFrameChange>(this));
  saveTimer_ = cacheTimer_ = listAge_ = 0.0;
  loadTodayLists();
}

void GrandPrixSys::onRunningTick(double elapsed) {
  if (isActivityOpen()) {
    saveTimer_ += elapsed;
    cacheTimer_ += elapsed;
    listAge_ += elapsed;
    if (saveTimer_ > kSavePeriod) {
      cache_.store_all();
      saveTimer_ = 0.0;
    }
    // Both lists are read from the database again, so the age that triggers a reload from Redis
    // starts over as well.
    if (cacheTimer_ > kCachePeriod) {
      cacheTimer_ = 0.0;
      listAge_ = 0.0;
      loadTodayLists();
    }
  } else {
    // The rest of this tick still runs, including the date check, so a day that ends together with
    // the activity is not passed over here.
    stateMachine_.setNextState(kEnding);
  }
  // Zero means no retry is pending. buildSettledDay sets the wait after a failed read, and the
  // settlement is checked again once it has run out.
  if (dailyRetry_ > 0.0) {
    dailyRetry_ -= elapsed;
    if (dailyRetry_ <= 0.0) {
      dailyRetry_ = 0.0;
      dailySettlement_.check();
    }
  }
  const int64_t today = today_midnight();
  // init leaves lastDailyCheck_ at 0, so the first running tick after a start counts as a new date
  // too, and a day that ended while the server was down gets its check.
  if (lastDailyCheck_ != today) {
    lastDailyCheck_ = today;
    onNewDate();
  }
}

// Writes out the final totals before settleSeason reads the collection, which happens no earlier
// than kEndWait later.
void GrandPrixSys::onEndingEnter() {
  endCountdown_ = kEndWait;
  cache_.store_all();
  // Only the default server settles the season, so only it leaves the mark.
  if (!is_default_server()) return;
  // The season's end is kept until its wipe: a stop before it settles the season at the next
  // start, with the same mails.
  const bson_doc mark = seasonEndMark();
  const bson_doc update = bson_doc().add("$set", bson_doc().add("seasonEnd", date_of(ToolHelper::get_instance()->getTime())));
  if (!write_through(*db_game::get_instance(), db_worker::document_key(tbl_grandprix_activity, mark),
                     db_worker::write{db_worker::write::kind::update, tbl_grandprix_activity, mark, update, true})) {
    log_write_error("onEndingEnter");
  }
}

void GrandPrixSys::onEndingTick(double elapsed) {
  // The read of the season is still out. Without this return every tick would start another
  // settlement.
  if (seasonSettling_) return;
  if (endCountdown_ > 0.0) endCountdown_ -= elapsed;
  if (endCountdown_ > 0.0) return;
  endCountdown_ = 0.0;
  // Other servers just drop their own memory of the season; mails, settled places and the wipe are
  // left to the default server.
  if (!is_default_server()) {
    resetSeason();
    stateMachine_.setNextState(kWaiting);
    return;
  }
  settleSeason();
}

// ---- players and points --------------------------------------------------------------------

int32_t GrandPrixSys::pointsOf(int32_t gold, int bonus) {
  // The bonus is a percentage on top of the gold: 250 gold with bonus 20 gives 2.5 * 120 = 300.
  // Fractions are cut, so 3 gold with bonus 50 gives 0.03 * 150 = 4.5 and counts as 4.
  return static_cast<int32_t>(gold * 0.01 * (bonus + 100));
}

// A writer that exists but is not running is treated as none. Callers take null as Redis being
// away: totals are not mirrored and own ranks come out as 0.
redis_worker* GrandPrixSys::writer() const {
  redis_worker* w = grandprix_cache::get_instance()->get_writer();
  return w && w->is_running() ? w : nullptr;
}

// The new record is dated today, and the adopt rule later compares that date with the stored one
// to decide whether the stored daily total still counts. The result can be null, which callers
// check.
GrandPrixSys::player_ptr GrandPrixSys::getOrCreatePlayer(i_game_player& host) {
  const auto id = static_cast<int32_t>(host.get_player_id());
  return cache_.get(id, [&host] {
    auto made = std::make_shared<GrandPrixPlayer>();
    grade::take_profile(*made, host, *made->vip);
    made->genTime->set(today_midnight());
    return made;
  });
}

void GrandPrixSys::onPlayerEnter(play::player_entered& entered) {
  if (!isActivityOpen()) return;
  i_game_player* host = fish_space::item_owner_of(entered.player).get_host_player();
  if (!host) return;
  const player_ptr record = getOrCreatePlayer(*host);
  if (!record) return;
  const int32_t id = record->playerId->get();
  // An existing entry is kept. A new one lacks the stored totals while the record is still being
  // read; publish fills them in when the answer comes.
  if (rankInfos_.count(id) == 0) rankInfos_[id] = std::make_shared<GrandPrixRank>(record->as_rank_entry());
}

// The entry in rankInfos_ stays behind, so lists and rank requests still find the player without a
// database read.
void GrandPrixSys::onPlayerLeave(play::player_left& left) {
  if (!isActivityOpen() || !cache_.find(left.player_id)) return;
  cache_.leave(left.player_id);
  get_logger()->infoFmt("刪除玩家 玩家ID:%d", left.player_id);
}

void GrandPrixSys::onHitReward(play::reward_paid& paid) {
  // Rewards with a refItemId earn no points.
  if (!isActivityOpen() || paid.reward.refItemId != 0) return;
  i_game_player* host = fish_space::item_owner_of(paid.player).get_host_player();
  if (!host) return;
  const player_ptr record = getOrCreatePlayer(*host);
  if (!record) return;
  // A player without a turret manager gets no bonus, and the skill is not asked for.
  const int bonus = fish_space::item_owner_of(paid.player).get_turret_mgr() ? fish_space::item_owner_of(paid.player).get_skill_addition(kBonusSkill) : 0;
  const int32_t points = pointsOf(paid.reward.gold, bonus);
  // Setting a field marks it for the next store, so a reward worth nothing is dropped before that.
  if (points == 0) return;
  record->dailyPoints->set(record->dailyPoints->get() + points);
  record->seasonPoints->set(record->seasonPoints->get() + points);
  // Not mirrored while its document is read: the answer adds the stored totals first.
  if (!cache_.reading(record->playerId->get())) publish(*record);
}

// Brings the rank entry and the sorted sets up to the record. A zero total is not sent, so a
// player without points does not become a member of that set.
void GrandPrixSys::publish(const GrandPrixPlayer& record) {
  const int32_t id = record.playerId->get();
  if (auto info = rankInfos_.find(id); info != rankInfos_.end()) {
    info->second->dailyPoints = record.dailyPoints->get();
    info->second->seasonPoints = record.seasonPoints->get();
  }
  if (record.dailyPoints->get() != 0) mirror(kDaily, id, record.dailyPoints->get());
  if (record.seasonPoints->get() != 0) mirror(kSeason, id, record.seasonPoints->get());
}

// Sends the whole total, not the gain: ZADD replaces the score, so a repeated command cannot count
// points twice and a skipped one is made good by the next publish.
void GrandPrixSys::mirror(int kind, int32_t player_id, int64_t points) {
  redis_worker* w = writer();
  if (!w) return;
  const char* key = kRankKeys[kind];
  // The result is false just when the command failed and the client reports it as lost; a failure
  // that was not a lost command counts as done.
  w->post(std::string("zadd ") + key + " " + std::to_string(points) + " " + std::to_string(player_id),
          [key, points, player_id](CRedisClient& client) {
            return client.zadd("zadd %s %lld %d", key, static_cast<long long>(points), player_id) >= 0 ||
                   !client.last_command_lost();
          });
}

// Record and rank entry are updated separately because either can exist without the other: an
// entry outlives its record, and may have been read for a player who is not here.
void GrandPrixSys::onVipChange(play::vip_changed& change) {
  if (!change.host_player) return;
  const auto id = static_cast<int32_t>(change.host_player->get_player_id());
  if (const player_ptr record = cache_.find(id)) {
    set_if_changed(*record->vip, static_cast<signed char>(change.vip_level));
  }
  if (auto info = rankInfos_.find(id); info != rankInfos_.end()) {
    info->second->vip = static_cast<int8_t>(change.vip_level);
  }
}

void GrandPrixSys::onHeadFrameChange(play::head_frame_changed& change) {
  const player_ptr record = cache_.find(static_cast<int32_t>(fish_space::item_owner_of(change.player).get_player_id()));
  if (!record) return;
  grade::take_looks(*record->headid, *record->frameid, static_cast<short>(change.head_id),
                    static_cast<short>(change.frame_id));
}

// Sends nothing while the activity is closed.
void GrandPrixSys::sendInfo(i_game_player& player) {
  if (!isActivityOpen()) return;
  auto info = boost::make_shared<fish_protocols::packetl2c_get_grand_prix_info_result>();
  info->set_activitystate(kActivityId);
  int64_t start = 0;
  int64_t end = 0;
  // Start and end stay unset when no schedule can give the span; the packet is sent all the same.
  if (const activity_schedule* schedule = activity_schedule::plugged();
      schedule && schedule->span(kActivityId, start, end)) {
    info->set_starttime(static_cast<int32_t>(static_cast<uint32_t>(start)));
    info->set_endtime(static_cast<int32_t>(static_cast<uint32_t>(end)));
  }
  info->set_result(1);
  (void)player.send_msg(info);
}

void GrandPrixSys::onInfoAsked(play::activity_info_asked& asked) {
  if (asked.activity_id == kActivityId && asked.host_player) sendInfo(*asked.host_player);
}

// ---- lists ---------------------------------------------------------------------------------

const GrandPrixSys::RankList* GrandPrixSys::findList(int kind, int64_t day) const {
  return kind == kDaily ? dailyLists_->find(day) : kind == kSeason ? seasonLists_->find(day) : nullptr;
}

bool GrandPrixSys::hasList(int kind, int64_t day) const { return findList(kind, day) != nullptr; }

// Any kind other than the daily one goes to the season's lists, so callers have to pass a valid
// kind.
bool GrandPrixSys::buildList(int kind, int64_t day, const std::vector<bson_doc>& ranked, bool settle) {
  return kind == kDaily ? dailyLists_->build(day, ranked, settle) : seasonLists_->build(day, ranked, settle);
}

// A total of 1 does not rank, 2 does. The season's query spans all days and ignores the day, so
// its callers may pass 0.
bson_doc GrandPrixSys::sortedQuery(int kind, int64_t day) {
  const bson_doc above_one = bson_doc().add("$gt", 1);
  if (kind == kDaily) return bson_doc().add("genTime", date_of(day)).add("dailyPoints", above_one);
  return bson_doc().add("seasonPoints", above_one);
}

void GrandPrixSys::loadTodayLists() {
  const int64_t today = today_midnight();
  loadRankList(kDaily, today);
  loadRankList(kSeason, today);
}

void GrandPrixSys::loadRankList(int kind, int64_t day) {
  // The day is fixed when the read starts, so an answer that arrives after midnight still builds
  // the list of the day asked for. A failed read leaves the present list as it is.
  auto answer = [this, alive = alive_.watch(), kind, day](bool ok, std::vector<bson_doc> ranked) {
    if (alive.expired() || !ok) return;
    (void)buildList(kind, day, ranked, false);
  };
  read_sorted_later(*db_game::get_instance(), tbl_grandprix_activity, sortedQuery(kind, day),
                    sort_grand_prix_points[static_cast<size_t>(kind)], maxRank_[static_cast<size_t>(kind)],
                    std::move(answer));
}

// Does not wait for data: it starts whatever reads are due and returns the list as it stands,
// which is null until one has been built for that day.
const GrandPrixSys::RankList* GrandPrixSys::getRankList(int kind, int64_t date) {
  if (kind != kDaily && kind != kSeason) return nullptr;
  const int64_t day = date == 0 ? today_midnight() : date;
  // One age covers both kinds, so both are reloaded together. It is reset before the answers
  // arrive, so requests in the meantime do not start further reloads.
  if (listAge_ > kListAge && writer()) {
    listAge_ = 0.0;
    reloadRankFromCache(kDaily);
    reloadRankFromCache(kSeason);
  }
  if (!hasList(kind, day)) loadRankList(kind, day);
  return findList(kind, day);
}

void GrandPrixSys::reloadRankFromCache(int kind) {
  redis_worker* w = writer();
  if (!w) return;
  const char* key = kRankKeys[kind];
  // ZREVRANGE includes both ends, so the first 50 ranks are positions 0 to 49.
  const int last = maxRank_[static_cast<size_t>(kind)] - 1;
  w->read(std::string("zrevrange ") + key,
          [this, alive = alive_.watch(), key, last, kind](CRedisClient& client) -> redis_worker::answer_fn {
            std::vector<std::string> pairs;
            // An empty function means there is nothing to apply, and the current list stays.
            if (client.zrevrange(pairs, "zrevrange %s %d %d withscores", key, 0, last) < 0) return {};
            // Only this returned function touches the system; the part that talks to Redis works
            // on captured values alone.
            return [this, alive, kind, pairs = std::move(pairs)] {
              if (!alive.expired()) buildFromPairs(kind, today_midnight(), pairs);
            };
          });
}

// Turns the cache's order into a list. Profiles come from memory where possible, the missing ones
// from a single database query, and the points shown are those of the cache, so they agree with
// its order.
void GrandPrixSys::buildFromPairs(int kind, int64_t day, const std::vector<std::string>& pairs) {
  struct scored {
    int32_t id;
    int64_t points;
  };
  std::vector<scored> members;
  std::vector<int32_t> unknown;
  // Members and scores alternate: "1001", "500", "1002", "300" are two players. The bound ignores
  // a last member without a score.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const std::optional<int32_t> id = member_id(pairs[i]);
    if (!id) {
      get_logger()->errorFmt("GrandPrixSys: member \"%s\" of %s is no player id; skipped", pairs[i].c_str(),
                             kRankKeys[kind]);
      continue;
    }
    members.push_back({*id, std::strtoll(pairs[i + 1].c_str(), nullptr, 10)});
    if (!cache_.find(*id) && rankInfos_.count(*id) == 0) unknown.push_back(*id);
  }
  // The pairs in order, as documents; one whose player has no record, entry or document is
  // left out, so the ranks after it do not advance.
  auto build = [this, kind, day, members](const std::map<int32_t, bson_doc>& read) {
    std::vector<bson_doc> ranked;
    for (const scored& m : members) {
      // Looked up again although the ids were sorted above, because players can enter or leave
      // while documents are being read. A live record comes first, as its profile is the most
      // current.
      if (const player_ptr record = cache_.find(m.id)) {
        ranked.push_back(ranked_doc(record->as_rank_entry(), kind, m.points));
      } else if (auto info = rankInfos_.find(m.id); info != rankInfos_.end()) {
        ranked.push_back(ranked_doc(*info->second, kind, m.points));
      } else if (auto doc = read.find(m.id); doc != read.end()) {
        GrandPrixRank e;
        // The daily policy serves both kinds here, since it reads both totals; the ranked one is
        // then replaced by the cache's score.
        rank_policy<kDaily>::read_points(doc->second, e);
        (void)rank_policy<kDaily>::read_rest(doc->second, e);
        ranked.push_back(ranked_doc(e, kind, m.points));
      } else {
        continue;
      }
      get_logger()->infoFmt("获取排行%d 玩家ID:%d", static_cast<int>(ranked.size()), m.id);
    }
    (void)buildList(kind, day, ranked, false);
  };
  // Everyone is known, so the list is built at once without a query.
  if (unknown.empty()) {
    build({});
    return;
  }
  bson_array_builder ids;
  for (int32_t id : unknown) ids.push(id);
  const bson_doc query = bson_doc().add("playerId", bson_doc().add_array("$in", ids.doc()));
  auto answer = [alive = alive_.watch(), build = std::move(build)](bool ok, std::vector<bson_doc> found) {
    if (alive.expired()) return;
    std::map<int32_t, bson_doc> read;
    // After a failed read the map stays empty, and the list is built from the players known in
    // memory.
    if (ok) {
      for (bson_doc& doc : found) {
        int32_t id = 0;
        read_number(doc, "playerId", id);
        read.emplace(id, std::move(doc));
      }
    }
    build(read);
  };
  // No sort and no limit: the order comes from the cache's members, and the id list already bounds
  // the result.
  read_sorted_later(*db_game::get_instance(), tbl_grandprix_activity, query, bson_doc(), 0, std::move(answer));
}

int64_t GrandPrixSys::getRankCutoff(int kind, int tier) const {
  if (kind == kDaily) return dailyLists_->bands().get(tier);
  if (kind == kSeason) return seasonLists_->bands().get(tier);
  return 0;
}

// Finds the player's entry in memory or in the database, then asks Redis for the position. The
// callback gets null for an unknown kind or a player without a document, and an entry with rank 0
// when Redis gives no position. The entry is the shared one from rankInfos_, so both kinds write
// their rank into the same object.
void GrandPrixSys::getPlayerRank(int kind, int32_t player_id, rank_done done) {
  if (!done) return;
  if (kind != kDaily && kind != kSeason) {
    done(nullptr);
    return;
  }
  auto ask = [this, kind, player_id, done](const rank_ptr& entry) {
    redis_worker* w = writer();
    if (!w) {
      entry->rank = 0;
      done(entry);
      return;
    }
    // Registered before the read is posted, so the answer finds it however soon it comes. The
    // number ties an answer to its own request when several are open for one player.
    const uint64_t wait = ++nextRankWait_;
    rankWaits_.push_back({wait, entry, 0.0, done});
    const char* key = kRankKeys[kind];
    w->read(std::string("ZREVRANK ") + key,
            [this, alive = alive_.watch(), key, player_id, wait](CRedisClient& client) -> redis_worker::answer_fn {
              const int rank = client.zrevrank("ZREVRANK %s %d", key, player_id);
              // A lost command gives no answer here; the wait then runs out in tickRankWaits. A
              // player who is not in the set also gives a negative value but is answered at once
              // with rank 0.
              if (rank < 0 && client.last_command_lost()) return {};
              return [this, alive, wait, rank, player_id] {
                if (alive.expired()) return;
                auto found = std::find_if(rankWaits_.begin(), rankWaits_.end(),
                                          [wait](const rank_wait& w) { return w.id == wait; });
                if (found == rankWaits_.end()) return;  // answered late: the wait gave rank 0
                // Taken out of the list before the callback runs, because the callback may ask for
                // another rank and so change rankWaits_.
                rank_wait waited = std::move(*found);
                rankWaits_.erase(found);
                // Redis counts from 0: position 0 is rank 1, position 4 is rank 5, and a negative
                // result is rank 0.
                waited.entry->rank = rank < 0 ? 0 : rank + 1;
                get_logger()->infoFmt("获取玩家排行 玩家ID:%d %d", player_id, waited.entry->rank);
                waited.done(waited.entry);
              };
            });
  };
  if (auto info = rankInfos_.find(player_id); info != rankInfos_.end()) {
    ask(info->second);
    return;
  }
  auto answer = [this, alive = alive_.watch(), player_id, ask, done](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    if (!ok || found.empty()) {
      done(nullptr);
      return;
    }
    auto entry = std::make_shared<GrandPrixRank>();
    rank_policy<kDaily>::read_points(found, *entry);
    (void)rank_policy<kDaily>::read_rest(found, *entry);
    entry->playerId = player_id;
    // Kept, so the player's next request needs no database read.
    rankInfos_[player_id] = entry;
    ask(entry);
  };
  read_later(*db_game::get_instance(), tbl_grandprix_activity, by_player(player_id), std::nullopt,
             std::move(answer));
}

void GrandPrixSys::tickRankWaits(double elapsed) {
  if (rankWaits_.empty()) return;
  std::vector<rank_wait> due;
  for (auto it = rankWaits_.begin(); it != rankWaits_.end();) {
    it->waited += elapsed;
    if (it->waited < kRankWait) {
      ++it;
      continue;
    }
    // Collected first and called after the loop: a callback that asks for a new rank would add to
    // rankWaits_ and invalidate the iterator.
    due.push_back(std::move(*it));
    it = rankWaits_.erase(it);
  }
  for (rank_wait& w : due) {
    w.entry->rank = 0;
    w.done(w.entry);
  }
}

// ---- settlements ---------------------------------------------------------------------------

grade::reward_mail_texts GrandPrixSys::mailTexts(int kind) const {
  grade::reward_mail_texts texts{txt_grand_prix_title[static_cast<size_t>(kind)].c_str(), "Mail_From",
                                 txt_grand_prix_reward_content[static_cast<size_t>(kind)].c_str(), kMailReason, 0};
  texts.fixed_key = std::string();
  return texts;
}

std::vector<grade::rewarded_place> GrandPrixSys::rewardedPlaces(int kind, const RankList& list) const {
  // The matching row of the lowest id.
  std::map<int, const Fish_GrandPrixRankingCFGData*> rows;
  for (const auto& [id, row] : Fish_GrandPrixRankingCFG::instance()->getMapData()) {
    if (row.mRankingType == kind + 1) rows.emplace(id, &row);
  }
  std::vector<grade::rewarded_place> places;
  for (const rank_ptr& entry : list) {
    // Places beyond the last rewarded rank are passed over, as in storePlaces.
    if (!entry || entry->rank > maxRank_[static_cast<size_t>(kind)]) continue;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& held) {
      // Both ends belong to the row, so a row from 4 to 10 covers ranks 4 and 10.
      return held.second->mStartRank <= entry->rank && entry->rank <= held.second->mEndRank;
    });
    // A rank that falls into a gap between rows earns no mail.
    if (row == rows.end()) continue;
    places.push_back(grade::rewarded_place{entry->playerId, entry->rank, row->second->mRewardList,
                                           {entry->getPoints(kind), static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

void GrandPrixSys::storePlaces(int kind, const RankList& list, int64_t day) {
  const std::string& collection = kind == kDaily ? tbl_grandprixDailyRank : tbl_grandprixSeasonRank;
  db_game* db = db_game::get_instance();
  for (const rank_ptr& entry : list) {
    if (entry->rank > maxRank_[static_cast<size_t>(kind)]) continue;
    // Day and player identify a settled place, and for the season its number as well.
    bson_doc key = bson_doc().add("genTime", date_of(day)).add("playerId", entry->playerId);
    if (kind == kSeason) key.add("season", kSettledSeason);
    const bson_doc doc = kind == kDaily ? daily_rank_doc(*entry, day) : season_rank_doc(*entry, day);
    // A refused write is logged and the remaining places are still written.
    if (!write_through(*db, db_worker::document_key(collection, key),
                       db_worker::write{db_worker::write::kind::insert, collection, key, doc, false, true})) {
      log_write_error("storePlaces");
    }
  }
}

// Supplies the daily parts of the settlement; when and in which order they run is up to
// period_settlement. The store and reward steps look up the list that the build step made for that
// day, and do nothing or return no places when there is none.
grade::period_settlement::steps GrandPrixSys::dailySteps() {
  return {
      .name = "GrandPrixSys",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_grandprixDailyRank,
      .settled_query = [](int64_t day) { return bson_doc().add("genTime", date_of(day)); },
      .build = [this](int64_t day, std::function<void(bool)> built) { buildSettledDay(day, std::move(built)); },
      .store_places =
          [this](int64_t day) {
            if (const RankList* list = dailyLists_->find(day)) storePlaces(kDaily, *list, day);
          },
      .rewarded =
          [this](int64_t day) {
            const RankList* list = dailyLists_->find(day);
            return list ? rewardedPlaces(kDaily, *list) : std::vector<grade::rewarded_place>{};
          },
      .texts = mailTexts(kDaily),
      .wipe = [this](int64_t) { resetDaily(); },
      .after = [this](int64_t) { startRecordsOnToday(); },
      .started_line = "大奖赛日开始结算",
      .empty_line = "大奖赛日结算无数据结算",
      .done_line = "大奖赛日结算完成",
  };
}

void GrandPrixSys::onNewDate() {
  const int64_t today = today_midnight();
  // What the records hold now is their day's: stored before the settlement reads it.
  for (const auto& [id, record] : cache_.records()) {
    // Remembers how much of the total belongs to the day that has ended. Rewards keep arriving
    // while the settlement reads the database, and startRecordsOnToday needs this to tell the two
    // apart.
    if (record->genTime->get() != today) record->settledDaily = record->dailyPoints->get();
  }
  cache_.store_all();
  if (is_default_server()) {
    dailySettlement_.check();
  } else {
    startRecordsOnToday();
  }
}

void GrandPrixSys::buildSettledDay(int64_t day, std::function<void(bool)> built) {
  auto answer = [this, alive = alive_.watch(), day, built = std::move(built)](bool ok, std::vector<bson_doc> ranked) {
    if (alive.expired()) return;
    if (!ok) {
      get_logger()->errorFmt("GrandPrixSys: the day's points were not read; settled again in %.0f s",
                             grade::period_settlement::kRetryWait);
      // onRunningTick counts this down and then checks the settlement again; for now the day is
      // reported as not built.
      dailyRetry_ = grade::period_settlement::kRetryWait;
      ranked.clear();
    }
    const bool found = ok && buildList(kDaily, day, ranked, true);
    // Comes before the callback because the wipe that can follow spares documents dated today and
    // mirrors only records dated today.
    startRecordsOnToday();
    built(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_grandprix_activity, sortedQuery(kDaily, day),
                    sort_grand_prix_points[kDaily], maxRank_[kDaily], std::move(answer));
}

void GrandPrixSys::startRecordsOnToday() {
  const int64_t today = today_midnight();
  for (const auto& [id, record] : cache_.records()) {
    // Makes repeated calls harmless: this runs after the day's read and again as the settlement's
    // last step, where records already moved are skipped.
    if (record->genTime->get() == today) continue;
    // With 500 points at midnight and 540 now, 40 were earned on the new day and are carried over.
    // A snapshot of -1 means none was taken, and the record starts at 0.
    const int64_t earned = record->settledDaily < 0 ? 0 : record->dailyPoints->get() - record->settledDaily;
    record->settledDaily = -1;
    record->genTime->set(today);
    record->dailyPoints->set(std::max<int64_t>(earned, 0));
    // The rank entry holds its own copy of the total, which would otherwise go on showing the old
    // day.
    if (auto info = rankInfos_.find(id); info != rankInfos_.end()) info->second->dailyPoints = record->dailyPoints->get();
    (void)cache_.store(id);
  }
}

void GrandPrixSys::resetDaily() {
  const int64_t today = today_midnight();
  for (auto& [id, info] : rankInfos_) {
    // An entry keeps its daily points only if a live record has already moved to today; the others
    // still show the settled day.
    if (const player_ptr record = cache_.find(id); !record || record->genTime->get() != today) info->dailyPoints = 0;
  }
  dailyLists_->reset();
  // The season goes on, so its list stays and just the bands are reset.
  seasonLists_->reset_bands();
  // Documents already moved to today hold points of the new day and are left alone.
  const bson_doc query = bson_doc().add("genTime", bson_doc().add("$ne", date_of(today)));
  const bson_doc update = bson_doc().add("$unset", bson_doc().add("dailyPoints", 1));
  db_game* db = db_game::get_instance();
  if (!write_through(*db, db_worker::document_key(tbl_grandprix_activity, query),
                     db_worker::write{db_worker::write::kind::update, tbl_grandprix_activity, query, update, false,
                                      true, true})) {
    log_write_error("resetDaily");
  }
  if (redis_worker* w = writer()) {
    w->post(std::string("del ") + kRankKeys[kDaily], [](CRedisClient& client) {
      return client.del("del %s", kRankKeys[kDaily]) >= 0 || !client.last_command_lost();
    });
  }
  // The new day's totals already mirrored went with the set: they go in again.
  for (const auto& [id, record] : cache_.records()) {
    // Records still being read are left out, because publish sends their totals when the answer
    // comes.
    if (!cache_.reading(id) && record->genTime->get() == today && record->dailyPoints->get() != 0) {
      mirror(kDaily, id, record->dailyPoints->get());
    }
  }
}

// Reads the final season ranking, mails and stores the places, wipes the collection and the
// season's sorted set, and returns to waiting. It relies on onEndingEnter having stored the
// records before.
void GrandPrixSys::settleSeason() {
  // Set before the read is started, because the answer clears it and could come at once.
  seasonSettling_ = true;
  auto answer = [this, alive = alive_.watch()](bool ok, std::vector<bson_doc> ranked) {
    if (alive.expired()) return;
    seasonSettling_ = false;
    if (!ok) {
      get_logger()->errorFmt("GrandPrixSys: the season's points were not read; settled again in %.0f s", kEndWait);
      // Nothing has been mailed or wiped yet, so the ending phase simply waits again and repeats
      // the whole read.
      endCountdown_ = kEndWait;
      return;
    }
    // The mails before the settled places and the wipe: a stop between them mails again,
    // and the keyed mails stay one each.
    const int64_t day = yesterday_midnight();
    // When no list can be built there are no mails or places, but the wipe below still goes ahead.
    if (buildList(kSeason, day, ranked, true)) {
      const RankList& list = *seasonLists_->find(day);
      (void)grade::send_reward_mails(mailTexts(kSeason), rewardedPlaces(kSeason, list));
      storePlaces(kSeason, list, day);
      get_logger()->info("大奖赛总结算完成");
    }
    db_game* db = db_game::get_instance();
    // An empty query matches every document, the season-end mark included, so the next start finds
    // no unsettled season.
    const bson_doc every;
    if (!write_through(*db, db_worker::document_key(tbl_grandprix_activity, every),
                       db_worker::write{db_worker::write::kind::remove, tbl_grandprix_activity, every, {}, false,
                                        false})) {
      log_write_error("resetSeason");
    }
    if (redis_worker* w = writer()) {
      w->post(std::string("del ") + kRankKeys[kSeason], [](CRedisClient& client) {
        return client.del("del %s", kRankKeys[kSeason]) >= 0 || !client.last_command_lost();
      });
    }
    // Memory has to be emptied along with the collection, or the next store would write totals of
    // the ended season back.
    resetSeason();
    stateMachine_.setNextState(kWaiting);
  };
  read_sorted_later(*db_game::get_instance(), tbl_grandprix_activity, sortedQuery(kSeason, 0),
                    sort_grand_prix_points[kSeason], maxRank_[kSeason], std::move(answer));
}

// Unsubscribes first, so no further reward creates a record. The records are dropped without a
// store here: onEndingEnter has already stored them, and their totals belong to the season that is
// over.
void GrandPrixSys::resetSeason() {
  subscriptions_.clear();
  cache_.clear();
  dailyLists_->reset();
  seasonLists_->reset();
  rankInfos_.clear();
}
