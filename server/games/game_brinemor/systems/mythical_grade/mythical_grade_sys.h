// MythicalGradeSys: the server-wide system of the mythical-beasts room (RoomID 9, type id
// 34), created by GlobalSysMgr::init. It keeps the players' records of the day (cached from
// first use until the player leaves or a settlement), today's rank list with its four
// bands and the rise notice, the rank robots of kind 3, the room's point corrections and
// its event counters; it stores the records and writes the counters every 60 s, rebuilds
// today's list every 1800 s, grants the points award and, on the default server, settles
// yesterday's ranking with reward mails. Database reads go through the game database's
// worker and are answered on a later tick. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/tables/fish_therionintegralcfg.h"
#include "game_brinemor/tables/fish_theriontreasurecfg.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/module/game_interfaces.h"

class i_game_player;
template <class T>
class Tfield;
struct Fish_TherionRankingCFGData;
namespace fish_space {
class i_player_table;
}  // namespace fish_space
namespace play {
class room_binding;
}  // namespace play

namespace fish_mythical_grade {

inline constexpr int32_t kMythicalRoomId = 9;
inline constexpr int32_t kRankRobotType = 3;  // RankingTyep of the room's rank robots
inline constexpr double kStorePeriod = 60.0;
inline constexpr double kRankRebuildPeriod = 1800.0;
inline constexpr int kNoticePlaces = 15;
inline constexpr size_t kDropGoldHistorySize = 15;

// The beasts' fish kinds.
inline constexpr int32_t kZhuQue = 708;
inline constexpr int32_t kBaiHu = 709;
inline constexpr int32_t kPotBoss = 710;
inline constexpr int32_t kCaiShen = 711;

// One notable kill of the room (the drop-gold history): eventId the rosefinch event 1 to 4,
// 0 for the other kills; goldRate the multiple, 0 when none; gold the kill's payout.
struct MythicalRankItem {
  std::string nickName;
  int32_t playerId = 0;
  int32_t fishId = 0;
  int32_t eventId = 0;
  int32_t bulletRate = 0;
  int32_t goldRate = 0;
  int32_t gold = 0;
};

// One beast's row of the shared points formula (mythical_kills.cpp).
struct mythical_beast;

// The Fish_TherionIntegralCFG weight column that a weight gear draws by: 1 NewGiftWeight,
// 2 NewWeight, 3 ComWeight, 4 GiftWeight, 6 OnListWeight, any other NorWeight.
int Fish_TherionIntegralCFGData::*integral_weight_column(int32_t gear);

// The torpedo decision of a baiHu kill: rate × 10 / score (0 for a score of 0 or below,
// which drops nothing), and whether a roll of 0 to 100 drops at that rate.
int32_t tiger_drop_rate(int32_t bullet_rate, int32_t fish_score);
inline bool tiger_drops(int32_t drop_rate, int32_t roll) { return drop_rate > roll; }

// How the rank list reads and refreshes a PointsRank.
struct points_rank_policy : grade::listed_by_fields<points_rank_policy> {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.totalPoints; }
  static constexpr auto points_fields = std::make_tuple(saved_entry::field{"totalPoints", &entry::totalPoints});
  static constexpr auto listed_fields =
      std::tuple_cat(grade::profile_fields("viplv", &entry::vip),
                     std::make_tuple(saved_entry::field{"zhuQuePoints", &entry::zhuQuePoints},
                                     saved_entry::field{"caiShenPoints", &entry::caiShenPoints},
                                     saved_entry::field{"baiHuPoints", &entry::baiHuPoints}));
  static constexpr auto refreshed = std::make_tuple(&entry::zhuQuePoints, &entry::caiShenPoints, &entry::baiHuPoints,
                                                    &entry::totalPoints, &entry::headid, &entry::frameid);
};
using PointsRankList = grade::rank_list<points_rank_policy>;
using DailyRank = PointsRankList::list;

class MythicalGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(34)

 public:
  using player_ptr = std::shared_ptr<PointsRankPlayer>;

  MythicalGradeSys();
  ~MythicalGradeSys() override;

  // Registers the rules of room 9, subscribes the events and reads the configuration.
  void init() override;
  // The settlement of yesterday, on the default server only: unless its settled ranks are
  // stored, yesterday's list is built from the stored records, its places mailed and
  // stored, and the day reset; a day without a ranked record resets nothing and is tried
  // again at the next load; a check whose read failed is asked again at a later heartbeat
  // (grade::period_settlement). Each step is answered on a later tick; one settlement in
  // flight per day. True.
  bool load() override;
  void on_new_day() override { (void)load(); }
  // Runs the answers whose reads came back (afterTodaysReads); above 60 s: every record
  // stored, the event counters written and reset; above 1800 s: today's list asked for
  // again.
  void heartbeat(double elapsed) override;
  // Stores every record.
  void exit() override;

  // ---- configuration -------------------------------------------------------------------
  // Fish_TherionRankingCFG: the list length (largest EndRank) and the rank limit (row 1's
  // Limit; 0, logged, without it); "TherionIntegral", the points award's threshold.
  void loadConfig();
  const grade::rank_limits& limits() const { return rankLists->limits(); }

  // ---- records -------------------------------------------------------------------------
  // The player's record of today: the cached one; else a new one from the host player
  // (nickname, id, today, VIP level, head and frame), cached at once, while its stored
  // document of today is read and taken when it comes (the best results made meanwhile
  // kept on top of it); it is not stored before the answer (grade::record_cache). Empty
  // for a null player.
  player_ptr getPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // One kill's result per beast: each best of the day rises to it; a rise updates today's
  // list (a rise into the first 15 announced through the player) and stores the record.
  // The statistics record [47, 8, id, total] goes out either way. Nothing for a player
  // without its logic player.
  void addPoints(i_game_player* player, int zhuQue, int baiHu, int caiShen);
  // The player's three values := the given ones (now the points' change time), stored and
  // listed without a notice. An uncached player's record of today is read first; without
  // one a stand-by record is made (nickname = id, head 1300, frame 1499). The correction
  // applies when the answer is in.
  void applyCheckPoints(int32_t player_id, int zhuQue, int baiHu, int caiShen);
  // A "CheatCheck" entry of room 9: the value as the zhuQue's.
  void applyCheckPoints(int32_t player_id, int32_t value) override { applyCheckPoints(player_id, value, 0, 0); }
  // A rank robot with `points` as its zhuQue's and total, listed without a notice; a cached
  // id is updated in place (logged). Empty for id 0.
  player_ptr addRankRobot(int32_t robot_id, int32_t vip, int32_t head_id, int32_t frame_id,
                          const std::string& nickname, int32_t points);
  // Stores every cached record in player-id order.
  void storeAll();

  // ---- ranking -------------------------------------------------------------------------
  // Asks for the day's ranked documents (settle: yesterday's, whatever day is passed) and
  // builds its list when they come; without settle the bands take the entries. `built`
  // runs with whether the list is not empty.
  void buildDailyRank(int64_t day, bool settle, std::function<void(bool)> built = {});
  // The live update of today's list after the record's points changed; with a host player
  // a rise to place 15 or better is announced ("BCTherionRanK", kind 198).
  void broadcastGradeRank(const PointsRankPlayer& record, i_game_player* host);
  // The day's list (0: today); null when it is empty or not held, in which case it is
  // asked for.
  const DailyRank* getDailyRank(int64_t day);
  // The player's place in today's list; 0 without list or entry.
  int32_t getPlayerDailyRank(int32_t player_id) const;
  // Whether today's list is read and the player's cached record does not wait for its
  // stored document; asks for today's list when it has none.
  bool todaysReadsAnswered(int32_t player_id);
  // Runs `then` once todaysReadsAnswered holds for the player: at once when it does, else
  // at the heartbeat after the answers came, or with what is known after
  // grade::read_waits::kWaitLimit seconds. The game thread never waits on the reads.
  void afterTodaysReads(int32_t player_id, std::function<void()> then);
  // The points of band `index` (0 to 3: places 4-6, 7-10, 11-20, 21-30); 0 outside.
  int32_t getThreshold(int index) const;
  // The first ranking row whose StartRank..EndRank holds the rank; null when none.
  const Fish_TherionRankingCFGData* getRankingCfg(int rank) const;

  // ---- points award and settlement -----------------------------------------------------
  // The day's points award: 2 (no cached record, no logic player or no gift row 11), 86
  // (total below "TherionIntegral"), 48 (no unit left: items 223 or 116 give 2 units, else
  // 115 one), else 1: each gift item × the units left given (reason 128) and listed in
  // `items`, the claimed units := the held ones.
  int receivePointsAward(i_game_player* player, std::vector<mail_item>& items);
  // Every listed entry of the day with its ranking row's rewards (mailed with reason 136,
  // key "room_9_rank_<rank>"; tickets lower the player's contribution).
  std::vector<grade::rewarded_place> rewardedPlaces(int64_t day) const;
  // Inserts the settled documents of the day's list (after its mails).
  void storeSettledPlaces(int64_t day);
  // Empties the cache (not stored), the player collection, the lists and the bands.
  void resetDaily();

  // ---- counters ------------------------------------------------------------------------
  MythicalEventCounters& eventCounters() { return counters_; }

  // ---- kills (mythical_kills.cpp) ------------------------------------------------------
  // Room 9's saved fields "MythicalGoldPool" and "MythicalScoreTurnRate", kept from the
  // room's binding step (logged when the room has either not).
  void bindRoom(play::room_binding& room);
  // The pot of the first live pot boss of the table's scene: -1 without a table, 0 outside
  // room 9, without a scene or without a pot boss.
  int getBossInfo(const fish_space::i_player_table* table) const;
  const std::deque<MythicalRankItem>& getDropGoldHistory() const { return history_; }
  // The double-gold pool; 0 before the room bound it.
  int64_t goldPool() const;
  // Appends a history entry; the oldest goes first when 15 are held.
  void addDropGoldHistory(MythicalRankItem item);
  // Every kill of a player in room 9 (at the kill's drop step, so that the payout it sets
  // is the one paid): an item-114 bullet makes it a zhuQue kill; the beasts' kinds run
  // their handler.
  void onFishDie(play::fish_killed& kill);
  // A pot boss leaving alive: its pot is counted as escaped gold.
  void onBossRemoved(play::fish_left& left);

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);

 private:
  // The stored record of today taken into the one made new while it was read (unless it
  // left the cache): each best is the greater of both, the host's looks stay.
  void adopt_loaded(PointsRankPlayer& fresh, PointsRankPlayer& stored);
  player_ptr standbyRecord(int32_t player_id);
  void correct(const player_ptr& record, int zhuQue, int baiHu, int caiShen);

  // The kills (mythical_kills.cpp).
  using kill_handler = void (MythicalGradeSys::*)(play::fish_killed&);
  void loadKillConfig();
  void fillHandlerTables();
  void onRosefinchEvent(play::fish_killed& kill);
  void onTigerDie(play::fish_killed& kill);
  void onCaiShenDie(play::fish_killed& kill);
  void onBossDie(play::fish_killed& kill);
  void onTigerEvent(play::fish_killed& kill);
  void onPointsEvent(play::fish_killed& kill);
  void onCaiShenEvent(play::fish_killed& kill);
  void onDoubleGoldEvent(play::fish_killed& kill);
  void onXuanWuEvent(play::fish_killed& kill);
  // The beast's points of the kill into the reward's point and addpoint; their sum. None
  // (both 0) when the beast's integral rows draw nothing.
  int32_t killPoints(const mythical_beast& b, play::fish_killed& kill);
  // A multiple drawn from the treasure rows of the draw type; 0 when none can be drawn.
  int32_t drawMultiple(int32_t draw_type) const;
  void broadcastEvent(play::fish_killed& kill, int32_t event, int32_t multiple);

  std::map<int32_t, kill_handler> killHandlers;
  std::map<int32_t, kill_handler> eventHandlers;
  std::map<int32_t, std::vector<Fish_TherionIntegralCFGData>> integralRows;
  std::map<int32_t, std::vector<Fish_TherionTreasureCFGData>> treasureRows;
  std::map<int32_t, int32_t> levelPoints;  // bullet rate -> TherionIntegral
  struct bonus_row {
    int32_t addition = 0;  // in 1/10000
    int32_t max = 0;       // the cap of the points
  };
  std::map<int32_t, std::map<int32_t, bonus_row>> countBonus;         // kind -> Thresholds -> row
  std::map<int32_t, std::map<int32_t, bonus_row>> contributionBonus;  // kind -> Thresholds -> row
  std::deque<MythicalRankItem> history_;
  boost::shared_ptr<Tfield<long long>> goldPool_;
  boost::shared_ptr<Tfield<int>> scoreTurnRate_;

  grade::record_cache<PointsRankPlayer, player_ptr> cache_;
  std::unique_ptr<PointsRankList> rankLists;
  double storeTimer = 0.0;
  double rankTimer = 0.0;
  int32_t awardThreshold = 0;
  MythicalEventCounters counters_;
  std::set<int64_t> building_;  // days whose list getDailyRank asked for
  grade::read_waits waits_;
  grade::period_settlement settlement_;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  alive_guard alive_;
};

}  // namespace fish_mythical_grade
