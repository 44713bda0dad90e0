// NationalDayActivitySys: the server-wide system of the national-day activity (type id 22),
// created by GlobalSysMgr::init. Open while the plugged activity schedule has 190720 or
// 190721 open (checked at every heartbeat). While open it hears the players' entering,
// leaving, shots, recharges and daily resets; under 190720 shot gold earns lottery tickets
// (item 79, one per "Guoqingchoujiangfuka" spent outside RoomType-2 rooms) and recharges
// collection items (item 83, one per "CollectionExchange"). Tickets buy draws of the two
// lotteries (M_ActivityNationalDayDrawLottery types 1 and 2), collection items the
// exchanges of M_ActivitySetWord, each a limited number of times a day; both go to the
// statistics pump (kinds 20 and 22). The players' records are read through the game
// database's worker into the read-through record cache: a step on a record still being
// read runs at the answer, and a request's one reply goes out then. The changed records
// are stored every 30 s, on leaving, on closing and at exit. It answers the activity
// overview's 190720, open or not. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/national_day_activity/national_day_player.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_activitynationaldaydrawlottery.h"

class i_game_player;

namespace fish_space {
class item_owner;
}

namespace fish_national_day {

class NationalDayActivitySys : public game_sys_base {
  GAME_SYS_TYPE(22)

 public:
  using record_ptr = boost::shared_ptr<NationalDayPlayer>;
  // A request's answer: its result and the ids drawn or exchanged, in order.
  using answer_fn = std::function<void(int32_t result, const std::vector<int32_t>& ids)>;

  static constexpr int32_t kMainId = 190720;
  static constexpr int32_t kSecondId = 190721;
  static constexpr int32_t kTicket = 79;
  static constexpr int32_t kCollection = 83;
  static constexpr int32_t kLotteryReason = 32;
  static constexpr int32_t kExchangeReason = 33;
  // Answers (e_msg_result_def).
  static constexpr int32_t kUnknown = 0;
  static constexpr int32_t kSuccess = 1;
  static constexpr int32_t kFail = 2;
  static constexpr int32_t kTimeOver = 72;
  static constexpr int32_t kNotEnough = 86;
  static constexpr double kSavePeriod = 30.0;

  NationalDayActivitySys();
  ~NationalDayActivitySys() override;

  // Copies the lottery rows, starts closed and hears the activity overview.
  void init() override;
  // Opens or closes by the schedule, runs the periodic store while open and counts every
  // cached record's "playTime".
  void heartbeat(double elapsed) override;
  // Stores the changed cached records.
  void exit() override;

  // 190720 when open, else 190721 when open, else 0.
  static int32_t getOpenActivityId();
  bool isOpen() const { return open_; }
  int32_t currentActivityId() const { return currentId_; }

  // Sends 16184 to the host player: the record's "lotteryCount", the exchange counts of ids
  // 1 to N of M_ActivitySetWord, "consumeCount" as outlay and "rechargeValue"; a record
  // still read answers at the read's answer; without a record (closed, none cached, or the
  // host player has no game player to wait for) every value 0.
  void sendActivityInfo(i_game_player* host);
  // One draw of lottery 1 or 2 for the host's bound player: 1 with the drawn row's id,
  // 86 with too few tickets, 2 for another type, a type without a row of positive weight,
  // no bound player, or no record (closed and none cached). Answered once, at once or at
  // the record's read.
  void startLottery(const boost::shared_ptr<i_game_player>& host, int32_t type, answer_fn done);
  // One exchange of the id: 1 (the id listed), 2 without its row or a bound player, 86 with
  // too few collection items, 72 with the day's allowance used; the record is read when
  // none is cached, whatever the activity's state.
  void doExchange(const boost::shared_ptr<i_game_player>& host, int32_t exchange_id, answer_fn done);
  // Every exchange that succeeds, from id N down to 1, each as often as it does: 1 with the
  // ids exchanged in order, 0 without a bound player.
  void itemExchange(const boost::shared_ptr<i_game_player>& host, answer_fn done);

  // The cached record of the id; empty when none (never reads).
  record_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  std::size_t cachedRecords() const { return cache_.records().size(); }
  std::size_t openSubscriptions() const { return openEvents_.size(); }
  const std::vector<M_ActivityNationalDayDrawLotteryData>& lotteryRows(int32_t type) const {
    return lotteries_[type == 2 ? 1 : 0];
  }

 private:
  using step_fn = std::function<void(const record_ptr& record)>;

  void onPlayerEntered(play::player_entered& entered);
  void onPlayerLeft(play::player_left& left);
  void onShotFired(play::shot_fired& shot);
  void onRecharged(play::recharged& recharge);
  void onDayReset(play::day_reset& reset);
  void onInfoAsked(play::activity_info_asked& asked);

  void open();
  void close();
  void storeChanged();
  // Runs the step with the id's record: at once with a cached one, else at the answer of
  // its read (a record of the defaults when no document was stored; empty when the read
  // failed).
  void withRecord(int32_t player_id, step_fn step);
  // The Part's getPlayer: a cached or (while open) read record; empty when closed and none
  // is cached.
  void withOpenRecord(int32_t player_id, step_fn step);
  // Shot and recharge earnings: counter += amount, and one `item` per `step_key` passed.
  using counter_field = boost::shared_ptr<Tfield<int>> NationalDayPlayer::*;
  void earn(fish_space::item_owner& player, int32_t amount, counter_field counter, const char* step_key,
            int32_t item, bool skip_room_type_2);
  int32_t exchangeOnce(fish_space::item_owner& player, NationalDayPlayer& record, int32_t exchange_id);

  grade::record_cache<NationalDayPlayer, record_ptr> cache_;
  std::set<int32_t> unread_;  // ids whose last read failed
  std::array<std::vector<M_ActivityNationalDayDrawLotteryData>, 2> lotteries_;
  std::array<WeightRandom, 2> draws_;
  std::array<bool, 2> drawable_{};
  double saveTimer_ = 0.0;
  bool open_ = false;
  int32_t currentId_ = 0;
  // Player entered, left, shot, recharge, daily reset: held while open.
  play::subscriptions openEvents_;
  play::subscriptions always_;
  alive_guard alive_;
};

}  // namespace fish_national_day

using fish_national_day::NationalDayActivitySys;
