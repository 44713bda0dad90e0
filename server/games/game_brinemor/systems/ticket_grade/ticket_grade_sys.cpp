/*
 * Runs the ticket room: limits how long players may sit there, pays for golden turtle kills and
 * hands out the day's quest rewards. Records live in cache_, where a record made on the spot is
 * merged with the stored document once that has been read. seated_ refers to the cached records
 * whose time the heartbeat counts down. Events do the rest: entering and leaving, a new day, a
 * recharge, a VIP change and a kill each update the record. Outlays and income gather in counters
 * that the store pass sends to the log as one sum and clears.
 */
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/ticket_time.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_goldenturtlefishcfg.h"
#include "game_brinemor/tables/fish_goldenturtlehitcfg.h"
#include "game_brinemor/tables/fish_goldenturtletaskcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_ticket_grade {

namespace {

// The types of the hit table's rows: band 1 is matched against the recharge sum, band 2 against
// the bullet's rate.
constexpr int32_t kHitBandRecharge = 1;
constexpr int32_t kHitBandRate = 2;
// Serves both as receiveReward's answer and as the result of a refused seat.
constexpr int32_t kRefused = 2;
constexpr int32_t kDone = 1;
constexpr int kTombolaDrawLow = 5;
constexpr int kTombolaDrawHigh = 15;
constexpr int kIngotRollHigh = 1000;
// Equals the highest ingot roll, and a drop fails only when the chance is below the roll, so it
// wins against each roll. Raising kIngotRollHigh alone would end that.
constexpr int kSureIngotChance = 1000;

time_t now() { return ToolHelper::get_instance()->getTime(); }

// A missing row counts as 0, which brings the computed ingot chance to 0 too.
int32_t golden_probability() {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData("GoldenProbability");
  return row ? row->mValue : 0;
}

// The "Coefficient" of the first band of the type holding value, in the table's order; 0
// when none does.
int32_t band_coefficient(int32_t type, int64_t value) {
  for (const auto& [id, row] : Fish_GoldenTurtleHitCFG::instance()->getMapData()) {
    // Both ends belong to the band, so where bands touch the earlier row wins: 100 falls into 0 to
    // 100 and not into a later 100 to 200.
    if (row.mType == type && row.mMinimumvalue <= value && value <= row.mMaximumvalue) return row.mCoefficient;
  }
  return 0;
}

// A stored record's day step: "genTime" 0 becomes today; a record of an earlier day gets
// the new day's play time (`new_day_time`) and its day reset; and the recharge days roll
// to today, so that yesterday's recharge is the band of today's ingot draws.
void step_into_today(PointsRankPlayer& stored, const std::function<void(PointsRankPlayer&)>& new_day_time) {
  // Taken once, so that every step below works with the same day even when midnight passes
  // meanwhile.
  const time_t today = today_midnight();
  if (stored.genTime->get() == 0) {
    stored.genTime->set(today);
  } else if (stored.genTime->get() != today) {
    new_day_time(stored);
    stored.dailyReset(today);
  }
  // Needed for a record with genTime 0 or already today, whose recharge days may still be older.
  // After dailyReset it finds the days rolled and does nothing.
  stored.rollRechargeDays(today);
}

// The ticket room's list entry carries the player's remaining play time.
class ticket_room_rules : public play::room_rules {
 public:
  // Asks getPlayer and not findPlayer, so a player without a cached record is given one; nullopt
  // is left for a missing system or record.
  std::optional<double> left_play_seconds(const fish_space::item_owner& player) const override {
    TicketGradeSys* tickets = GlobalSysMgr::get_instance()->peek_sys<TicketGradeSys>();
    const boost::shared_ptr<PointsRankPlayer> record = tickets ? tickets->getPlayer(&player) : nullptr;
    if (!record) return std::nullopt;
    return record->getRemainTime();
  }
  // False means that the seat need not wait, which is also the answer when the system does not
  // exist.
  bool seat_waits(const play::player_identity& player, std::function<void()>& seated) const override {
    TicketGradeSys* tickets = GlobalSysMgr::get_instance()->peek_sys<TicketGradeSys>();
    return tickets && tickets->seatWaits(player, seated);
  }
};

// The item path's play time: only a cached record takes it. The records keep the stored
// documents' 32-bit ids.
void keep_remain_time(player_id_t player_id, double seconds) {
  TicketGradeSys* tickets = GlobalSysMgr::get_instance()->peek_sys<TicketGradeSys>();
  if (auto record = tickets ? tickets->findPlayer(static_cast<int32_t>(player_id)) : nullptr) {
    record->setRemainTime(seconds);
  }
}

}  // namespace

