// RankRobotSys: the server-wide system of the rank robots (type id 47), created by
// GlobalSysMgr::init. From M_RobotsCFG it builds a daily schedule of triggers per ranking
// type, each at a random moment of its row's hour window; on the default server a trigger
// whose moment has passed fires event 40 once that day, and the rankings add the robots
// themselves. It also hands the rankings robot identities from M_RobotNameCFG, each name
// at most once a day while names last. The lobby's configuration reload reads M_RobotsCFG
// again through it; the table_reloaded event that follows rebuilds the schedule. Host's
// calling thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/play/play_events.h"

// One daily trigger of a ranking's robots.
struct RobotTrigger {
  int32_t rankingType = 0;
  int32_t startHour = 0;  // the window, hours after midnight
  int32_t endHour = 0;
  int32_t minValue = 0;
  int32_t maxValue = 0;
  int32_t hisMin = 0;
  int32_t hisMax = 0;
  int32_t robotCount = 0;
  int32_t fireTime = 0;  // today's moment of the trigger
  bool fired = false;
};

class RankRobotSys : public game_sys_base, public rank_robot_names {
  GAME_SYS_TYPE(47)

 public:
  // The ranking types whose triggers fire.
  static constexpr int32_t kFirstRankingType = 1;
  static constexpr int32_t kLastRankingType = 12;
  static constexpr double kTickWrap = 120.0;
  // A generated identity, once every name of the day is handed out.
  static constexpr int32_t kGeneratedIdFirst = 10099001;
  static constexpr int32_t kGeneratedIdLast = 10099500;
  static constexpr int32_t kGeneratedNameBase = 10000000;
  static constexpr int32_t kGeneratedVip = 5;
  static constexpr int32_t kGeneratedHead = 1300;
  static constexpr int32_t kGeneratedFrame = 1499;
  static constexpr const char* kNamePrefixKey = "NewAccountName";
  static constexpr const char* kRobotsTable = "M_RobotsCFG";

  ~RankRobotSys() override;
  // The name prefix (M_MultiLanguageCFG "NewAccountName"; empty, logged as a missing
  // row, without it), the schedule, and the reload subscription; plugs its identities in
  // for the rankings.
  void init() override;
  // On the default server, marks every due trigger of types 1 to 12 fired, firing event
  // 40 for those with robots and a non-zero Max.
  void heartbeat(double elapsed) override;
  // Frees the day's names and draws every trigger's moment anew; one already past is fired.
  void on_new_day() override;

  // A robot identity: a name row not handed out today, drawn at random (a drawn index
  // without its row leaves the outputs as given), or, once every row is out, a generated
  // one with the error line "机器人昵称ID耗尽". Always true.
  bool getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) override;
  // Rebuilds the schedule from M_RobotsCFG: per row, a trigger for every pair of "Time"
  // values, each with the first pair as its window and its own "NumberOfRobots" entry; a
  // trigger whose moment is already past counts as fired.
  void rebuildSchedule();
  // Reads M_RobotsCFG again and nothing else (the schedule waits for its rebuild); false
  // when the file could not be read (the live rows stay).
  bool reloadRobotCfg() override;

  const std::map<int32_t, std::vector<RobotTrigger>>& schedule() const { return schedule_; }
  const std::string& name_prefix() const { return name_prefix_; }

 private:
  // Today's midnight plus a random second of the trigger's window.
  static int32_t draw_fire_time(const RobotTrigger& trigger);
  void on_table_reloaded(play::table_reloaded& reloaded);

  std::map<int32_t, std::vector<RobotTrigger>> schedule_;
  std::string name_prefix_;
  double tick_timer_ = 0.0;
  std::set<int32_t> used_names_;
  play::subscriptions subscriptions_;
};
