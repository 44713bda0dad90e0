/*
 * Runs the activity as a cycle of closed, open and ended phases driven by the heartbeat. While
 * open, an attack takes the player's cached record, deals harm to it and moves it in the live
 * ranking at once; the cache is stored periodically and the live list is rebuilt from the stored
 * documents. At the end the cache is written first, then a settlement reads the documents back
 * into a list of its own, keyed by the period, from which places and rewards are taken. Room
 * statistics are gathered beside this, in every phase after init.
 */
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_activitykillcrablifevaluecfg.h"
#include "game_brinemor/tables/fish_activitykillcrablotterycfg.h"
#include "game_brinemor/tables/fish_activitykillcrabrankrewardcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

using fish_kill_crab::HarmRank;
using fish_kill_crab::HarmRankList;

namespace {
// The activity's fish kinds and the items its kills pay.
constexpr int32_t kCrabKinds[] = {1000, 1001};
// The first of them is also the item an attack costs, kCostItemId.
constexpr int32_t kCrabItems[] = {77, 92};
// The statistics kind of the activity and its sub-kinds.
constexpr int kStatKillCrab = 51;
constexpr int kRoomReport = 8;
constexpr int kLotteryReport = 11;
constexpr int kAttackReport = 13;
constexpr int kReportBuffer = 32;
constexpr int kSuccess = 1;
constexpr int kUnknown = 0;
constexpr int kItemNotEnough = 86;
constexpr int32_t kTicketItem = 3;

template <std::size_t N>
bool listed(const int32_t (&list)[N], int32_t value) {
  for (int32_t v : list) {
    if (v == value) return true;
  }
  return false;
}

// An item without a table row counts as 0 gold, so it is missing from the reported sums but is
// still given.
int64_t gold_value_of(int32_t item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row ? row->mGoldValue : 0;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, not a negative number, when a gold
// sum goes into a report.
int32_t as_int32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The stored records that rank: some harm.
bson_doc ranked_query() { return bson_doc().add("harmValue", bson_doc().add("$gt", 0)); }
// Must convert the midnight just as final_rank_doc does, or the settled documents would not be
// found by their period.
bson_doc final_query(int64_t midnight) { return bson_doc().add("genTime", bson_date{midnight * 1000}); }
}  // namespace

// This list has no source and default limits; loadConfig replaces it once the reward table is
// read. Having it from the start keeps ranks_ non-null for the getters that use it without a test.
KillCrabActivitySys::KillCrabActivitySys()
    : ranks_(std::make_unique<HarmRankList>(grade::rank_limits{}, grade::rank_bands(3, {5, 10, 20, 50}))) {
  // The cached record and the one a read fills are two objects: create makes the second, read
  // loads it, and adopt carries its values into the first, which callers may already hold.
  cache_.set_rules({
      .create = [] { return std::make_shared<KillCrabPlayer>(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) { into->loadByPlayerId(id, std::move(answer)); },
      .adopt =
          [](KillCrabPlayer& made, KillCrabPlayer& stored) {
            // The name set from the present player is newer than the stored one, which from_bson
            // would put in its place. It is put back only when the two differ, because a set marks
            // the field for the next store.
            const std::string nickname = made.nickName->get();
            if (!made.from_bson(stored.peek_bson(true))) return;
            if (stored.nickName->get() != nickname) made.nickName->set(nickname);
          },
      .store = [](KillCrabPlayer& record) { (void)record.store_game_object(false); },
      .answered = [](KillCrabPlayer& record) { record.initCrabLife(); },
  });
  // The steps share one list in ranks_ under the period's key: build fills it, store_places and
  // rewarded read it, and wipe drops it. The live list has the key 0 and is not touched by them.
  settlement_.set_steps({
      .name = "KillCrabActivitySys",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorActivityKillCrabRank,
      .settled_query = &final_query,
      .build =
          [this](int64_t period, std::function<void(bool)> built) {
            // The read is answered on a later tick, so the outcome is passed on through built and
            // not returned.
            readRanked([this, period, built = std::move(built)](std::vector<bson_doc> ranked) {
              built(ranks_->build(period, ranked, true));
            });
          },
      .store_places =
          [this](int64_t period) {
            if (const rank_list* list = ranks_->find(period)) {
              for (const auto& entry : *list) insertFinalRecord(*entry, period);
            }
          },
      .rewarded = [this](int64_t period) { return rewardedPlaces(period); },
      .texts = {"KillCrabLifeTitle", "Mail_From", "KillCrabLifeContent", kReason, kMailRoomId},
      .wipe = [this](int64_t period) { ranks_->drop(period); },
      // Settled now, before or with no ranked record: the records go (unless a new period
      // opened meanwhile).
      .after =
          [this](int64_t) {
            if (state_ != kOpen) removePlayerRecords();
          },
      .started_line = "大保健开始结算",
      .empty_line = "大保健无数据结算",
      .mailing_line = "大保健开始发放奖励",
      .mailed_line = "大保健发放奖励完成",
      .done_line = "大保健结算完成",
  });
}

KillCrabActivitySys::~KillCrabActivitySys() = default;

void KillCrabActivitySys::init() {
  schedule_ = activity_schedule::plugged();
  loadConfig();
  // These subscriptions last through all phases, unlike those of subscribeEvents, so rooms gather
  // statistics while the activity is closed too; tickOpen reports them. Clearing first keeps a
  // repeated init from handling an event twice.
  subscriptions_.clear();
  (void)subscriptions_.add(
      play::subscribe<&KillCrabActivitySys::on_fish_destroyed>(this, play::fish_destroyed::observe));
  (void)subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_kill_item_paid>(this));
  (void)subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_activity_info_asked>(this));
  phaseTimer_ = 0.0;
  // Only tickOpen advances this timer, so after init the first open check comes after a little
  // more than 50 s of the open phase instead of 60.
  checkTimer_ = 10.0;
  rankTimer_ = 0.0;
  settledOnce_ = false;
  state_ = kClosed;
  machine_.clearCallbacks();
  (void)machine_.addState(kClosed, [this] { enterClosed(); }, [this](double dt) { tickClosed(dt); });
  (void)machine_.addState(kOpen, [this] { enterOpen(); }, [this](double dt) { tickOpen(dt); });
  (void)machine_.addState(kEnded, [this] { enterEnded(); }, [](double) {});
  machine_.init(kClosed, kClosed);
}