// Gives the cache its rules for making, reading, merging and writing a record; the cache decides
// when each of them runs.
TicketGradeSys::TicketGradeSys() {
  cache_.set_rules({
      .create = [] { return PointsRankPlayer::create(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // load folds a failed read and a missing document into one false, so only the second flag
        // carries news.
        into->load(id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      .adopt = [this](PointsRankPlayer& made, PointsRankPlayer& stored) { adopt_loaded(made, stored); },
      // A document read without a made record has its day step at the lobby entry.
      .period_step = {},
      .store = [this](PointsRankPlayer& record) { (void)store_game_object(&record); },
  });
}
TicketGradeSys::~TicketGradeSys() = default;

void TicketGradeSys::init() {
  subscribeEvents();
  (void)play::register_room_rules(kTicketRoomId, std::make_shared<ticket_room_rules>());
  // A plain function is registered: it looks the system up at each call and so holds no pointer to
  // this object.
  play::register_ticket_time_setter(&keep_remain_time);
  storeTimer_ = 0.0;
  goldIncome_ = 0;
  goldingotOutlay_ = 0;
  tombolaOutlay_ = 0;
}

void TicketGradeSys::subscribeEvents() {
  // Dropping the earlier subscriptions first keeps a repeated call from having these handlers run
  // twice for one event.
  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onPlayerEnterRoom>(this));
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onPlayerLeaveTable>(this));
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onFishDie>(this, play::fish_killed::add_drops));
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onPlayerNewDay>(this));
  profile_.subscribe({
      // A new VIP level refreshes the cached record's play time.
      .vip = [this](int32_t id, signed char, i_game_player* host) {
        // Uses findPlayer, so a VIP change makes no record for a player who has none; the new
        // record reads the VIP level when it is made.
        const fish_space::item_owner* player = fish_space::item_owner_of(host);
        const player_ptr record = findPlayer(id);
        if (player && record) record->refreshLeftPlayTime(*player, now());
      },
      .left = [this](int32_t id) {
        // Without this the heartbeat would go on counting down the record of a player who has
        // left.
        seated_.erase(id);
        cache_.leave(id);
      },
  });
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onPlayerRecharge>(this));
  (void)subscriptions_.add(play::subscribe<&TicketGradeSys::onPlayerEntered>(this));
  (void)subscriptions_.add(
      play::subscribe<&TicketGradeSys::on_fish_destroyed>(this, play::fish_destroyed::book));
}

// Books the income of destroyed type 14 fish for the room's daily log.
void TicketGradeSys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  constexpr int32_t kGoldIngotType = 14;
  // `claimed` marks income that another listener has already booked; it is set below only after
  // this system has booked it, so one sum is not counted twice.
  if (destroyed.claimed || destroyed.income == 0 || destroyed.type != kGoldIngotType) return;
  addIncome(destroyed.income);
  destroyed.claimed = true;
}

void TicketGradeSys::heartbeat(double elapsed) {
  waits_.tick(elapsed);
  storeTimer_ += elapsed;
  // The timer restarts at 0 instead of keeping the overshoot, so passes lie slightly more than
  // kStorePeriod apart.
  if (storeTimer_ > kStorePeriod) {
    storeTimer_ = 0.0;
    storeAll();
    if (tombolaOutlay_ != 0 || goldingotOutlay_ != 0 || goldIncome_ != 0) {
      if (fish_space::db_log* log = log_db()) {
        fish_space::write_ticket_room(*log, tombolaOutlay_, goldingotOutlay_, goldIncome_);
      }
      // Cleared whether or not there is a log database, so the next pass reports only what has
      // gathered since this one.
      tombolaOutlay_ = 0;
      goldingotOutlay_ = 0;
      goldIncome_ = 0;
    }
  }
  tick_play_time(elapsed);
}

