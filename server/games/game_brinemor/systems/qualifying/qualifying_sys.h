// QualifyingSys: the server-wide system of the qualifying season (type id 24), created by
// GlobalSysMgr::init. A player's score comes from item 245 (the feature's receipt line);
// the score gives the player's division, whose normal and advanced rewards are claimed
// once each; the season's ranking lives in the rank cache's sorted set named by the season
// number, in the players' documents of "qualifying_activity" and, here, in a rank map, a
// top list and five score thresholds. On the default server a finished season is settled
// with reward mails by rank and history documents.
//
// Phases: idle (its tick enters the running phase: the season runs from start-up), running
// (profile events, the rank reads) and settling (a season other than today's: mails, then
// the season's documents and the sorted set removed). Records are read through the game
// database's worker (grade::record_cache) and written by the 60 s save pass in every phase,
// at exit and at once after a claim; Redis goes through the rank cache's writer, whose
// reads answer on a later tick. Nothing here waits on a database or Redis.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/qualifying/qualifying_records.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/over_timer.h"

class i_game_player;
class redis_worker;

namespace fish_qualifying {

inline constexpr int32_t kScoreItem = 245;
inline constexpr int32_t kAdvancedItem = 246;
inline constexpr int32_t kRewardReason = 163;
inline constexpr int kBands = 5;

class QualifyingSys : public game_sys_base {
  GAME_SYS_TYPE(24)

 public:
  using player_ptr = boost::shared_ptr<QualifyingPlayer>;
  using rank_ptr = std::shared_ptr<QualifyingRank>;
  using rank_list = std::vector<rank_ptr>;
  enum phase : int { kIdle = 1, kRunning = 2, kSettling = 3 };
  static constexpr double kSavePeriod = 60.0;
  static constexpr double kReloadPeriod = 1800.0;
  static constexpr double kRefreshPeriod = 5.0;

  QualifyingSys();
  ~QualifyingSys() override;

  // The phases, the configuration (bands, the "FishRank" minimum, maxRank, every
  // threshold the minimum), the season 0 and its span.
  void init() override;
  // On the default server: when "qualifying_activity" holds a document of the last season
  // above score 1, that season is settled (its reads answered later). Always true.
  bool load() override;
  // The phase machine; the save pass every 60 s whatever the phase.
  void heartbeat(double elapsed) override;
  void on_new_day() override { heartbeat(5.0); }
  // Saves every changed record.
  void exit() override;

  // Year × 100 + month of the time's date while the year is below 2021, else 0.
  static int currentSeason(time_t now);
  // Year × 100 + month of the month before the time's.
  static int lastSeason(time_t now);

  // ---- records ----------------------------------------------------------------------------
  // The cached record of the host player's id, else a new one of the host player's profile
  // and the season, cached at once, whose stored document is read meanwhile (what it gains
  // meanwhile is added to the stored score at the answer). Empty without a bound player.
  player_ptr getPlayer(i_game_player* host);
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  bool reading(int32_t player_id) const { return cache_.reading(player_id); }
  // The score grows by delta; the rank entry takes it; "zadd" goes to the rank cache unless
  // the stored document is still being read (the whole score goes at the answer).
  void addScore(const player_ptr& record, int64_t delta);
  // The highest division whose Integral the score reaches (stored in the record); 0 when none.
  int division(QualifyingPlayer& record) const;
  // Claims division `index`'s normal (type 1) or advanced (type 2) reward: 2 (no player,
  // index below 1, another type, no record or its document still being read, no row), 86
  // (division below index; type 2 without item 246), 48 (claimed before) or 1 (the row's
  // items paid with reason 163, the claim counted and the record written at once).
  int receiveReward(i_game_player* host, int index, int type);
  // In the running phase: packet 16221 with the season's span, the score, the claimed flags
  // per division and the player's own rank info. Nothing otherwise.
  void sendQualifyingInfo(i_game_player* host);
  // Saves every changed record not being read.
  void savePlayers() { cache_.store_all(); }

  // ---- rank lists ---------------------------------------------------------------------------
  // Reads the season's ranked documents (score above the minimum, best first, at most
  // maxRank, the walk ending after index 2 × maxRank) and, at the answer, rebuilds from an
  // empty rank map and top list: ranking mode keeps places 1 to 3 in the top list, sets
  // the thresholds of the later places' bands and sends every place to the rank cache;
  // settle mode keeps the places up to maxRank as the settled list. `done(found)` then.
  void loadRankFromDB(int season, bool settle, std::function<void(bool found)> done = {});
  // Asks the rank cache for the season's best maxRank members; the answer rebuilds the top
  // list with every place, from the rank map, the cached records or (asked for, in the list
  // from a later refresh) the stored documents.
  void refreshRankFromRedis();
  // The top list of the season (0: the system's), refreshed from the rank cache when more
  // than 5 s of the running phase passed since the last refresh, read from the database
  // when empty; null while empty.
  const rank_list* getRankList(int season);
  // The player's entry (its rank as the rank cache last answered), made from the cached
  // record when absent; without record the player's document is asked for and the answer
  // gives the entry later: empty now.
  rank_ptr getPlayerRank(int32_t player_id);
  // The threshold of index 0 to 4; 0 for any other index.
  int64_t getRankScore(int index) const;

  StateMachine& machine() { return machine_; }
  int current_phase() const { return phase_; }
  int season() const { return season_; }
  int max_rank() const { return maxRank_; }
  int64_t min_score() const { return minScore_; }
  const std::map<int32_t, rank_ptr>& rank_map() const { return rankMap_; }
  const rank_list& top_list() const { return topList_; }

 private:
  void onRunningEnter();
  void onRunningTick(double elapsed);
  void onSettleEnter();
  // Drops the records, lists and profile steps; with `wiped` the season's sorted set too.
  void resetSeason(int settled, bool wiped);
  // Builds the season's settled list; when it holds places: mails, history documents,
  // then the season's documents removed (their presence marks it unsettled), and `done_line`.
  void settleSeason(int season, const char* done_line, const char* empty_line, std::function<void()> after);
  std::vector<grade::rewarded_place> rewardedPlaces(int season) const;
  void take_stored(QualifyingPlayer& made, QualifyingPlayer& stored);
  void take_refresh(const std::vector<std::string>& reply);
  void loadRankEntry(int32_t player_id);
  rank_ptr entry_of_record(const QualifyingPlayer& record);
  void set_season_span();

  // The rank cache: its writer while it runs and the cache was connected.
  redis_worker* rank_writer() const;
  void send_score(int32_t player_id, int64_t score);
  void send_del(int season);
  void reconnect_rank_cache();

  grade::record_cache<QualifyingPlayer, player_ptr> cache_;
  grade::profile_events profile_;
  StateMachine machine_;
  int phase_ = kIdle;
  int season_ = 0;
  int maxRank_ = 0;
  int64_t minScore_ = 0;
  time_t seasonStart_ = 0;
  time_t seasonEnd_ = 0;
  std::array<int, kBands> bandLimits_{5, 10, 20, 50, 100};
  std::array<int64_t, kBands> thresholds_{};
  std::map<int32_t, rank_ptr> rankMap_;
  rank_list topList_;
  rank_list settledList_;
  std::set<int32_t> entriesAsked_;
  bool readingRanks_ = false;
  bool refreshing_ = false;
  bool cacheConnected_ = false;
  bool reconnecting_ = false;
  double saveTimer_ = 0.0;
  double reloadTimer_ = 0.0;
  double refreshTimer_ = 0.0;
  alive_guard alive_;
};

}  // namespace fish_qualifying