void KillCrabActivitySys::loadConfig() {
  // Set before the list is made and before a ranking read is asked for, since both the list's
  // bound and readRanked use it. The filter accepts every reward row.
  capacity_ = xml_table::largestEndRank(Fish_ActivityKillCrabRankRewardCFG::instance()->getMapData(),
                                        [](const auto&) { return true; });
  pickers_.clear();
  for (const auto& [id, row] : Fish_ActivityKillCrabLotteryCFG::instance()->getMapData()) {
    WeightRandom picker;
    // A row whose weights are refused gets no picker, and attackCrab then answers 0 for that
    // lottery.
    if (picker.init(row.mAwardWeight)) pickers_[id] = std::move(picker);
  }
  // The source ignores the two numbers it is given: player documents carry no period, so there is
  // one set of them to read.
  grade::ranked_source source = [this](int64_t, int, std::function<void(std::vector<bson_doc>)> done) {
    readRanked(std::move(done));
  };
  // The settlement steps reach the list through ranks_ at each call, so replacing the object here
  // does not leave them with the old one.
  ranks_ = std::make_unique<HarmRankList>(grade::rank_limits{.max_rank = capacity_, .rank_limit = 0, .bounded = true},
                                          grade::rank_bands(3, {5, 10, 20, 50}), std::move(source));
}

void KillCrabActivitySys::heartbeat(double elapsed) {
  // Ticked in every phase, because enterEnded only asks for the settlement and the machine is sent
  // back to closed without waiting for it.
  settlement_.tick(elapsed);
  machine_.update(elapsed);
}

void KillCrabActivitySys::exit() { storeAll(); }

// ---- phases --------------------------------------------------------------------------------

void KillCrabActivitySys::enterClosed() {
  // A copy of the machine's phase, which requests and late database answers test before they act.
  state_ = kClosed;
  phaseTimer_ = 0.0;
}