// Time may run below zero by up to kGraceSeconds before the player is put out. Expired records are
// collected first and dealt with in a second loop, because leaving a table erases from seated_,
// which would break the walk over it.
void TicketGradeSys::tick_play_time(double elapsed) {
  std::vector<player_ptr> due;
  for (const auto& [id, record] : seated_) {
    // A record already past its grace is skipped, so its time does not sink further and it is not
    // collected again.
    if (record->getRemainTime() + kGraceSeconds <= 0.0) continue;
    record->leftPlayTime->add(-elapsed);
    if (record->getRemainTime() + kGraceSeconds <= 0.0) due.push_back(record);
  }
  // Leaving the table fires the table-left event, which reaches the records: after the walk.
  for (const player_ptr& record : due) {
    // Lifts the negative grace back to 0 before the store; a remainder of 0 is what
    // onPlayerEnterRoom refuses.
    record->setRemainTime(0.0);
    store(record);
    // The handle is weak, so a host player who is already gone gives an empty pointer and the
    // record is only taken off its seat.
    const boost::shared_ptr<i_game_player> host = record->host.lock();
    fish_space::item_owner* player = fish_space::item_owner_of(host.get());
    if (player && player->get_table()) {
      player->force_leave_table();
    } else {
      // Without a table no table-left event will come, so the seat is given up here.
      setInRoom(record, false);
    }
  }
}

void TicketGradeSys::exit() { storeAll(); }

// Lets a player whose document is still being read wait for it, so that the entry check sees the
// stored play time. True means that `seated` was taken over and will be run later.
bool TicketGradeSys::seatWaits(const play::player_identity& player, std::function<void()>& seated) {
  const auto id = static_cast<int32_t>(player.get_player_id());
  if (player.is_robot() || !cache_.reading(id)) return false;
  // `seated` is moved only on this path; after a false answer the caller still holds it and goes
  // on by itself.
  waits_.run_when([this, id] { return !cache_.reading(id); }, std::move(seated));
  return true;
}

void TicketGradeSys::setInRoom(const player_ptr& record, bool in_room) {
  if (!record) return;
  record->inRoom = in_room;
  const int32_t id = record->playerId->get();
  // Only the record the cache holds under this id may be counted down; one the cache has let go is
  // not put on the list.
  if (in_room && findPlayer(id) == record) {
    seated_[id] = record;
  } else if (const auto it = seated_.find(id); it != seated_.end() && it->second == record) {
    // Reached only when the entry is this very record, so an old record's leaving does not unseat
    // a newer one with the same id.
    seated_.erase(it);
  }
}

// ---- records ---------------------------------------------------------------------------

TicketGradeSys::player_ptr TicketGradeSys::addPlayer(int32_t player_id) {
  // A cached record is returned as it is; otherwise the new one has nothing but its id set, unlike
  // the record getPlayer makes.
  if (player_ptr cached = findPlayer(player_id)) return cached;
  player_ptr record = PointsRankPlayer::create();
  record->playerId->set(player_id);
  cache_.put(player_id, record);
  return record;
}

// Supplies a full record when the cache has none, so a recharge or a kill can be counted without
// waiting for the database; adopt_loaded later brings in the stored values.
TicketGradeSys::player_ptr TicketGradeSys::getPlayer(const fish_space::item_owner* player) {
  if (!player) return player_ptr();
  const auto id = static_cast<int32_t>(player->get_player_id());
  return cache_.get(id, [&] {
    const time_t today = today_midnight();
    player_ptr record = PointsRankPlayer::create();
    if (!record) return record;
    record->nickName->set(player->get_nickname());
    record->playerId->set(id);
    // Dating the record today lets a recharge count for today and keeps onPlayerNewDay from
    // resetting what was only just made.
    record->rollRechargeDays(today);
    record->genTime->set(today);
    record->refreshLeftPlayTime(*player, now());
    return record;
  });
}

// Merges into `stored` and then copies the result back into `made`, because seated_ and other
// holders already point to the made record and have to see the merged values.
void TicketGradeSys::adopt_loaded(PointsRankPlayer& made, PointsRankPlayer& stored) {
  PointsRankPlayer* fresh = &made;
  // A new day refreshes the play time, which the new record did at its making.
  step_into_today(stored, [fresh](PointsRankPlayer& record) { record.setRemainTime(fresh->getRemainTime()); });
  // Adds what was gained during the read: 3 stored and 2 made give 5. The day step above comes
  // first, so an earlier day's tombola is gone before the sum.
  stored.dailyTicket->add(fresh->dailyTicket->get());
  stored.curRechargeCount->add(fresh->curRechargeCount->get());
  // The smaller rest wins, so time spent during the read is not given back: 600 stored and 590
  // made give 590, while 100 stored stays 100.
  stored.setRemainTime(std::min(stored.getRemainTime(), fresh->getRemainTime()));
  for (const auto& [id, quest] : fresh->quests().get_elements()) {
    const auto paid = boost::static_pointer_cast<TicketRoomQuest>(quest);
    // Only paid quests are carried over; losing the mark would let the same reward be paid again.
    if (paid->Received->get()) stored.getQuest(static_cast<int32_t>(id))->Received->set(true);
  }
  // Kept aside because from_bson replaces the made record's fields, and the made name is the newer
  // one.
  const std::string nickname = fresh->nickName->get();
  if (!fresh->from_bson(stored.peek_bson(true))) return;
  // Marked, so that the next store writes the merged record.
  fresh->nickName->set(nickname);
}

