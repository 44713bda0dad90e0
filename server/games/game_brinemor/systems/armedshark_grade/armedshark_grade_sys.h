// ArmedSharkGradeSys: the server-wide system of the giant-shark room (RoomID 6, type id 32),
// created by GlobalSysMgr::init. It keeps the players' daily records (cached from first use
// until the player leaves or a settlement), today's rank list with its bands, the room's
// jackpot, card and lottery histories and the minute counters; it stores the records every
// minute, rebuilds today's list every half hour, settles yesterday's ranking with reward
// mails on the default server, and records the players' energy drops. Its init subscribes
// the play events it hears. Database reads go through the game database's worker and are
// answered on a later tick. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/shark_draws.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/tables/fish_giantsharkranking.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "sshare/db/field.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/saturate.h"

class i_game_player;
class logic_room;
struct Fish_FishCFGData;

namespace play {
class room_binding;
}  // namespace play
namespace fish_space {
class item_owner;
}  // namespace fish_space

namespace fish_armedshark_grade {

inline constexpr int32_t kSharkRoomId = 6;
inline constexpr int32_t kRankRobotType = 4;  // RankingTyep of the room's rank robots
inline constexpr std::size_t kCardHistoryLength = 20;
inline constexpr std::size_t kLotteryHistoryLength = 15;
inline constexpr double kStorePeriod = 60.0;
inline constexpr double kRankRebuildPeriod = 1800.0;
inline constexpr int32_t kRankRewardReason = 137;
// The longest an answer waits for today's reads (a database out of reach answers late).
inline constexpr double kReadWaitLimit = grade::read_waits::kWaitLimit;
inline constexpr std::size_t kKeyKinds = 3;

// How the rank list reads and refreshes a PointsRank.
struct points_rank_policy : grade::listed_by_fields<points_rank_policy> {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.dailyTotalPoints; }
  static constexpr auto points_fields =
      std::make_tuple(saved_entry::field{"dailyBasePoints", &entry::dailyBasePoints},
          saved_entry::field{"dailyExPoints", &entry::dailyExPoints},
          saved_entry::field{"dailyTotalPoints", &entry::dailyTotalPoints});
  static constexpr auto listed_fields =
      std::tuple_cat(grade::profile_fields("vip", &entry::vip),
          std::make_tuple(saved_entry::field{"dailyTopBomb", &entry::dailyTopBomb},
          saved_entry::field{"dailyTopCards", &entry::dailyTopCards}, saved_entry::field{"isRobot", &entry::isRobot}));
  static constexpr auto refreshed = std::make_tuple(&entry::dailyExPoints, &entry::dailyBasePoints,
                                                    &entry::dailyTotalPoints, &entry::dailyTopBomb,
                                                    &entry::dailyTopCards, &entry::dailyTopCardType,
                                                    &entry::dailyTopCardCount, &entry::isRobot, &entry::vip,
                                                    &entry::headid, &entry::frameid);
};
using PointsRankList = grade::rank_list<points_rank_policy>;
using DailyRank = PointsRankList::list;

class ArmedSharkGradeSys : public game_sys_base {
  GAME_SYS_TYPE(32)

 public:
  using player_ptr = std::shared_ptr<ArmedSharkPlayer>;
  // Bonus rows by RankType - 1, then by Thresholds.
  using bonus_rows = std::map<int, std::map<int, Fish_RankPointParamData>>;

  ArmedSharkGradeSys();
  ~ArmedSharkGradeSys() override;

  // Subscribes the events and reads the configuration.
  void init() override;
  // Asks for today's list on every server, so that the first answers after a start show
  // the day's stored records; then the settlement of yesterday, on the default server
  // only. Its reads are answered later. Always true.
  bool load() override;
  // Runs the answers whose reads came back (afterTodaysReads); stores every record and
  // writes the minute record once more than 60 s have gathered, and asks for today's list
  // again once more than 1800 s have.
  void heartbeat(double elapsed) override;
  // load(), then the jackpot := "SharkJackPotInitValue", on every server.
  void on_new_day() override;
  // Stores every record.
  void exit() override;

  // ---- configuration -------------------------------------------------------------------
  void loadConfig();
  uint8_t get_max_rank() const { return maxRank; }
  int32_t get_rank_limit() const { return rankLimit; }
  int32_t get_key_drop_value(std::size_t kind) const { return keyDropValues[kind]; }
  uint8_t get_key_item_id(std::size_t kind) const { return keyItemIds[kind]; }
  int32_t get_return_rate() const { return returnRate; }
  int32_t get_jackpot_pump() const { return jackpotPump; }
  int32_t get_card_rank_bit(std::size_t rank) const { return cardRankBits[rank]; }
  const bonus_rows& get_bomb_count_bonus() const { return bombCountBonus; }
  const bonus_rows& get_contribution_bonus() const { return contributionBonus; }
  const std::vector<int32_t>& get_lottery_weights(std::size_t kind) const { return lotteryWeights[kind]; }
  const std::vector<int32_t>& get_lottery_row_ids(std::size_t kind) const { return lotteryRowIds[kind]; }