void KillCrabActivitySys::tickClosed(double elapsed) {
  phaseTimer_ += elapsed;
  if (phaseTimer_ <= kClosedCheck) return;
  // Zeroed before a switch to open as well: tickOpen uses the same timer for its store period,
  // which so starts from 0.
  phaseTimer_ = 0.0;
  if (isActivityOpen()) {
    machine_.setNextState(kOpen);
    return;
  }
  // A stop in the middle of a settlement left records unsettled: this server settles them.
  if (!settledOnce_ && isScheduleKnown()) {
    settledOnce_ = true;
    settlement_.check();
  }
}

void KillCrabActivitySys::enterOpen() {
  // Set before buildRank, whose answer is dropped unless the phase is open.
  state_ = kOpen;
  settledOnce_ = true;  // this period's end settles
  buildRank();
  subscribeEvents();
}

void KillCrabActivitySys::tickOpen(double elapsed) {
  checkTimer_ += elapsed;
  if (checkTimer_ > kOpenCheck) {
    checkTimer_ = 0.0;
    // There is no return here, so the tick that finds the activity over still reports the changed
    // rooms.
    if (!isActivityOpen()) machine_.setNextState(kEnded);
    if (roomStatsChanged()) reportRoomIncomeStats();
  }
  // Between rebuilds the live list is kept up by updateRank after each attack.
  rankTimer_ += elapsed;
  if (rankTimer_ > kRankRebuild) {
    rankTimer_ = 0.0;
    buildRank();
  }
  phaseTimer_ += elapsed;
  if (phaseTimer_ > kStorePeriod) {
    phaseTimer_ = 0.0;
    storeAll();
  }
}

void KillCrabActivitySys::enterEnded() {
  state_ = kEnded;
  // Stored before the settling read, which the worker runs after them.
  storeAll();
  // The settlement ranks the stored documents and not the cache, hence the store before it.
  settlement_.check();
  // Comes after storeAll, since the cached records are let go here and harm not yet handed to a
  // write would be missing from the settlement.
  closeActivity();
  // The ended phase does its work on entry and has an empty tick. A new period can open only after
  // the closed phase's own wait.
  machine_.setNextState(kClosed);
}

void KillCrabActivitySys::subscribeEvents() {
  // Cleared first so that opening again never leaves two handlers for one event.
  open_subscriptions_.clear();
  (void)open_subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_player_entered>(this));
  (void)open_subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_player_left>(this));
  (void)open_subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_day_reset>(this));
}

void KillCrabActivitySys::closeActivity() {
  open_subscriptions_.clear();
  cache_.clear();
  // Only the live list goes; the settlement started just before builds its own under the period's
  // key.
  ranks_->drop(kLiveList);
}

void KillCrabActivitySys::on_player_entered(play::player_entered& entered) {
  (void)getOrLoadCrabPlayer(item_owner_of(entered.player).get_host_player());
}

// Information asked for other activities is passed over.
void KillCrabActivitySys::on_activity_info_asked(play::activity_info_asked& asked) {
  if (asked.activity_id == kActivityId) sendCrabInfo(asked.host_player);
}

void KillCrabActivitySys::on_player_left(play::player_left& left) { cache_.leave(left.player_id); }

// The entry handler is subscribed only while open, so a player already online when the activity
// opened has not passed through it; the day reset fetches such a player's record too.
void KillCrabActivitySys::on_day_reset(play::day_reset& reset) {
  (void)getOrLoadCrabPlayer(item_owner_of(reset.player).get_host_player());
}

// ---- records ---------------------------------------------------------------------------------

KillCrabActivitySys::player_ptr KillCrabActivitySys::getOrLoadCrabPlayer(i_game_player* player) {
  // The event handlers pass the host player on untested, so a null is answered here.
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  return cache_.get(id, [&] {
    // The record carries only the id and the present nickname until the stored values are adopted;
    // the nickname set here is the one the adopt rule keeps.
    auto record = std::make_shared<KillCrabPlayer>();
    record->playerId->set(id);
    record->nickName->set(player->get_nickname());
    return record;
  });
}

// ---- requests --------------------------------------------------------------------------------