bool TicketGradeSys::store_game_object(PointsRankPlayer* record) {
  // Nothing to write counts as success.
  if (!record || !record->is_changed()) return true;
  return write_saved(*record, tbl_brinemorTicketPlayer, record->saved_selector(), true,
                     "TicketGradeSys::store_game_object");
}

void TicketGradeSys::store(const player_ptr& record) {
  if (record) (void)cache_.store(record->playerId->get());
}

void TicketGradeSys::storeAll() { cache_.store_all(); }

// Adds the two days before the record's current one and leaves today out: 30 and 50 give 80,
// whatever is recharged today.
int TicketGradeSys::getRechargeSum(const fish_space::item_owner* player) const {
  const player_ptr record = player ? findPlayer(static_cast<int32_t>(player->get_player_id())) : player_ptr();
  if (!record) return 0;
  return record->lastRechargeRecordCount->get() + record->lastlastRechargeRecordCount->get();
}

// Pays every finished quest not yet paid, in one call. kDone says only that a record was found;
// which quests were paid stands in `paid`.
int TicketGradeSys::receiveReward(i_game_player* host, std::vector<int>* paid) {
  fish_space::item_owner* player = fish_space::item_owner_of(host);
  const player_ptr record = player ? findPlayer(static_cast<int32_t>(player->get_player_id())) : player_ptr();
  if (!record) return kRefused;
  fish_space::db_log* log = log_db();
  for (const auto& [id, row] : Fish_GoldenTurtleTaskCFG::instance()->getMapData()) {
    // The day's tombola is compared and not spent, so one total can finish several quests: 50
    // meets rows asking for 10 and 40 but not one for 100.
    if (record->dailyTicket->get() < row.mCompleteCount) continue;
    const boost::shared_ptr<TicketRoomQuest> quest = record->getQuest(row.mId);
    if (!quest || quest->Received->get()) continue;
    if (log) fish_space::write_ticket_room_quest(*log, row.mId);
    (void)player->add_item(row.mAwardItemIDs, row.mAwardItemCounts, kQuestReason, std::string());
    if (paid) paid->push_back(row.mId);
    // This mark is what stops a second payment on the next request.
    quest->Received->set(true);
    // The quest map is not bound to a database key, so the change has to be marked on the record
    // for the store below to write it.
    record->questCheck->set_changed(true);
  }
  store(record);
  return kDone;
}

// Replaces the source of every draw in this system; an empty function brings the random generator
// back.
void TicketGradeSys::set_draw(draw_fn draw) { draw_ = std::move(draw); }

int TicketGradeSys::draw(draw_kind kind, int low, int high) const {
  // Holds the answer within the asked range, so a weighted draw still ends on a row. The bounds
  // are ordered first because clamp requires low not above high.
  if (draw_) return std::clamp(draw_(kind, low, high), std::min(low, high), std::max(low, high));
  return enable_random<mt19937>::get_instance()->rand(low, high);
}

// ---- events ----------------------------------------------------------------------------

void TicketGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  i_game_player* host = seat.host_player;
  fish_space::item_owner* player = fish_space::item_owner_of(host);
  if (!player || player->get_room_id() != kTicketRoomId) return;
  const auto id = static_cast<int32_t>(player->get_player_id());
  // Refuses only on a cached record with no time left; a player without one passes and is given a
  // record below.
  if (const player_ptr cached = findPlayer(id); cached && cached->getRemainTime() <= 0.0) {
    seat.stop = true;
    seat.result = kRefused;
    setInRoom(cached, false);
    return;
  }
  if (seat.flag != 0 || host->is_robot()) return;  // a table change keeps the record as it is
  const player_ptr record = getPlayer(player);
  if (!record) return;
  set_if_changed(*record->nickName, host->get_nickname());
  setInRoom(record, true);
  // Lets tick_play_time find the player when the time runs out, without keeping the player alive.
  record->host = player->share_host_player();
}