  // ---- player cache --------------------------------------------------------------------
  // The player's record (grade::record_cache): the cached one; else a new record of today
  // from the host player (nickname, id, VIP level, head and frame; not a robot), cached at
  // once, whose stored document is read meanwhile and taken when it comes (unless the new
  // record scored more by then); it is not stored before the answer. Empty for a null
  // player.
  player_ptr getPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // Stores every cached record; true.
  bool storeAll();
  // Whether today's list is read and the player's cached record does not wait for its
  // stored document; asks for today's list when it has none.
  bool todaysReadsAnswered(int32_t player_id);
  // Runs `then` once todaysReadsAnswered holds for the player: at once when it does, else
  // at the heartbeat after the answers came, or with what is known after kReadWaitLimit
  // seconds. The game thread never waits on the reads.
  void afterTodaysReads(int32_t player_id, std::function<void()> then);
  // A rank robot with `points` entered into today's list without a notice; empty for id 0,
  // and for an id already cached (logged, nothing changed).
  player_ptr addRankRobot(int32_t robot_id, int32_t vip, int32_t head_id, int32_t frame_id,
                          const std::string& nickname, int32_t points);

  // ---- ranking -------------------------------------------------------------------------
  // Asks for the day's ranked documents and builds the day's list from them when they
  // come; without settle the bands take the entries. `built` runs with whether the list is
  // not empty.
  void buildDailyRank(int64_t day, bool settle, std::function<void(bool)> built = {});
  // The live update of today's list after the record's dailyTotalPoints changed; with a
  // host player a rise to place 10 or better is announced ("BCSharkGradeRank").
  // `change` is not used.
  void broadcastGradeRank(const ArmedSharkPlayer& record, i_game_player* host, int32_t change);
  // The day's list (0: today's); without one it is asked for and the list is empty now.
  const DailyRank& getDailyRank(int64_t day);
  // The player's place in today's list; 0 without list or entry.
  int32_t getPlayerDailyRank(int32_t player_id) const;
  // thresholdPoints[index], index 0 to 2: the points of the lowest entry listed at places
  // 4-6, 7-10 and 11-20.
  int32_t getThreshold(int index) const;
  // The first ranking row whose StartRank..EndRank holds the rank; null when none.
  const Fish_GiantSharkRankingData* findRankingReward(int rank) const;
  // Inserts the entry's settled rank document for the day.
  void insertRankRecord(const PointsRank& entry, int64_t day);
  // The day's listed players that are not robots, with their rank rewards.
  std::vector<grade::rewarded_place> rewardedPlaces(int64_t day) const;
  // Empties the cache (not stored), the histories, the player collection, the lists and
  // the bands.
  void resetDailyData();

  // ---- histories -----------------------------------------------------------------------
  // Appended newest last; the oldest goes past 20 (cards) and 15 (lotteries) entries.
  void addCardHistory(SharkCardHistoryItem item);
  void addLotteryHistory(SharkLotteryHistoryItem item);
  const std::deque<SharkCardHistoryItem>& getCardHistory() const { return cardHistory; }
  const std::deque<SharkLotteryHistoryItem>& getLotteryHistory() const { return lotteryHistory; }

  // ---- jackpot and minute counters -----------------------------------------------------
  // The room's jackpot: the system's own field "jackpot", which room 6's document holds
  // once the room binds it. It exists without a bound room.
  const boost::shared_ptr<Tfield<long long>>& jackpot_field() const { return jackpot; }
  int64_t get_jackpot() const { return jackpot->get(); }
  // Whether room 6 has taken the jackpot into its document (bindRoomJackpot succeeded).
  bool jackpot_bound() const { return jackpotBound; }
  // Keys 151, 152 and 153 handed to players since the last minute record (16 bits, wrapping).
  void add_received_item(std::size_t which, int32_t count) {
    keyCounts[which] = static_cast<uint16_t>(keyCounts[which] + count);
  }
  uint16_t get_received_item(std::size_t which) const { return keyCounts[which]; }
  static constexpr std::size_t kReceivedKinds = kKeyKinds;
  // Gold paid by key lotteries of key kind `which` since the last minute record, held
  // within the int32 bounds.
  void add_outlay(std::size_t which, int32_t gold) {
    outlays[which] = saturate_int32(static_cast<int64_t>(outlays[which]) + gold);
  }
  int32_t get_outlay(std::size_t which) const { return outlays[which]; }