int KillCrabActivitySys::attackCrab(fish_space::item_owner* player, int32_t attackOp, AttackCrabResult* out) {
  // All refusals come before the first item is given or taken, and they leave `out` as it was.
  if (state_ != kOpen || !player || !out) return kUnknown;
  const auto* lottery = Fish_ActivityKillCrabLotteryCFG::instance()->getData(attackOp);
  if (!lottery) return kUnknown;
  const player_ptr record = getOrLoadCrabPlayer(player->get_host_player());
  // Harm dealt to a loading record would be overwritten when the stored values are adopted, so the
  // attack is refused until the read is answered.
  if (!record || isLoading(record->playerId->get())) return kUnknown;
  if (player->get_item_count(kCostItemId) < lottery->mCostItemCount) return kItemNotEnough;
  auto picker = pickers_.find(attackOp);
  if (picker == pickers_.end()) return kUnknown;
  const int index = picker->second.randIndex();
  // Item and count are paired by index, and the weights are a separate column. With 5 weights, 4
  // items and 3 counts only indexes 0 to 2 can be paid; a drawn 3 is refused.
  const std::size_t awards = std::min(lottery->mAwardItemIDs.size(), lottery->mAwardItemCounts.size());
  if (index < 0 || static_cast<std::size_t>(index) >= awards) return kUnknown;

  const int32_t reward_id = lottery->mAwardItemIDs[static_cast<std::size_t>(index)];
  const int32_t reward_count = lottery->mAwardItemCounts[static_cast<std::size_t>(index)];
  get_logger()->infoFmt("随机奖励:%d 道具id:%d 道具数量:%d", index, reward_id, reward_count);
  (void)player->add_item(reward_id, reward_count, kReason, "");
  // The gold value is 64-bit, so the product is too: 100000 gold times 50000 pieces gives
  // 5000000000.
  const int64_t reward_gold = gold_value_of(reward_id) * reward_count;
  (void)player->use_item(kCostItemId, lottery->mCostItemCount, kReason);

  const int32_t harm = enable_random<mt19937>::get_instance()->rand(lottery->mHarmValueMin, lottery->mHarmValueMax);
  // Kills are added to out->kills without clearing it, so the caller passes a fresh result; kills
  // left from an earlier attack would be paid again below.
  record->addHarm(harm, &out->preLifeId, out->kills);
  // Follows addHarm because the entry is made from the record's new harm total.
  updateRank(*record);
  out->isDie = !out->kills.empty();
  out->harmValue = harm;
  out->rewardId = reward_id;
  out->rewardCount = reward_count;
  out->curLifeId = record->curLifeId->get();
  out->curLife = record->curLifeValue->get();
  // Only lotteries 1 and 2 have a counter; another lottery in the table works the same but is not
  // counted.
  if (attackOp == 1) record->dailyLotterCount1->set(record->dailyLotterCount1->get() + 1);
  if (attackOp == 2) record->dailyLotterCount2->set(record->dailyLotterCount2->get() + 1);

  int64_t kill_gold = 0;
  play::stat_counts kills;
  for (const auto& [life_id, count] : out->kills) {
    kills[life_id] = count;
    const auto* life = Fish_ActivityKillCrabLifeValueCFG::instance()->getData(life_id);
    if (!life) continue;
    // Items without a count, or counts without an item, are left out.
    const std::size_t rewards = std::min(life->mRewardItem.size(), life->mRewardCount.size());
    for (std::size_t i = 0; i < rewards; ++i) {
      // Widened before multiplying. A stage that died 3 times in this attack with a reward count
      // of 5 pays 15 at once.
      const int64_t paid = static_cast<int64_t>(life->mRewardCount[i]) * count;
      (void)player->add_item(life->mRewardItem[i], paid, kReason, "");
      kill_gold += gold_value_of(life->mRewardItem[i]) * paid;
    }
  }
  // Two reports go out, each led by the kind and the sub-kind. This one has the gold of the stage
  // rewards and the deaths per stage, the next one the drawn reward with its gold; the two sums
  // are kept apart.
  CMemoryBuffer attack(kReportBuffer);
  attack.writeInt(kStatKillCrab);
  attack.writeInt(kAttackReport);
  attack.writeInt(as_int32(kill_gold));
  // The kills are passed by the address of a local, so a handler must not keep it beyond this
  // call.
  play::fire(play::statistics{attack, this, &kills, nullptr});
  CMemoryBuffer draw(kReportBuffer);
  draw.writeInt(kStatKillCrab);
  draw.writeInt(kLotteryReport);
  draw.writeInt(record->playerId->get());
  draw.writeInt(attackOp);
  draw.writeInt(index);
  draw.writeInt(as_int32(reward_gold));
  play::fire(play::statistics{draw, this, nullptr, nullptr});
  return kSuccess;
}