void TicketGradeSys::onPlayerLeaveTable(play::table_left& left) {
  // Changing tables keeps the player in the room, so the countdown goes on.
  if (left.change_table) return;
  setInRoom(findPlayer(static_cast<int32_t>(fish_space::item_owner_of(left.player).get_player_id())), false);
}

void TicketGradeSys::onPlayerNewDay(play::day_reset& reset) {
  const player_ptr record = findPlayer(static_cast<int32_t>(fish_space::item_owner_of(reset.player).get_player_id()));
  const time_t today = today_midnight();
  // Tested before the refresh: a second event on the same day would otherwise refill play time
  // already used.
  if (!record || record->genTime->get() == today) return;
  // dailyReset does not touch the play time, so it is renewed here.
  record->refreshLeftPlayTime(fish_space::item_owner_of(reset.player), now());
  record->dailyReset(today);
}

void TicketGradeSys::onPlayerRecharge(play::recharged& recharge) {
  if (recharge.amount <= 0) return;
  // getPlayer makes a record when needed, so a recharge outside the room counts as well.
  const player_ptr record = getPlayer(&fish_space::item_owner_of(recharge.player));
  if (!record) return;
  record->curRechargeCount->add(recharge.amount);
  store(record);
}

void TicketGradeSys::onPlayerEntered(play::player_entered& entered) {
  if (fish_space::item_owner_of(entered.player).is_robot()) return;
  // The stored record is read at the lobby entry, so that the room list and the room's
  // entry know a used-up play time; the play-time item's end counts once it is known.
  const boost::weak_ptr<i_game_player> held = fish_space::item_owner_of(entered.player).share_host_player();
  // The callback can run after the player has gone, so it carries a weak handle and checks both
  // the record and the player again.
  cache_.with(static_cast<int32_t>(fish_space::item_owner_of(entered.player).get_player_id()), [held](const player_ptr& record) {
    const boost::shared_ptr<i_game_player> host = held.lock();
    const fish_space::item_owner* player = fish_space::item_owner_of(host.get());
    if (!record || !player) return;
    step_into_today(*record, [player](PointsRankPlayer& stale) { stale.refreshLeftPlayTime(*player, now()); });
    constexpr int kPlayTimeItem = 244;
    const int64_t end = player->get_item_end_time(kPlayTimeItem);
    const time_t at = now();
    // Stands outside the day step, so a running item also sets the time on a return the same day;
    // without one the stored rest stays.
    if (end > at) record->setRemainTime(static_cast<double>(end - at));
  });
}

// ---- golden turtles --------------------------------------------------------------------

void TicketGradeSys::onFishDie(play::fish_killed& kill) {
  // Kills of other fish are left untouched and make no record.
  if (!kill.fish.is_type_14()) return;
  const player_ptr record = getPlayer(&fish_space::item_owner_of(kill.player));
  if (!record) return;
  dropGoldenTurtle(fish_space::item_owner_of(kill.player), *record, kill);
}

