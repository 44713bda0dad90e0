/*
 * Runs the activity from heartbeat, which copies the schedule's open id to currentId_; opening
 * subscribes to the play events, and closing stores the changed records and drops cache and
 * subscriptions. Earnings, draws and exchanges work on a player's record, found in cache_ or
 * fetched through withRecord, whose step runs at once or at the answer of the database read. Steps
 * that touch the player's items therefore hold the host by shared pointer and look up the bound
 * player again when they run. init must come first, since it sets the cache's rules and fills the
 * draw tables.
 */
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"

#include <boost/make_shared.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "fish_activity.pb.h"
#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/packet_manager.h"
#include "sshare/tables/m_activitysetword.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_national_day {

namespace {

// Written first into the statistics buffer, so that a reader can tell a draw from an exchange
// before taking the values that follow.
constexpr int32_t kStatLottery = 20;
constexpr int32_t kStatExchange = 22;
constexpr int kStatBuffer = 32;
constexpr int32_t kRoomType2 = 2;

// A missing row gives 0, and the callers rely on that: earn stops on a step of 0, and startLottery
// takes no tickets for a cost of 0.
int32_t base_value(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// Keeps the low 32 bits of the host's id, which is the key used for the cache and the database
// query.
int32_t id_of(i_game_player& host) {
  return static_cast<int32_t>(static_cast<uint32_t>(host.get_player_id()));
}

// The result can be null when no game player is bound, so callers test it at the request and again
// inside a delayed step.
fish_space::item_owner* player_of(const boost::shared_ptr<i_game_player>& host) {
  return fish_space::item_owner_of(host.get());
}

// Every exchange id from 1 to the number of rows.
int32_t exchange_rows() { return static_cast<int32_t>(M_ActivitySetWord::instance()->getMapData().size()); }

}  // namespace

NationalDayActivitySys::NationalDayActivitySys() = default;
NationalDayActivitySys::~NationalDayActivitySys() = default;

void NationalDayActivitySys::init() {
  grade::record_cache<NationalDayPlayer, record_ptr>::rules rules;
  rules.create = [] { return NationalDayPlayer::create(); };
  rules.read = [this](int32_t id, const record_ptr& into, std::function<void(bool, bool)> answer) {
    // A new read forgets the earlier failure, so unread_ tells the outcome of the latest read
    // alone.
    unread_.erase(id);
    auto taken = [this, alive = alive_.watch(), id, into, answer = std::move(answer)](bool ok, const bson_doc& found) {
      // The database may answer after this system is gone; the watch is tested before any member
      // is touched.
      if (alive.expired()) return;
      if (!ok) unread_.insert(id);
      bool loaded = false;
      if (ok && !found.empty()) {
        loaded = into->from_bson(found);
        if (!loaded) get_logger()->errorFmt("NationalDayPlayer %d: the stored record does not load", id);
      }
      // Ties the loaded record to the id it was asked for before any waiting step sees it.
      if (loaded) into->bind(id);
      // A failed read is answered too, so that a request waiting on it gets its reply.
      answer(true, loaded);
    };
    read_later(*db_game::get_instance(), tbl_national_day_activity, NationalDayPlayer::query_of(id), std::nullopt,
               std::move(taken));
  };
  rules.store = [](NationalDayPlayer& record) { (void)record.save(); };
  cache_.set_rules(std::move(rules));

  // Emptied first, so that a second init does not list the rows twice.
  for (auto& rows : lotteries_) rows.clear();
  for (const auto& [id, row] : M_ActivityNationalDayDrawLottery::instance()->getMapData()) {
    // Rows of type 1 go to index 0 and rows of type 2 to index 1; other types are left out.
    if (row.mType == 1 || row.mType == 2) lotteries_[static_cast<std::size_t>(row.mType - 1)].push_back(row);
  }
  for (std::size_t k = 0; k < lotteries_.size(); ++k) {
    std::vector<int> weights;
    int total = 0;
    for (const auto& row : lotteries_[k]) {
      // Weights are pushed in row order, so an index drawn from draws_[k] is also the index of its
      // row in lotteries_[k]. This must hold for startLottery to pay the right row.
      weights.push_back(row.mWeight);
      if (row.mWeight > 0) total += row.mWeight;
    }
    // The draw is set up only with a positive total. An empty lottery, or one whose weights are
    // all 0 or less, stays undrawable, and startLottery answers kFail for it.
    drawable_[k] = total > 0 && draws_[k].init(weights);
  }
  saveTimer_ = 0.0;
  currentId_ = 0;
  open_ = false;
  openEvents_.clear();
  always_.clear();
  (void)always_.add(play::subscribe<&NationalDayActivitySys::onInfoAsked>(this));
}

// The main id wins when both are open. Without a plugged schedule the activity counts as closed.
int32_t NationalDayActivitySys::getOpenActivityId() {
  const activity_schedule* schedule = activity_schedule::plugged();
  if (!schedule) return 0;
  if (schedule->isActivityOpen(kMainId)) return kMainId;
  if (schedule->isActivityOpen(kSecondId)) return kSecondId;
  return 0;
}

// Refreshes currentId_ before acting on it, then does one of three things: opens, closes, or
// advances the save timer.
void NationalDayActivitySys::heartbeat(double elapsed) {
  currentId_ = getOpenActivityId();
  if (!open_) {
    if (currentId_ > 0) open();
  } else if (currentId_ <= 0) {
    close();
  } else {
    saveTimer_ += elapsed;
    // The comparison is strict: with beats of 1.0 the timer reaches 30.0 without storing, and the
    // 31st beat stores and starts again from 0.
    if (saveTimer_ > kSavePeriod) {
      saveTimer_ = 0.0;
      storeChanged();
    }
  }
  // Runs whether open or closed, so a record cached by a request outside the activity gains play
  // time too.
  for (const auto& [id, record] : cache_.records()) record->playTime->set(record->playTime->get() + elapsed);
}

void NationalDayActivitySys::exit() { storeChanged(); }

// Walks the cache and stores what has changed; the periodic save, close and exit all go through
// here.
void NationalDayActivitySys::storeChanged() {
  for (const auto& [id, record] : cache_.records()) {
    if (record->is_changed()) (void)cache_.store(id);
  }
}

void NationalDayActivitySys::open() {
  open_ = true;
  saveTimer_ = 0.0;
  // Old subscriptions are dropped before the new ones are added, so that one shot or recharge is
  // not counted twice.
  openEvents_.clear();
  (void)openEvents_.add(play::subscribe<&NationalDayActivitySys::onPlayerEntered>(this));
  (void)openEvents_.add(play::subscribe<&NationalDayActivitySys::onPlayerLeft>(this));
  (void)openEvents_.add(play::subscribe<&NationalDayActivitySys::onShotFired>(this));
  (void)openEvents_.add(play::subscribe<&NationalDayActivitySys::onRecharged>(this));
  (void)openEvents_.add(play::subscribe<&NationalDayActivitySys::onDayReset>(this));
}

void NationalDayActivitySys::close() {
  // Must come before cache_.clear(), because storeChanged finds the records in the cache and
  // unsaved changes would be lost with them.
  storeChanged();
  openEvents_.clear();
  cache_.clear();
  unread_.clear();
  open_ = false;
  currentId_ = 0;
}

// A record that is cached but still being read is not used directly; its step waits for the
// answer, so it does not work on values the read is about to replace.
void NationalDayActivitySys::withRecord(int32_t player_id, step_fn step) {
  if (record_ptr found = cache_.find(player_id); found && !cache_.reading(player_id)) {
    step(found);
    return;
  }
  cache_.with(player_id, [this, player_id, step = std::move(step)](const record_ptr& found) {
    record_ptr record = found;
    // An empty answer becomes a fresh record unless the read failed. After a failed read the step
    // gets an empty pointer, so that defaults do not take the place of a record that may exist in
    // the database. Steps must therefore test for null.
    if (!record && !unread_.count(player_id)) {
      record = NationalDayPlayer::create();
      record->bind(player_id);
      cache_.put(player_id, record);
    }
    step(record);
  });
}

void NationalDayActivitySys::withOpenRecord(int32_t player_id, step_fn step) {
  // While closed, an id neither cached nor being read gets an empty record at once, without a
  // database read. A read already under way is still waited for.
  if (currentId_ <= 0 && !cache_.find(player_id) && !cache_.reading(player_id)) {
    step(record_ptr());
    return;
  }
  withRecord(player_id, std::move(step));
}

// ---- events ----------------------------------------------------------------------------

void NationalDayActivitySys::onPlayerEntered(play::player_entered& entered) {
  if (getOpenActivityId() <= 0) return;
  const int32_t id = static_cast<int32_t>(fish_space::item_owner_of(entered.player).get_player_id());
  // The empty step only warms the cache, so that later shots and requests find the record ready.
  if (!cache_.find(id)) withRecord(id, [](const record_ptr&) {});
}

void NationalDayActivitySys::onPlayerLeft(play::player_left& left) {
  if (getOpenActivityId() <= 0) return;
  cache_.leave(left.player_id);
}

void NationalDayActivitySys::onShotFired(play::shot_fired& shot) {
  // Adds the shot's rate to consumeCount and pays tickets; the final true leaves out rooms of type
  // 2.
  earn(fish_space::item_owner_of(shot.player), shot.shot_rate, &NationalDayPlayer::consumeCount, "Guoqingchoujiangfuka", kTicket, true);
}

void NationalDayActivitySys::onRecharged(play::recharged& recharge) {
  // Adds the recharge amount to rechargeValue and pays collection items, whatever the room type.
  earn(fish_space::item_owner_of(recharge.player), recharge.amount, &NationalDayPlayer::rechargeValue, "CollectionExchange", kCollection, false);
}

// Pays one item for each multiple of the step that the running counter passes, so remainders carry
// over from one event to the next. With step 100 and counter 250, an amount of 170 gives 420: 420
// / 100 - 250 / 100 = 4 - 2, so 2 items are earned and 20 counts towards the next.
void NationalDayActivitySys::earn(fish_space::item_owner& player, int32_t amount, counter_field counter,
                                  const char* step_key, int32_t item, bool skip_room_type_2) {
  // Under kSecondId the activity is open, but shots and recharges earn nothing.
  if (currentId_ != kMainId) return;
  if (skip_room_type_2 && player.get_room_type() == kRoomType2) return;
  const int32_t step = base_value(step_key);
  // Also keeps the divisions below from dividing by zero.
  if (step <= 0) return;
  const auto count = [amount, counter, step, item](fish_space::item_owner& p, NationalDayPlayer& record) {
    Tfield<int>& field = *(record.*counter);
    const int32_t before = field.get() / step;
    field.set(field.get() + amount);
    const int32_t earned = field.get() / step - before;
    if (earned <= 0) return;
    (void)p.add_item(item, earned, kLotteryReason, "");
    auto notice = boost::make_shared<fish_protocols::packetl2c_activity_item_change>();
    notice->set_itemid(item);
    notice->set_itemcount(earned);
    (void)p.send_msg(notice);
  };
  const int32_t id = static_cast<int32_t>(player.get_player_id());
  if (record_ptr found = cache_.find(id); found && !cache_.reading(id)) {
    count(player, *found);
    return;
  }
  // The shot counts once the record is read, for the player as he is then.
  withRecord(id, [count, host = player.share_host_player()](const record_ptr& record) {
    // The captured pointer keeps the host alive, but its game player may have been unbound during
    // the read; then nothing is counted.
    fish_space::item_owner* const p = player_of(host);
    if (record && p) count(*p, *record);
  });
}

void NationalDayActivitySys::onDayReset(play::day_reset& reset) {
  if (getOpenActivityId() <= 0) return;
  // Goes through withRecord rather than the cache alone, so a stored record that is not cached is
  // read and has its counts cleared as well.
  withRecord(static_cast<int32_t>(fish_space::item_owner_of(reset.player).get_player_id()), [](const record_ptr& record) {
    if (record) record->clearExchangeCounts();
  });
}

void NationalDayActivitySys::onInfoAsked(play::activity_info_asked& asked) {
  if (asked.activity_id == kMainId && asked.host_player) sendActivityInfo(asked.host_player);
}

// ---- requests --------------------------------------------------------------------------

void NationalDayActivitySys::sendActivityInfo(i_game_player* host) {
  if (!host) return;
  // Serves both the immediate and the delayed reply. A null record still gives one exchange count
  // per table row, all 0, so the list keeps its length.
  const auto send = [](i_game_player& to, const NationalDayPlayer* record) {
    auto reply = boost::make_shared<fish_protocols::packetl2c_Nd_get_activity_info_result>();
    reply->set_lotterycount(record ? record->lotteryCount->get() : 0);
    for (int32_t id = 1; id <= exchange_rows(); ++id) {
      reply->add_exchangecountlist(record ? record->exchangeCount(id) : 0);
    }
    reply->set_outlay(record ? record->consumeCount->get() : 0);
    reply->set_recharge(record ? record->rechargeValue->get() : 0);
    (void)to.send_msg(reply);
  };
  const int32_t id = id_of(*host);
  const record_ptr cached = cache_.find(id);
  if (cached && !cache_.reading(id)) return send(*host, cached.get());
  // Waiting for a read needs shared ownership of the host, since the raw pointer may not outlive
  // this call. It comes from the bound game player; without one, the zero reply goes out now.
  const fish_space::item_owner* held = fish_space::item_owner_of(host);
  const boost::shared_ptr<i_game_player> shared = held ? held->share_host_player() : boost::shared_ptr<i_game_player>();
  if (!shared || (currentId_ <= 0 && !cached)) return send(*host, nullptr);
  withRecord(id, [send, shared](const record_ptr& record) { send(*shared, record.get()); });
}

void NationalDayActivitySys::startLottery(const boost::shared_ptr<i_game_player>& host, int32_t type, answer_fn done) {
  // Types other than 1 and 2 are refused before any read, which also keeps type - 1 a valid index
  // in the step below.
  if (!player_of(host) || (type != 1 && type != 2)) return done(kFail, {});
  withOpenRecord(id_of(*host), [this, host, type, done = std::move(done)](const record_ptr& record) {
    fish_space::item_owner* const player = player_of(host);
    const std::size_t k = static_cast<std::size_t>(type - 1);
    if (!record || !player || !drawable_[k]) return done(kFail, {});
    const int32_t cost = base_value(type == 1 ? "Guoqingchujichoujiangxiaohao" : "Guoqinggaojichoujiangxiaohao");
    // Checked before drawing, so a player short of tickets uses up no draw.
    if (player->get_item_count(kTicket) < cost) return done(kNotEnough, {});
    // The row is drawn and its index checked before the tickets are taken, so a failed draw costs
    // the player nothing.
    const int index = draws_[k].randIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= lotteries_[k].size()) return done(kFail, {});
    if (cost > 0 && player->use_item(kTicket, cost, kLotteryReason) != 1) return done(kNotEnough, {});
    const M_ActivityNationalDayDrawLotteryData& row = lotteries_[k][static_cast<std::size_t>(index)];
    play::stat_counts rewards;
    for (std::size_t j = 0; j < row.mItemId.size() && j < row.mNumber.size(); ++j) {
      // Sums repeated items, so each is granted once: items 5, 7, 5 with counts 10, 1, 20 become
      // 30 of item 5 and 1 of item 7. The same totals go to the statistics.
      rewards[row.mItemId[j]] += row.mNumber[j];
    }
    for (const auto& [item, count] : rewards) (void)player->add_item(item, count, kLotteryReason, "");
    CMemoryBuffer buffer(kStatBuffer);
    buffer.writeInt(kStatLottery);
    buffer.writeInt(kMainId);
    buffer.writeInt(type);
    buffer.writeInt(1);
    buffer.writeInt(player->get_channel());
    play::fire(play::statistics{buffer, fish_space::logic_of(host.get()), &rewards, nullptr});
    done(kSuccess, {row.mID});
  });
}

