// GrandPrixSys: the server-wide system of the grand prix (type id 2), created by
// GlobalSysMgr::init. While activity 200011 is open every payout at a table earns points
// of the day and of the season; the records live in grandprix_activity, their totals are
// mirrored into the sorted sets "rankDaily" and "rankSeason" of grandprix_cache through
// the cache's writer, and the default server settles the day at the first tick of a new
// date and the season when the activity closes, mailing the rewards of
// Fish_GrandPrixRankingCFG. No call waits on MongoDB or Redis. Host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/grand_prix/grand_prix_records.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/over_timer.h"

class CRedisClient;
class i_game_player;
class redis_worker;

namespace fish_grand_prix {

// How a list reads and orders its entries, per kind.
template <int Kind>
struct rank_policy {
  using entry = GrandPrixRank;
  static int64_t points(const entry& e) { return e.getPoints(Kind); }
  static void read_points(const bson_doc& doc, entry& e);
  static bool read_rest(const bson_doc& doc, entry& e);
  static void refresh(entry& listed, const entry& fresh);
};

}  // namespace fish_grand_prix

class GrandPrixSys : public game_sys_base {
  GAME_SYS_TYPE(2)

 public:
  using GrandPrixPlayer = fish_grand_prix::GrandPrixPlayer;
  using GrandPrixRank = fish_grand_prix::GrandPrixRank;
  using player_ptr = std::shared_ptr<GrandPrixPlayer>;
  using rank_ptr = std::shared_ptr<GrandPrixRank>;
  using RankList = std::vector<rank_ptr>;

  static constexpr int32_t kActivityId = 200011;
  // The phases.
  enum state : int { kWaiting = 1, kRunning = 2, kEnding = 3 };
  static constexpr double kSavePeriod = 60.0;
  static constexpr double kCachePeriod = 1800.0;  // the lists built again from the collection
  static constexpr double kListAge = 5.0;         // a list request older rebuilds from the cache
  static constexpr double kEndWait = 10.0;
  static constexpr double kRankWait = 2.0;  // an own rank's Redis answer waited for
  static constexpr int32_t kMailReason = 140;
  static constexpr int kBonusSkill = 3;
  // The sorted sets by kind.
  static constexpr const char* kRankKeys[fish_grand_prix::kRankKinds] = {"rankDaily", "rankSeason"};

  GrandPrixSys();
  ~GrandPrixSys() override;

  // Timers 0, the phases (waiting), the reward ranks, the cache, and the overview's asks
  // for 200011's information (sendInfo).
  void init() override;
  void heartbeat(double elapsed) override;
  // Every cached record is stored.
  void exit() override;

  // Whether the plugged schedule holds 200011 today (asked afresh; no schedule: closed).
  bool isActivityOpen() const;
  int currentState() const { return state_; }

  // While open: 16146 to the player with 200011, result 1 and the span's low 32 bits (left
  // unset without a span). Nothing while closed.
  void sendInfo(i_game_player& player);

