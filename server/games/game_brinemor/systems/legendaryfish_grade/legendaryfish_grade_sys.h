// LegendaryFishGradeSys: the server-wide system of the legendary-fish special room (RoomID 8,
// type id 33), created by GlobalSysMgr::init. It keeps the players' records of the day
// (cached from first use until the player leaves), the day rank lists, the room's point
// corrections and its running counters, which it stores and reports every minute. The
// game thread never waits on the database: a player's stored record of today is read
// through the game database's worker and taken in when it comes. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/tables/fish_jukunpaihangcfg.h"

class i_game_player;

namespace fish_legendaryfish_grade {

inline constexpr int32_t kLegendaryRoomId = 8;
inline constexpr double kStorePeriod = 60.0;
inline constexpr short kDefaultHead = 1300;
inline constexpr short kDefaultFrame = 1499;

class LegendaryFishGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(33)

 public:
  using player_ptr = std::shared_ptr<PointsPlayer>;
  using rank_ptr = std::shared_ptr<PointsRank>;
  using RankList = std::vector<rank_ptr>;

  ~LegendaryFishGradeSys() override;

  // Subscribes the events, registers room 8's rules and the room's lookups, reads the
  // configuration and clears the counters and the timer.
  void init() override;
  bool load() override { return true; }
  // Once more than 60 s have gathered: storeAll, then reportStats.
  void heartbeat(double elapsed) override;
  void on_new_day() override {}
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
  player_ptr findPlayer(int32_t player_id) const;
  // A new record of today for a player who may be offline: named by the decimal id, head
  // 1300 and frame 1499, every other field 0; cached (replacing any) and not stored.
  player_ptr newPlayer(int32_t player_id);
  // Whether a read of the player's stored record of today is under way; its record is not
  // stored until the answer.
  bool isLoading(int32_t player_id) const { return loads_.count(player_id) != 0; }
  // Writes the record's whole document ("$set", upserted, by {genTime, playerId}) when it
  // changed; nothing while its stored document is being read. A failed write is logged and
  // keeps the record's marks, so the next store writes it again. False when the write
  // failed at once.
  bool storePlayer(PointsPlayer& record);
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
  // Puts the record into today's rank list; host, when given, hears of a rise.
  void broadcastGradeRank(const PointsPlayer& record, i_game_player* host);
  // Builds the day's rank list from the stored records; settle: yesterday's, settled.
  bool buildRank(int64_t day, bool settle);
  // The day's rank list (0: today's), built first when absent; null when there is none.
  const RankList* getRank(int64_t day);
  // Higher topHatchPoints first.
  static bool compareTopHatchPoints(const PointsRank& a, const PointsRank& b) {
    return a.topHatchPoints->get() > b.topHatchPoints->get();
  }
  // The first Type 1 row whose StartRank..EndRank holds the place; null when none.
  const Fish_JuKunPaiHangCFGData* findRankReward(int place) const;
  // Inserts the entry's settled document with yesterday's date (brinemorLegendaryFishRoomRank).
  void insertRoomRank(const PointsRank& entry);
  // hatchPoints of the cached record; 0 when not cached (never reads).
  int32_t getHatchPoints(int32_t player_id) const;

  // ---- counters ------------------------------------------------------------------------
  play::legendary_room_counters& counters() { return counters_; }
  // Fires the statistics of kind 44 with the counters, then clears them.
  void reportStats();

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onPlayerLeave(play::player_left& left);
  void onHeadFrameChange(play::head_frame_changed& change);

 private:
  // A read of a player's stored record of today: the record it is for (getPlayer's, when
  // one asked) and the correction that waits for it.
  struct pending_load {
    player_ptr record;
    std::optional<int32_t> correction;
  };
  void subscribeEvents();
  void on_item_composed(play::item_composed& composed);
  // Starts the read of the player's stored record of today; the answer runs loaded().
  void loadPlayer(int32_t player_id);
  void loaded(int32_t player_id, bool ok, const bson_doc& found);
  void correct(PointsPlayer& record, int32_t value);

  std::map<int32_t, player_ptr> players;
  std::map<int64_t, RankList> dayRanks;
  std::map<int32_t, pending_load> loads_;
  play::legendary_room_counters counters_;
  uint8_t maxRank = 0;
  double storeTimer = 0.0;
  play::subscriptions subscriptions_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace fish_legendaryfish_grade