// Settles one kill in three draws: the gold multiple, the tombola count and, for one kind of fish
// only, the ingot. Prizes are noted in kill.reward and the items are also put into the player's
// bag here.
void TicketGradeSys::dropGoldenTurtle(fish_space::item_owner& player, PointsRankPlayer& record,
                                      play::fish_killed& kill) {
  CLOG* log = get_logger();
  const int32_t kind = kill.fish.get_fish_id();
  const int32_t rate = kill.bullet.get_rate();

  // The multiple: a row of the kind drawn by weight over the rows 1 to N.
  const Fish_GoldenTurtleFishCFG& rows = *Fish_GoldenTurtleFishCFG::instance();
  const int size = static_cast<int>(rows.getSize());
  // Summed in 64 bits, since draw takes int bounds and the total has to be checked against that
  // range first.
  int64_t total = 0;
  for (int id = 1; id <= size; ++id) {
    const Fish_GoldenTurtleFishCFGData* row = rows.getData(id);
    if (row && row->mFishId == kind && row->mweight > 0) total += row->mweight;
  }
  const Fish_GoldenTurtleFishCFGData* drawn = nullptr;
  if (total > 0 && total <= std::numeric_limits<int>::max()) {
    // With weights 30 and 70 the pick lies in 0 to 99; a pick of 45 is not below 30, becomes 15,
    // and 15 is below 70, so the second row is drawn.
    int64_t pick = draw(draw_kind::row, 0, static_cast<int>(total - 1));
    for (int id = 1; id <= size && !drawn; ++id) {
      const Fish_GoldenTurtleFishCFGData* row = rows.getData(id);
      if (!row || row->mFishId != kind || row->mweight <= 0) continue;
      if (pick < row->mweight) drawn = row;
      pick -= row->mweight;
    }
  }
  if (drawn) {
    const int multiple = draw(draw_kind::multiple, drawn->mMinimumScore, drawn->mMaximumScore);
    kill.fish.set_score(multiple);
    // Multiplied in 64 bits and then held to the int32_t range, so a large rate cannot overflow.
    const int64_t payout = static_cast<int64_t>(rate) * multiple;
    kill.reward.gold = saturate_int32(payout);
    if (fish_space::i_player_table* table = player.get_table()) table->add_room_outlay(kill.reward.gold);
  }

  // The tombola.
  const int r = draw(draw_kind::tombola, kTombolaDrawLow, kTombolaDrawHigh);
  const int32_t telephone = drawn ? drawn->mTelephoneScore : 0;
  // The fraction is cut off: a score of 2500, r 9 and rate 5 give 11.25, so 11. Without a drawn
  // row the count is 0.
  const auto count = static_cast<int32_t>(static_cast<double>(telephone) * 0.0001 * r * rate);
  kill.reward.items.push_back({kTombolaItem, count});
  (void)player.add_item(kTombolaItem, count, kKillReason, std::string());
  log->infoFmt("掉落彩券:%d 随机值:%d", count, r);
  tombolaOutlay_ += count;
  // The day's sum that receiveReward measures the quests against.
  record.dailyTicket->add(count);
  (void)cache_.store(record.playerId->get());

  // The player's allowance has to be other than 0; each ingot dropped lowers it by one.
  if (kind == kGoldIngotFish && player.DayDropGoldCoint().get() != 0) dropGoldIngot(player, rate, kill);
}

// The first kSureIngotDrops tries of a player are certain; after that the chance comes from the
// recharge sum and the bullet's rate.
void TicketGradeSys::dropGoldIngot(fish_space::item_owner& player, int32_t rate, play::fish_killed& kill) {
  CLOG* log = get_logger();
  const int recharge = getRechargeSum(&player);
  const int32_t coef_r = band_coefficient(kHitBandRecharge, recharge);
  const int32_t coef_b = band_coefficient(kHitBandRate, rate);
  const int32_t probability = golden_probability();
  // Unsigned multiplication wraps on overflow, where a signed one would be undefined.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(probability) * static_cast<uint32_t>(coef_b));
  // Both coefficients work as percentages: probability 45, coef_b 110 and coef_r 150 give 74.25,
  // cut to 74.
  int chance = static_cast<int>(static_cast<double>(product) * 0.01 * 0.01 * coef_r);
  auto& sure = player.DropGoldingotTimes();
  if (sure.get() >= kSureIngotDrops) {
    log->infoFmt("元宝掉率:%d = %d * %d * %d * 0.01 * 0.01", chance, probability, coef_b, coef_r);
  } else {
    chance = kSureIngotChance;
    // Counts up only while drops are certain, so it stops at kSureIngotDrops.
    sure.add(1);
    log->infoFmt("必掉元宝 当前次数:%d", static_cast<int>(sure.get()));
  }
  const int roll = draw(draw_kind::ingot, 0, kIngotRollHigh);
  // A roll equal to the chance still drops: a chance of 74 wins on rolls 0 to 74.
  if (chance < roll) {
    log->infoFmt("随机值 :%d 不掉落元宝", roll);
    return;
  }
  kill.reward.items.push_back({kGoldIngotItem, 1});
  (void)player.add_item(kGoldIngotItem, 1, kKillReason, std::string());
  goldingotOutlay_ += 1;
  // Spends one of the allowance that dropGoldenTurtle checks before calling here.
  player.DayDropGoldCoint().add(-1);
  log->infoFmt("随机值 :%d 掉落元宝:%d", roll, 1);
}

}  // namespace fish_ticket_grade