void KillCrabActivitySys::sendCrabInfo(i_game_player* player) {
  // Records are kept from the open state's entry on.
  if (!player || state_ != kOpen || !isActivityOpen()) return;
  const player_ptr record = getOrLoadCrabPlayer(player);
  if (!record) return;
  const int32_t id = record->playerId->get();
  // A record that is not loading needs no wait, so the answer goes out in the same call.
  if (!isLoading(id)) {
    send_crab_info(*player, *record);
    return;
  }
  // Answered once the stored record is read; the host player is held until then.
  const fish_space::item_owner* logic = fish_space::item_owner_of(player);
  boost::shared_ptr<i_game_player> held = logic ? logic->share_host_player() : boost::shared_ptr<i_game_player>();
  // With nothing to hold the player by, he might be gone when the read is answered. So the answer
  // is sent now, with what the record has at this moment.
  if (!held) {
    send_crab_info(*player, *record);
    return;
  }
  // The copy of `held` in the callback keeps the player alive until the message is sent.
  cache_.with(id, [this, held](const player_ptr& loaded) {
    // The phase is tested again because the activity may have ended while the read was under way.
    if (!loaded || state_ != kOpen) return;
    loaded->initCrabLife();  // a player with no stored record starts now
    send_crab_info(*held, *loaded);
  });
}

void KillCrabActivitySys::send_crab_info(i_game_player& player, const KillCrabPlayer& record) const {
  auto info = boost::make_shared<fish_protocols::packetl2c_syn_crab_info>();
  int64_t start = 0;
  int64_t end = 0;
  // When the schedule has no span for the activity the two times stay unset, and the stage and
  // life are sent all the same.
  if (schedule_ && schedule_->span(kActivityId, start, end)) {
    info->set_starttime(static_cast<int32_t>(start));
    info->set_endtime(static_cast<int32_t>(end));
  }
  info->set_curlifeid(record.curLifeId->get());
  info->set_curlifevalue(record.curLifeValue->get());
  (void)player.send_msg(info);
}

// ---- ranking ---------------------------------------------------------------------------------

void KillCrabActivitySys::readRanked(std::function<void(std::vector<bson_doc>)> done) const {
  // The answer can come after this system is destroyed. The watch is tested first, so `done`,
  // whose callers capture the system, does not run then.
  auto answer = [alive = alive_.watch(), done = std::move(done)](bool, std::vector<bson_doc> ranked) {
    if (!alive.expired()) done(std::move(ranked));
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorActivityKillCrabPlayer, ranked_query(),
                    sort_kill_crab_harm, capacity_, std::move(answer));
}

void KillCrabActivitySys::buildRank() {
  readRanked([this](std::vector<bson_doc> ranked) {
    // An answer that comes after the end is dropped; otherwise it would refill the live list that
    // closeActivity has just emptied.
    if (state_ == kOpen) (void)ranks_->build(kLiveList, ranked, false);
  });
}

void KillCrabActivitySys::updateRank(const KillCrabPlayer& record) {
  ranks_->update(record.as_rank_entry(), kLiveList);
}

const KillCrabActivitySys::rank_list& KillCrabActivitySys::getRankList() const {
  // Stands in while there is no live list, so the returned reference is valid in every phase.
  static const rank_list kNone;
  const rank_list* live = ranks_->find(kLiveList);
  return live ? *live : kNone;
}

