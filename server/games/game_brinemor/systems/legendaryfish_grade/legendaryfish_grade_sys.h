// LegendaryFishGradeSys: the server-wide system of the legendary-fish special room (RoomID 8,
// type id 33), created by GlobalSysMgr::init. It keeps the players' records of the day
// (cached from first use until the player leaves), the day rank lists, the room's point
// corrections and its running counters, which it stores and reports every minute. The
// game thread never waits on the database: a player's stored record of today is read
// through the game database's worker and taken in when it comes. Host's calling thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;
struct mail_item;

namespace fish_space {
class i_player_table;
class item_owner;
}  // namespace fish_space

namespace fish_legendaryfish_grade {

inline constexpr int32_t kLegendaryRoomId = 8;
inline constexpr double kStorePeriod = 60.0;
inline constexpr short kDefaultHead = 1300;
inline constexpr short kDefaultFrame = 1499;
inline constexpr int32_t kKunCoinItem = 93;
inline constexpr int32_t kKunEggFish = 707;
inline constexpr int32_t kRankRewardReason = 137;

// How the day rank list reads and refreshes a PointsRank: ranked by topHatchPoints; a
// refresh takes the fresh record's topHatchPoints, head and frame only.
struct points_rank_policy : grade::listed_by_fields<points_rank_policy> {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.topHatchPoints; }
  static constexpr auto points_fields =
      std::make_tuple(saved_entry::field{"hatchPoints", &entry::hatchPoints},
          saved_entry::field{"topHatchPoints", &entry::topHatchPoints});
  static constexpr auto listed_fields =
      std::tuple_cat(grade::profile_fields("viplv", &entry::viplv),
          std::make_tuple(saved_entry::field{"isRobot", &entry::isRobot}));
  static constexpr auto refreshed = std::make_tuple(&entry::topHatchPoints, &entry::headid, &entry::frameid);
};
using PointsRankList = grade::rank_list<points_rank_policy>;

// One hatch of the room's history.
struct HatchHistoryItem {
  int32_t playerId = 0;
  int32_t eggs = 0;
  int32_t points = 0;
};

class LegendaryFishGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(33)

 public:
  using player_ptr = std::shared_ptr<PointsPlayer>;
  using rank_ptr = std::shared_ptr<PointsRank>;
  using RankList = PointsRankList::list;
  // A uniform draw in [a, b], both included.
  using draw_fn = std::function<int(int a, int b)>;

  LegendaryFishGradeSys();

  ~LegendaryFishGradeSys() override;

  // Subscribes the events, registers room 8's rules and the room's lookups, reads the
  // configuration and clears the counters and the timer.
  void init() override;
  // Today's list is read, then, on the default server, yesterday's ranking is settled
  // unless its settled documents are there already.
  bool load() override;
  // Once more than 60 s have gathered: storeAll, then reportStats.
  void heartbeat(double elapsed) override;
  // As load: yesterday's ranking settled once on the default server.
  void on_new_day() override;
  // Stores every cached record.
  void exit() override;

  // maxRank := the largest EndRank of the Type 1 rows of Fish_JuKunPaiHangCFG (0 without).
  void loadConfig();
  uint8_t get_max_rank() const { return maxRank; }

  // ---- player cache --------------------------------------------------------------------
  // The player's record: the cached one as it is (whatever its day); else a new record of
  // today from the host player (nickname, id, VIP level, head and frame), cached at once,
  // while today's stored document is read (loadPlayer). Empty for a null player.
  player_ptr getPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // A new record of today for a player who may be offline: named by the decimal id, head
  // 1300 and frame 1499, every other field 0; cached (replacing any) and not stored.
  player_ptr newPlayer(int32_t player_id);
  // Whether a read of the player's stored record of today is under way; its record is not
  // stored until the answer.
  bool isLoading(int32_t player_id) const { return cache_.reading(player_id); }
  // Writes the record's whole document ("$set", upserted, by {genTime, playerId}) when it
  // changed; nothing while its stored document is being read. A failed write is logged and
  // keeps the record's marks, so the next store writes it again. False when the write
  // failed at once.
  bool storePlayer(PointsPlayer& record);
  // The write itself, as the cache makes it.
  bool writePlayer(PointsPlayer& record);
  // storePlayer of every cached record; true.
  bool storeAll();

  // ---- rank robots, corrections and queries --------------------------------------------
  // A rank robot's record of today (VIP 3, head 1300, frame 1499) with `points` as its
  // topHatchPoints, cached, stored and ranked without a notice. Empty for id 0, and for an
  // id already cached (logged, nothing changed).
  player_ptr addRankRobot(int32_t player_id, const std::string& nickname, int32_t points);
  // Room 8's correction: the player's topHatchPoints := value on the cached record, else on
  // the stored record of today once read, else on a newPlayer; then ranked without a
  // notice. Not stored here: the next store writes it.
  void applyCheckPoints(int32_t player_id, int32_t value) override;
  // Puts the record into today's rank list (read from the records first when there is
  // none); a rise into the ranked places is announced to the world ("BCLegendaryGradeRank",
  // kind 198) when a host player is given.
  void broadcastGradeRank(const PointsPlayer& record, i_game_player* host);
  // Reads the day's ranked records (settle: yesterday's, whatever day is given) and builds
  // the day's list from them when they come: a document without points ends it, one
  // without a player uses up its place; settling stops after maxRank places. `built`
  // runs with whether the list has entries. False: the list comes later.
  bool buildRank(int64_t day, bool settle, std::function<void(bool)> built = {});
  // The day's rank list (0: today's); a missing one is built and null until it comes.
  const RankList* getRank(int64_t day);
  // Higher topHatchPoints first.
  static bool compareTopHatchPoints(const PointsRank& a, const PointsRank& b) {
    return a.topHatchPoints > b.topHatchPoints;
  }
  // The first Type 1 row whose StartRank..EndRank holds the place; null when none.
  const Fish_JuKunPaiHangCFGData* findRankReward(int place) const;
  // Inserts the entry's settled document with yesterday's date (brinemorLegendaryFishRoomRank).
  void insertRoomRank(const PointsRank& entry);
  // Inserts the settled documents of the day's list, its first maxRank places (after the
  // mails).
  void storeSettledPlaces(int64_t day);
  // hatchPoints of the cached record; 0 when not cached (never reads).
  int32_t getHatchPoints(int32_t player_id) const;
  // Yesterday's settled places with their Type 1 rewards (robots skipped), marked as
  // rewarded; the settlement mails them.
  std::vector<grade::rewarded_place> rewardedPlaces(int64_t day);

  // ---- kun coins -----------------------------------------------------------------------
  // Pays points + bonus kun coins (item 93 only, reason 30) to a player with a record; the
  // bonus goes into the record and the room's counters take both.
  void addKunPoints(i_game_player* player, int32_t item_id, int32_t points, int32_t bonus);
  // Replaces the system's draws (tests); an empty one restores the random draw.
  void set_draw(draw_fn draw);

  // ---- hatching --------------------------------------------------------------------------
  // Each operation makes all its checks before anything is taken; a record whose stored
  // form is still being read counts as no record (18).
  // Puts count eggs into hatching for count × "JuKunFuHua2" kun coins (reason 122): a
  // normal hatch is ready count × "JuKunFuHua3" seconds from now with a drawn
  // Fish_JuKunFuHuaJiFenCFG row; at once it also takes count × "JuKunFuHua5" of item
  // "JuKunFuHua4" and opens with row 1. 1 done; 2 no player, a count below 1, or a table
  // whose rows are not 1 to n or weigh nothing (logged); 18 no record; 86 too few items;
  // 111 a hatch under way.
  int hatch(i_game_player* player, int count, bool atOnce);
  // Moves the hatch's end 900 s earlier per item 148 and takes all count items. 1 done; 2
  // no player, a count below 1, no hatch or a ready one; 18 no record; 86 too few items.
  int speedUpHatch(i_game_player* player, int count);
  // One {BonusPoints[0], BonusPoints[1]} per egg in hatching, then the hatch cleared;
  // false without player, record or eggs, and (the eggs cleared) for a row that is not
  // there.
  bool collectHatchRewards(fish_space::item_owner* player, std::vector<mail_item>& rewards);
  // Adds the gain to hatchPoints (topHatchPoints takes the best single gain), stores the
  // record at once and ranks it; nothing without a record or a bound player.
  void addHatchPoints(i_game_player* player, int points);
  // Adds the amount to the record's bonus (marked also for 0); nothing without a record.
  void addBonus(i_game_player* player, int amount);

  // ---- the legendary fish ---------------------------------------------------------------
  // A player of room 8 sets off its boss group for "JuKunFuHua6" diamonds and gets
  // "JuKunFuHua7" kun coins (both reason 123, task 61). 1 called; 2 no player or table,
  // outside room 8, no scene, a legendary fish alive or the spawner refused; 118 too few
  // diamonds; 0 no spawner. Only a call that sets the group off costs anything.
  int callLegendaryFish(i_game_player* player);
  // The count left before room 8's boss group comes; -1 without player, scene, or outside
  // room 8.
  int getBossRemaining(i_game_player* player);
  // The boss value of the live fish under room 8's boss group at the table; -1 for no
  // table, 0 outside room 8, without a scene or without that fish.
  int getRoomBossValue(const fish_space::i_player_table* table);

  // ---- the kun shop ---------------------------------------------------------------------
  // Refreshes the player's shop: 0 the first filling (2 when slot 1 is filled), 1 the free
  // refresh (20 while slot 1 is filled and its time has not come; then the time moves on
  // by "JuKunShop" seconds), 2 for 20 diamonds (118 with fewer), 3 for one item 191 (86
  // without); paid refreshes count for task 74, reason 133. 2 for no player or another
  // type. Nothing is taken unless the shop refreshed.
  int flushShop(i_game_player* player, int type);
  // The shop's purchase of the slot (1, 2 or 86); 2 without a player.
  int buyShopItem(i_game_player* player, int slot);
  // The slot's offer and bought flag (an absent slot made empty); 1, or 2 without a player.
  int getShopItem(i_game_player* player, int slot, int& row, bool& bought);
  // When the next free refresh is allowed; 2 without a player.
  int64_t getShopFlushTime(i_game_player* player);

  // ---- counters ------------------------------------------------------------------------
  play::legendary_room_counters& counters() { return counters_; }
  // Fires the statistics of kind 44 with the counters, then clears them.
  void reportStats();

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  // A kun egg (kind 707) killed in room 8 pays kun coins by a Type 2 row of
  // Fish_JuKunEggCFG and sets the kill's payout; the room books both as its outlay.
  void onFishDie(play::fish_killed& kill);

  // ---- construction --------------------------------------------------------------------
  size_t cached_players() const { return cache_.records().size(); }
  size_t other_players() const { return playersOther.size(); }
  size_t rank_days() const;
  size_t hatch_history() const { return hatchHistory.size(); }

 private:
  void subscribeEvents();
  void on_item_composed(play::item_composed& composed);
  // The stored record of today taken into the one made while it was read.
  static void adopt(PointsPlayer& record, PointsPlayer& stored);
  void correct(PointsPlayer& record, int32_t value);
  int draw(int a, int b);
  // Yesterday's settlement (grade::period_settlement).
  grade::period_settlement::steps settlement_steps();

  grade::record_cache<PointsPlayer, player_ptr> cache_;
  std::map<int32_t, player_ptr> playersOther;
  std::unique_ptr<PointsRankList> dayRanks;
  std::deque<HatchHistoryItem> hatchHistory;
  std::set<int64_t> building_;
  grade::period_settlement settlement_{settlement_steps()};
  draw_fn draw_;
  play::legendary_room_counters counters_;
  uint8_t maxRank = 0;
  double storeTimer = 0.0;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  alive_guard alive_;
};

}  // namespace fish_legendaryfish_grade