  // ---- palace actions (armedshark_palace.cpp) -----------------------------------------
  // One key of `key_item_id` (151 to 153) spent on a prize drawn from the rows of its key
  // type and paid out of the jackpot: gold (reason 103), the key taken, the lottery
  // history, the key's outlay counter, the jackpot lowered, task 72, and from 2000000 gold
  // the "BCSharkLuck" notice. Result codes of e_msg_result_def: 1 paid; 2 no player, not in
  // room 6, no row drawn or the gold refused; 28 another key id; 86 the key not held; 124
  // the drawn gold (in `gold`, which is set from the draw on) above the jackpot. Every
  // refusal leaves the key, the gold, the jackpot, the history and the counters as they were.
  int keyLottery(fish_space::item_owner* player, int32_t key_item_id, int32_t& gold);
  // A bomb aircraft of `bomb_type` (its Fish_GiantSharkBomber row is bomb_type + 1) paid
  // by `call_type` (1: the row's gold and one item 76, with a gift-point item held; any
  // other: the row's energy, item 73). The requested fish of the player's scene count once
  // each as its kills for the quests and the spawner, staying in the scene unpaid; the row
  // draws the gold (paid, reason 102) and the points (the gift item's lists and percent
  // when one is held), raised by the contribution and daily-count bonuses and capped by
  // the contribution row. A better bomb than the day's best raises the record and today's
  // list; the daily count, task 77, the bomb notice and the logs follow. Result codes: 1
  // done, `result` filled; 2 no player, not in room 6, no row, a row whose lists draw no
  // outcome (logged), call type 1 without item 76 or a gift-point item, or a refused
  // charge; 10 gold below the row's cost; 123 energy below it. Every refusal leaves the
  // player, the record and `result` as they were.
  int callBomb(fish_space::item_owner* player, int32_t call_type, int32_t bomb_type,
               const std::vector<int32_t>& fish_ids, SharkBombResult& result);

  // ---- event handlers ------------------------------------------------------------------
  void subscribeEvents();
  void onPlayerEnterRoom(play::seat_asked& seat);

  // ---- kills (armedshark_kills.cpp) ----------------------------------------------------
  // Event 6: nothing outside room 6; there the jackpot grows by rate x FishPoints / pump,
  // a kind of "Type" 7 or 8 may drop the key of the rate's band, and a fish whose own type
  // is 8 is scored as the giant shark (an execute bullet first pays its item and gold).
  void onFishDie(play::fish_killed& kill);
  // The giant shark's hand for the killer: the hand type drawn by the player's weight gear
  // and the kind (an execute's from its own weights, every "Agiantsharkisaleopard"-th the
  // leopard's), its points, extra gold and reward item (into `drops`), the best hand of the
  // day, the room's books, the outlay records, the tasks and the card history; the hand and
  // its extra gold go into the reward's card. Nothing without a record, a level row for
  // the rate, a drawn type or its row (the last three logged).
  void onKillShark(fish_space::item_owner& player, const Fish_FishCFGData& fish, int32_t rate,
                   fish_space::HitRewardEventData& reward, std::map<int32_t, int32_t>& drops, bool execute);
  // Deals the hand of the type into `hand` (its cards, packed form and type) and logs it.
  void generateCards(SharkCardHand& hand, int32_t type);
  // The start-up's binding of room 6: the room's document holds the system's jackpot.
  void bindRoomJackpot(play::room_binding& room);

 protected:
  boost::shared_ptr<Tfield<long long>> jackpot;
  std::array<int32_t, kKeyKinds> outlays{};
  std::array<uint16_t, kKeyKinds> keyCounts{};
  grade::record_cache<ArmedSharkPlayer, player_ptr> cache_;
  std::unique_ptr<PointsRankList> rankLists;  // made again with the configured limits
  bonus_rows bombCountBonus;
  bonus_rows contributionBonus;
  uint8_t maxRank = 0;
  double storeTimer = 0.0;
  double rankTimer = 0.0;
  int32_t rankLimit = 0;
  std::deque<SharkCardHistoryItem> cardHistory;
  std::deque<SharkLotteryHistoryItem> lotteryHistory;
  std::array<int32_t, 5> cardRankBits{1, 2, 4, 8, 16};
  std::array<std::vector<int32_t>, kKeyKinds> lotteryWeights;
  std::array<std::vector<int32_t>, kKeyKinds> lotteryRowIds;
  logic_room* room = nullptr;  // the bound giant-shark room; none until bound
  std::array<int32_t, kKeyKinds> keyDropValues{};
  std::array<uint8_t, kKeyKinds> keyItemIds{151, 152, 153};
  std::array<int32_t, 3> thresholdRanks{6, 10, 20};
  int32_t returnRate = 0;
  int32_t jackpotPump = 0;
  bool jackpotBound = false;

 private:
  void on_energy_drop(play::shark_energy_dropped& drop);
  void pumpJackpot(int32_t rate, int32_t fish_points);
  void dropKey(fish_space::item_owner& player, int32_t rate, const Fish_FishCFGData& fish,
               fish_space::HitRewardEventData& reward);
  void takeExecuteCost(fish_space::item_owner& player, int32_t item_id, fish_space::HitRewardEventData& reward);
  // The hand becomes the day's best when it beats the record's base + extra points.
  void takeBestHand(ArmedSharkPlayer& record, const SharkCardHand& hand, i_game_player* host);
  // Takes the stored record into the one made new while it was read, unless that one
  // scored more meanwhile or left the cache; the new record's nickname and VIP level stay.
  static void adopt_loaded(ArmedSharkPlayer& fresh, ArmedSharkPlayer& stored);

  shark_hand_draws draws_;
  std::set<int64_t> building_;  // days whose list getDailyRank asked for
  grade::read_waits waits_;
  grade::period_settlement settlement_;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  alive_guard alive_;
};

}  // namespace fish_armedshark_grade