const Fish_ActivityKillCrabRankRewardCFGData* KillCrabActivitySys::findRankReward(int rank) {
  for (const auto& [id, row] : Fish_ActivityKillCrabRankRewardCFG::instance()->getMapData()) {
    // Both ends belong to the row: with rows 1-1, 2-3 and 4-10, rank 3 takes the second. Where
    // ranges overlap, the first row in the table's order wins.
    if (row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  return nullptr;
}

std::vector<grade::rewarded_place> KillCrabActivitySys::rewardedPlaces(int64_t period) const {
  std::vector<grade::rewarded_place> places;
  const rank_list* list = ranks_->find(period);
  if (!list) return places;
  for (const auto& entry : *list) {
    if (!entry) continue;
    const auto* row = findRankReward(entry->rank);
    // A place that no reward row covers gets no entry here, though store_places still writes its
    // final document.
    if (!row) continue;
    // The last braces are the mail text's values, the harm first and the rank second. The empty
    // ones are the rewards, filled below.
    grade::rewarded_place place{entry->playerId, entry->rank, {},
                                {static_cast<int64_t>(entry->harmValue), static_cast<int64_t>(entry->rank)}};
    const std::size_t rewards = std::min(row->mRewardList.size(), row->mRewardCount.size());
    for (std::size_t i = 0; i < rewards; ++i) {
      // Rewards are a flat run of item and count: items 11, 12 with counts 3, 4 become 11, 3, 12,
      // 4.
      place.rewards.push_back(row->mRewardList[i]);
      place.rewards.push_back(row->mRewardCount[i]);
    }
    places.push_back(std::move(place));
  }
  return places;
}

void KillCrabActivitySys::insertFinalRecord(const HarmRank& entry, int64_t midnight) {
  // The period's date and the player id together name the document, one for each place of the
  // period.
  const bson_doc key = final_query(midnight).add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  if (!write_through(*db, db_worker::document_key(tbl_brinemorActivityKillCrabRank, key),
                     db_worker::write{db_worker::write::kind::insert, tbl_brinemorActivityKillCrabRank, key,
                                      fish_kill_crab::final_rank_doc(entry, midnight), false, true})) {
    // A refused write is logged and nothing is returned, so store_places goes on with the next
    // place.
    get_logger()->errorFmt("KillCrabActivitySys::insertFinalRecord : %s", db->get_last_error().c_str());
  }
}

void KillCrabActivitySys::removePlayerRecords() {
  db_game* db = db_game::get_instance();
  // An empty selector matches every document, so the whole collection is emptied, also of players
  // who are not in the cache.
  const bson_doc every;
  if (!write_through(*db, db_worker::document_key(tbl_brinemorActivityKillCrabPlayer, every),
                     db_worker::write{db_worker::write::kind::remove, tbl_brinemorActivityKillCrabPlayer, every, {},
                                      false, false})) {
    get_logger()->errorFmt("KillCrabActivitySys::removePlayerRecords : %s", db->get_last_error().c_str());
  }
}

// ---- statistics ----------------------------------------------------------------------------

void KillCrabActivitySys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  // A destroyed crab adds income but no kill; kills are counted in on_kill_item_paid, one for each
  // payment whatever its count.
  if (listed(kCrabKinds, destroyed.kind_id)) addRoomIncomeStat(destroyed.room_id, destroyed.income, 0, 0);
}

void KillCrabActivitySys::on_kill_item_paid(play::kill_item_paid& paid) {
  if (listed(kCrabItems, paid.item_id)) addRoomIncomeStat(paid.room_id, 0, 1, paid.count);
}

void KillCrabActivitySys::addRoomIncomeStat(int32_t room_id, int32_t income, int32_t kill_count,
                                            int32_t drop_count) {
  room_income_stat& stat = room_stats_[room_id];
  stat.roomId = room_id;
  // The values are added up until a report, so one report can cover many events of a room.
  stat.income += income;
  stat.killCount += kill_count;
  stat.dropCount += drop_count;
  if (income == 0 && kill_count == 0 && drop_count == 0) return;
  stat.dirty = true;
  get_logger()->infoFmt("大保健统计 房间id:%d 单次增加收入:%d", room_id, income);
}

const KillCrabActivitySys::room_income_stat* KillCrabActivitySys::getRoomIncomeStat(int32_t room_id) const {
  auto it = room_stats_.find(room_id);
  return it == room_stats_.end() ? nullptr : &it->second;
}

bool KillCrabActivitySys::roomStatsChanged() const {
  // One changed room is enough for tickOpen to report the whole map.
  return std::any_of(room_stats_.begin(), room_stats_.end(), [](const auto& room) { return room.second.dirty; });
}

void KillCrabActivitySys::reportRoomIncomeStats() {
  CMemoryBuffer buffer(kReportBuffer);
  buffer.writeInt(kStatKillCrab);
  buffer.writeInt(kRoomReport);
  play::fire(play::statistics{buffer, this, &room_stats_, nullptr});
  // Rooms still in the map after the report lose their mark, so the next check does not report
  // them again without a new change.
  for (auto& [id, room] : room_stats_) room.dirty = false;
}