  // The cached record of the id; empty when none.
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }

  // The list of the kind for the day (0: today): from memory, asking a rebuild from the
  // cache first when the lists are older than kListAge (the rebuild answers later); built
  // from the collection when the day has none (at once without a database worker). Null
  // for a kind other than 0 and 1, or while the day has no list.
  const RankList* getRankList(int kind, int64_t date = 0);
  // `done` runs once with the player's entry, its rank the ZREVRANK answer + 1 (at a later
  // pump), or 0 when no answer came within kRankWait or no writer runs; with an empty entry
  // when the player has neither a cached entry nor a document, or for a kind other than 0
  // and 1. The game thread never waits for it.
  using rank_done = std::function<void(rank_ptr)>;
  void getPlayerRank(int kind, int32_t player_id, rank_done done);
  // The points of the tier's last listed entry (tiers 0 to 4: ranks 4-6, 7-10, 11-20, 21-50,
  // 51 and below); 0 outside.
  int64_t getRankCutoff(int kind, int tier) const;
  // Reads the reward ranks again (init does).
  void loadRankingConfig();

  // Points of a payout: gold × 0.01 × (bonus + 100), truncated.
  static int32_t pointsOf(int32_t gold, int bonus);

 private:
  template <int Kind>
  using rank_list = grade::rank_list<fish_grand_prix::rank_policy<Kind>>;
  using record_cache = grade::record_cache<GrandPrixPlayer, player_ptr>;

  void initStateMachine();
  void onWaitingTick(double elapsed);
  void onActivityStart();
  void onRunningTick(double elapsed);
  void onEndingEnter();
  // The mark of a season's end (a document of no player), kept from state 3's entry on the
  // default server until the season's wipe; a start that finds it ends the season again.
  static constexpr int32_t kSeasonEndMarkId = 0;
  static bson_doc seasonEndMark();
  void askSeasonEnded();
  void onEndingTick(double elapsed);

  void onPlayerEnter(play::player_entered& entered);
  void onPlayerLeave(play::player_left& left);
  void onHitReward(play::reward_paid& paid);
  void onVipChange(play::vip_changed& change);
  void onHeadFrameChange(play::head_frame_changed& change);
  void onInfoAsked(play::activity_info_asked& asked);

  // The player's record: cached, else made now from its profile while its document is read.
  player_ptr getOrCreatePlayer(i_game_player& host);
  // The record's totals into its rank entry and, once its document is read, the sorted sets.
  void publish(const GrandPrixPlayer& record);
  void mirror(int kind, int32_t player_id, int64_t points);
  // The running writer of the cache; null without one.
  redis_worker* writer() const;

  // Today's lists of both kinds from the collection.
  void loadTodayLists();
  void loadRankList(int kind, int64_t day);
  void reloadRankFromCache(int kind);
  void buildFromPairs(int kind, int64_t day, const std::vector<std::string>& pairs);
  // The ranked documents of the kind: the day's above 1 daily point, or all above 1 season point.
  static bson_doc sortedQuery(int kind, int64_t day);

  // The first running tick of a date: the daily settlement (default server) and the records
  // started on the new day.
  void onNewDate();
  grade::period_settlement::steps dailySteps();
  void buildSettledDay(int64_t day, std::function<void(bool)> built);
  // Every cached record of an earlier day starts on today: genTime today, the daily total
  // the points earned since the settlement read it, stored.
  void startRecordsOnToday();
  void resetDaily();
  std::vector<grade::rewarded_place> rewardedPlaces(int kind, const RankList& list) const;
  void storePlaces(int kind, const RankList& list, int64_t day);
  grade::reward_mail_texts mailTexts(int kind) const;

  void settleSeason();
  void resetSeason();

  void tickRankWaits(double elapsed);

  // The kind's list of the day; null without one.
  const RankList* findList(int kind, int64_t day) const;
  bool hasList(int kind, int64_t day) const;
  bool buildList(int kind, int64_t day, const std::vector<bson_doc>& ranked, bool settle);

  record_cache cache_;
  std::unique_ptr<rank_list<fish_grand_prix::kDaily>> dailyLists_;
  std::unique_ptr<rank_list<fish_grand_prix::kSeason>> seasonLists_;
  std::map<int32_t, rank_ptr> rankInfos_;
  std::array<int, fish_grand_prix::kRankKinds> maxRank_{};
  StateMachine stateMachine_;
  int state_ = kWaiting;
  double saveTimer_ = 0.0;
  double cacheTimer_ = 0.0;
  double listAge_ = 0.0;
  double endCountdown_ = 0.0;
  int64_t lastDailyCheck_ = 0;
  double dailyRetry_ = 0.0;  // a failed settlement read asks again when it runs out
  bool seasonSettling_ = false;
  // Whether the default server asked for a season's end mark since init.
  enum class end_check { none, asked, answered };
  end_check endCheck_ = end_check::none;
  play::subscriptions subscriptions_;  // while running
  play::subscription infoAsked_;       // from init on
  grade::period_settlement dailySettlement_;

  struct rank_wait {
    uint64_t id;
    rank_ptr entry;
    double waited;
    rank_done done;
  };
  std::vector<rank_wait> rankWaits_;
  uint64_t nextRankWait_ = 0;
  alive_guard alive_;
};
