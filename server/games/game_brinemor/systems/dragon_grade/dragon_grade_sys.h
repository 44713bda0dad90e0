// DragonGradeSys: the server-wide system of the dragon palace (RoomID 5, and 7 of the same
// RoomType 3; type id 20), created by GlobalSysMgr::init. It keeps the players' records of
// the week (cached from first use until the player leaves or a settlement), the week rank
// lists, the rooms' point corrections and, on the default server, the settlement of the
// finished week with its rank documents and reward mails. Every dimensity gain ends in
// addDimensity: palace-fish kills (dragon_dimensity.cpp), received dimensity items and
// other features' prizes; the exchanges and daily rewards spend and pay it
// (dragon_exchanges.cpp). Its init subscribes the play events it hears. Database reads go
// through the game database's worker and are answered on a later tick. Host's calling
// thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/tables/fish_squamaexchangecfg.h"
#include "game_brinemor/tables/fish_squamarankrewardcfg.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;
struct mail_item;
namespace fish_space {
class item_owner;
}

namespace fish_dragon_grade {

inline constexpr int32_t kDragonRoomId = 5;
inline constexpr int32_t kDragonRoomType = 3;
inline constexpr double kRankRebuildPeriod = 1800.0;
inline constexpr int32_t kRankRewardReason = 139;
inline constexpr int32_t kDimensityItem = 28;
inline constexpr int32_t kKillReason = 30;
inline constexpr int32_t kFloodDragonKind = 705;
inline constexpr int32_t kFloodDragonSource = 705;
inline constexpr int32_t kFloodDragonReason = 146;
inline constexpr int32_t kExchangeReason = 82;
inline constexpr int32_t kDailyRewardReason = 143;
inline constexpr int32_t kExtraExchangeItem = 41;
// The palace's statistics kind (its sub-kind next) and the size of its record's buffer.
inline constexpr int kStatDragonPalace = 43;
inline constexpr int kStatBuffer = 32;

// How the rank list reads and refreshes a PointsRank.
struct points_rank_policy {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.points; }
  static void read_points(const bson_doc& doc, entry& e);
  static bool read_rest(const bson_doc& doc, entry& e);
  static void refresh(entry& listed, const entry& fresh);
};
using PointsRankList = grade::rank_list<points_rank_policy>;
using WeekRank = PointsRankList::list;

class DragonGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(20)

 public:
  using player_ptr = boost::shared_ptr<DragonPlayer>;

  DragonGradeSys();
  ~DragonGradeSys() override;

  // Subscribes the events, registers the rules of rooms 5 and 7 and the palace lookups,
  // and reads the configuration.
  void init() override;
  // Registers the rules of the dragon rooms' RoomType 3 (the feature's registration hook).
  static void register_type_rules();
  // On the default server the settlement check of the finished week (its reads answered
  // later; grade::period_settlement); nothing elsewhere. Always true.
  bool load() override;
  // Asks for the current week's list again once more than 1800 s have gathered; a
  // settlement check whose read failed asks again.
  void heartbeat(double elapsed) override;
  // storeAll, then load.
  void on_new_day() override;
  // Stores every record.
  void exit() override;

  // maxRank := the largest EndRank of Fish_SquamaRankRewardCFG (0 without rows); the rank
  // list is made again with it.
  void loadConfig();
  int get_max_rank() const { return maxRank; }

  // ---- player cache (grade::record_cache) ---------------------------------------------
  // The cached record of the id; empty when none (never reads).
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // `done` with the player's record once no read of it is under way: at once with a
  // cached one, else at the answer of the document of the current week read through the
  // worker (one read per player at a time), with the record made while it was read, else
  // the found one (cached, its earlier day reset), else empty; not after a failed read.
  void loadPlayer(int32_t player_id, std::function<void(player_ptr)> done = {});
  // A new record of a player who is not online (nickname his decimal id, today's
  // midnight, the current week, everything else 0), cached in place of any other.
  player_ptr newPlayer(int32_t player_id);
  // The player's record: the cached one with the host player's nickname and VIP level, a
  // record of an earlier day reset (genTime 0 only takes today's midnight) and one of an
  // earlier week started anew (week points 0, the current week). Else a new record of the
  // host player, cached at once, whose stored document of the week is read meanwhile and
  // taken at the answer with the new record's gains added; it is not stored before.
  // Empty for a null player.
  player_ptr getPlayer(i_game_player* player);
  // Whether the record's stored document is being read (the record is not stored then).
  bool reading(int32_t player_id) const { return cache_.reading(player_id); }
  // Stores every cached record (except those being read), in player-id order; true.
  bool storeAll();

  // ---- ranking -------------------------------------------------------------------------
  // The live update of the current week's list after the record's week points changed
  // (built from the database first when absent); with a host player a rise to place 10
  // or better is announced ("BCDragonGradeRank").
  void broadcastGradeRank(const DragonPlayer& record, i_game_player* host);
  // Asks for the week's ranked documents and builds its list from them when they come
  // (settle: as a settled list). `built` runs with whether the list is not empty.
  void buildWeekRank(int64_t week, bool settle, std::function<void(bool)> built = {});
  // The week's list (0: the current week); without one it is asked for and empty now.
  const WeekRank& getWeekRank(int64_t week);
  // The previous week's settled list: the one this process built, else the settled rank
  // documents, asked for when none are known (an empty answer is asked for again).
  const WeekRank& getRankList();
  // The first reward row whose StartRank..EndRank holds the rank; null when none.
  const Fish_SquamaRankRewardCFGData* findRankReward(int rank) const;
  // Writes the entry's rank document, balanceTime today's midnight.
  void saveRoomRank(const PointsRank& entry);
  // The week's listed players that are not robots, with their rewards ("room_5_rank_
  // <rank>", reason 139), at most maxRank places.
  std::vector<grade::rewarded_place> rewardedPlaces(int64_t week) const;
  // Removes the documents and cached records of weeks before the current one and the
  // lists of weeks before the previous one.
  void clearWeekData();
  // A room's correction: the player's week points := points on the cached record, else the
  // stored one (read through the worker), else a new record; stored and ranked.
  void applyCheckPoints(int32_t player_id, int32_t points) override;

  // ---- dimensity ----------------------------------------------------------------------
  // A kill of a palace fish ("Type" 5) in any room: the flood dragon opens its lottery
  // (flood_dragon_killed) and pays nothing; another pays its dimensity amount (rate × pick
  // / 100, or an arrow's draw) with its week points, books the room and logs the kill.
  void onFishDie(play::fish_killed& kill);
  // The one road of every dimensity gain and of the record's half of spending (item id 28
  // only; nothing for a robot, which keeps no record): the record (getPlayer) takes amount and the week points (boosted by skill 5 and,
  // unless `boosted` or without a source, by the first held of items 229, 87 and 90), is
  // stored (unless being read) and ranked; the player's dimensity changes (no table notice
  // for reason 146), task 104, and the payout statistics for an unboosted gain of a source
  // at a table. weekPoints: the gain before boosts in, after them out (may be null: none).
  void addDimensity(i_game_player* player, int32_t itemId, int32_t amount, int32_t* weekPoints, int32_t source,
                    bool boosted, int32_t reason);

  // ---- exchanges and daily rewards -----------------------------------------------------
  // The day's exchanges at the VIP level ("SquamaExchange", 0 without a row) plus extra.
  int getDailyExchangeLimit(int turretLevel, int vipLevel, int extra) const;
  // One exchange's price: with DiscountGift[0], else [1], held, SalePrice[level] (sets
  // *discountUsed) or FinalPrice past its end; else Price.
  int computeExchangePrice(const fish_space::item_owner& player, const Fish_SquamaExchangeCFGData& row,
                           const DragonPlayer& record, int* discountUsed) const;
  // The price of one exchange of the row for the player; 99999 without the row.
  int getExchangeCost(fish_space::item_owner* player, int exchangeId, int* discountUsed);
  // `times` exchanges of the row: 0 (no player, record, row, a record being read, a row
  // whose reward lists differ in length, times below 1, no draw), 19 (past the day's
  // exchanges), 86 (too little dimensity) or 1. The draws are added into *rewards and paid
  // (reason 82), the cost written to *totalCost and spent. Nothing changes unless 1.
  int exchangeScales(fish_space::item_owner* player, int exchangeId, int times, std::map<int, int>* rewards,
                     int* totalCost);
  // Buys `count` extra exchanges of today with item 41: 0 (no player or record, a record
  // being read, count below 1), 86 (too few held) or 1.
  int addExchangeCount(fish_space::item_owner* player, int count);
  // Pays every daily reward reached by today's dimensity and not yet paid today (reason
  // 143), appended to *paid: 0 without a record or while it is read, else 1.
  int dailyDimensityExchange(fish_space::item_owner* player, std::vector<mail_item>* paid);

  // ---- event handlers ------------------------------------------------------------------
  void subscribeEvents();
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onPlayerEntered(play::player_entered& entered);
  void onPlayerNewDay(play::day_reset& reset);

 private:
  // The stored document into the record made meanwhile; its gains stay on top.
  void take_stored(DragonPlayer& made, DragonPlayer& stored);
  // The record half of a gain or spending: the record changes, is stored unless being read
  // and ranked.
  void gain(DragonPlayer& record, fish_space::item_owner* logic, int32_t amount, int32_t* weekPoints,
            bool boosted, int32_t source, i_game_player* host);
  void stamp_week(int64_t week);

  grade::record_cache<DragonPlayer, player_ptr> cache_;
  grade::period_settlement settlement_;
  std::unique_ptr<PointsRankList> rankLists;
  std::map<int64_t, WeekRank> settledLists;  // read back from the rank documents
  std::set<int64_t> listedWeeks_;
  std::set<int64_t> building_;
  bool readingSettled_ = false;
  int maxRank = 0;
  double rankTimer = 0.0;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  alive_guard alive_;
};

}  // namespace fish_dragon_grade
