/*
 * Plans at which moment of the day each ranking type gets its robots and hands out the identities
 * they appear under. init plugs the identity door in, builds the schedule from M_RobotsCFG and
 * subscribes to table reloads. heartbeat then compares the drawn moments with the clock and passes
 * the system itself along in its event, so the receiver has getRobotInfo at hand. rebuildSchedule
 * replaces the whole schedule, while on_new_day keeps the triggers, redraws their moments and
 * frees the used names.
 */
#include "game_brinemor/systems/rank_robot/rank_robot_sys.h"

#include "game_brinemor/base/engine_services.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_multilanguagecfg.h"
#include "sshare/tables/m_robotnamecfg.h"
#include "sshare/tables/m_robotscfg.h"

namespace {

constexpr int32_t kHourSeconds = 3600;

int random_between(int a, int b) { return enable_random<mt19937>::get_instance()->rand(a, b); }

// Strict, so a moment equal to now is not past and the next heartbeat can still fire it.
bool is_past(int32_t moment) { return moment < ToolHelper::get_instance()->getTime(); }

}  // namespace

RankRobotSys::~RankRobotSys() { rank_robot_names::unplug(this); }

void RankRobotSys::init() {
  rank_robot_names::plug(this);
  tick_timer_ = 0.0;
  const M_MultiLanguageCFGData* prefix = M_MultiLanguageCFG::instance()->requireData(kNamePrefixKey);
  name_prefix_ = prefix ? prefix->mName : std::string();
  rebuildSchedule();
  (void)subscriptions_.add(play::subscribe<&RankRobotSys::on_table_reloaded>(this));
}

// A window of 8 to 10 gives midnight plus an offset drawn between 28800 and 36000 seconds.
int32_t RankRobotSys::draw_fire_time(const RobotTrigger& trigger) {
  const time_t midnight = ToolHelper::get_instance()->getTodayZeroTime();
  return static_cast<int32_t>(midnight +
                              random_between(trigger.startHour * kHourSeconds, trigger.endHour * kHourSeconds));
}

void RankRobotSys::rebuildSchedule() {
  // Table reloads run this again; without the clear every trigger would be in the schedule twice.
  schedule_.clear();
  M_RobotsCFG* table = M_RobotsCFG::instance();
  const int rows = static_cast<int>(table->getSize());
  for (int id = 1; id <= rows; ++id) {
    const M_RobotsCFGData* row = table->getData(id);
    if (!row) continue;
    // One trigger per whole pair of "Time" values.
    for (std::size_t k = 0; 2 * k + 1 < row->mTime.size(); ++k) {
      RobotTrigger trigger;
      trigger.rankingType = row->mRankingTyep;
      trigger.startHour = row->mTime[0];
      trigger.endHour = row->mTime[1];
      trigger.minValue = row->mMin;
      trigger.maxValue = row->mMax;
      trigger.hisMin = row->mCreateHisCountMin;
      trigger.hisMax = row->mCreateHisCountMax;
      // A pair without its own count gets 0, which heartbeat marks as fired without an event.
      trigger.robotCount = k < row->mNumberOfRobots.size() ? row->mNumberOfRobots[k] : 0;
      trigger.fireTime = draw_fire_time(trigger);
      // If the schedule is built at 15:00, a trigger drawn for 09:30 starts as fired, so the
      // morning's robots are not sent late.
      trigger.fired = is_past(trigger.fireTime);
      get_logger()->infoFmt("排行:%d 触发时间:%s", trigger.rankingType, ToolHelper::formatTime(trigger.fireTime).c_str());
      schedule_[trigger.rankingType].push_back(trigger);
    }
  }
}

bool RankRobotSys::reloadRobotCfg() { return M_RobotsCFG::instance()->reload(); }

void RankRobotSys::heartbeat(double elapsed) {
  tick_timer_ += elapsed;
  if (tick_timer_ > kTickWrap) tick_timer_ = 0.0;
  if (!is_default_server()) return;
  const time_t now = ToolHelper::get_instance()->getTime();
  for (int32_t type = kFirstRankingType; type <= kLastRankingType; ++type) {
    const auto found = schedule_.find(type);
    if (found == schedule_.end()) continue;
    for (RobotTrigger& trigger : found->second) {
      if (trigger.fired || trigger.fireTime > now) continue;
      // Set before the checks and the event, so a trigger without robots is used up too.
      trigger.fired = true;
      if (trigger.robotCount == 0 || trigger.maxValue == 0) continue;
      // The loop holds references into schedule_, so rebuildSchedule must not run while this event
      // is handled.
      play::fire(play::rank_robots_wanted{*this, trigger.rankingType, trigger.robotCount, trigger.minValue,
                                          trigger.maxValue, trigger.hisMin, trigger.hisMax});
    }
  }
}

void RankRobotSys::on_new_day() {
  get_logger()->info("0点机器人刷新时间重置");
  used_names_.clear();
  for (auto& [type, triggers] : schedule_) {
    for (RobotTrigger& trigger : triggers) {
      trigger.fired = false;
      trigger.fireTime = draw_fire_time(trigger);
      get_logger()->infoFmt("0点重置 排行:%d 触发时间:%s", trigger.rankingType,
                            ToolHelper::formatTime(trigger.fireTime).c_str());
      trigger.fired = is_past(trigger.fireTime);
    }
  }
}

bool RankRobotSys::getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) {
  const M_RobotNameCFG* names = M_RobotNameCFG::instance();
  const int n = static_cast<int>(names->getSize());
  // With fewer than n used names at least one index from 1 to n is still free, which lets the
  // redraw loop end.
  if (static_cast<int>(used_names_.size()) < n) {
    int index = 0;
    do {
      index = random_between(1, n);
    } while (used_names_.count(index) != 0);
    used_names_.insert(index);
    if (const M_RobotNameCFGData* row = names->getData(index)) {
      name = row->mNickName;
      player_id = row->mPlayerId;
      vip = row->mVip;
      head = row->mHead;
      head_frame = row->mHeadFrame;
    }
    return true;
  }
  // With 100 name rows the id is drawn from 10099101 up to 10099500, and id 10099101 is named with
  // the prefix and 99101.
  player_id = random_between(n + kGeneratedIdFirst, kGeneratedIdLast);
  get_logger()->error("机器人昵称ID耗尽");
  name = name_prefix_ + std::to_string(player_id - kGeneratedNameBase);
  vip = kGeneratedVip;
  head = kGeneratedHead;
  head_frame = kGeneratedFrame;
  return true;
}

void RankRobotSys::on_table_reloaded(play::table_reloaded& reloaded) {
  if (reloaded.table == kRobotsTable) rebuildSchedule();
}