// Checks the row, then the collection items, then the allowance, and changes nothing until all
// three pass. A player short of items with a used-up allowance is therefore told kNotEnough, not
// kTimeOver.
int32_t NationalDayActivitySys::exchangeOnce(fish_space::item_owner& player, NationalDayPlayer& record,
                                            int32_t exchange_id) {
  const M_ActivitySetWordData* row = M_ActivitySetWord::instance()->getData(exchange_id);
  if (!row) return kFail;
  if (player.get_item_count(kCollection) < row->mQuantityRequired) return kNotEnough;
  if (record.exchangeCount(exchange_id) >= row->mNumberOfExchanges) return kTimeOver;
  // The payment must succeed before rewards are given; an exchange that requires 0 items skips it.
  if (row->mQuantityRequired > 0 && player.use_item(kCollection, row->mQuantityRequired, kExchangeReason) != 1) {
    return kNotEnough;
  }
  int32_t value = 0;
  for (std::size_t i = 0; i < row->mRewardList.size() && i < row->mRewardCount.size(); ++i) {
    (void)player.add_item(row->mRewardList[i], row->mRewardCount[i], kExchangeReason, "");
    if (const M_ItemCFGData* item = M_ItemCFG::instance()->getData(row->mRewardList[i])) {
      // Adds up the rewards' gold worth for the statistics: 3 of an item valued at 200 add 600. A
      // reward without an item row is still granted but adds nothing here.
      value += item->mGoldValue * row->mRewardCount[i];
    }
  }
  // Counting the success is what lets the repeat loop in itemExchange reach the row's limit and
  // stop.
  record.countExchange(exchange_id);
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatExchange);
  buffer.writeInt(kMainId);
  buffer.writeInt(record.get_player_id());
  buffer.writeInt(exchange_id);
  buffer.writeInt(value);
  play::fire(play::statistics{buffer, this, nullptr, nullptr});
  return kSuccess;
}

void NationalDayActivitySys::doExchange(const boost::shared_ptr<i_game_player>& host, int32_t exchange_id,
                                        answer_fn done) {
  if (!player_of(host)) return done(kFail, {exchange_id});
  withRecord(id_of(*host), [this, host, exchange_id, done = std::move(done)](const record_ptr& record) {
    fish_space::item_owner* const player = player_of(host);
    if (!record || !player) return done(kFail, {exchange_id});
    // The requested id is returned with every result, so the client can match a refusal to its
    // request.
    done(exchangeOnce(*player, *record, exchange_id), {exchange_id});
  });
}

void NationalDayActivitySys::itemExchange(const boost::shared_ptr<i_game_player>& host, answer_fn done) {
  if (!player_of(host)) return done(kUnknown, {});
  withRecord(id_of(*host), [this, host, done = std::move(done)](const record_ptr& record) {
    fish_space::item_owner* const player = player_of(host);
    if (!player) return done(kUnknown, {});
    std::vector<int32_t> ids;
    if (record) {
      // Higher ids come first and take the shared collection items before lower ones. With 25
      // items and rows 3, 2, 1 requiring 10, 8 and 5, row 3 succeeds twice, row 2 fails on the 5
      // left and row 1 succeeds once, giving 3, 3, 1 if the allowances permit.
      for (int32_t id = exchange_rows(); id >= 1; --id) {
        while (exchangeOnce(*player, *record, id) == kSuccess) ids.push_back(id);
      }
    }
    // Having nothing to exchange is also answered kSuccess, with an empty list.
    done(kSuccess, ids);
  });
}

}  // namespace fish_national_day
