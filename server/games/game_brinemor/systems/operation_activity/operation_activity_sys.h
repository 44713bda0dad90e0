// OperationActivitySys: the server-wide system of the operation activities (type id 1),
// created by GlobalSysMgr::init. It reads the schedule that operators keep in the
// configuration database ("global_activity_cfg") at engine start and at every midnight:
// today's and tomorrow's activity ids (200032 always among them) and today's activities'
// spans. Each day's load announces today's activities and yesterday's ended ones (event
// 34), and the activity systems ask it as their activity_schedule, which it plugs in at
// its init. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/base/game_system.h"
#include "sshare/db/bson_doc.h"

// One activity of today, as its schedule document gives it; a time the document lacks
// stays 0.
struct ActivityInfo {
  int32_t activityId = 0;
  int64_t startTime = 0;  // seconds on the module clock
  int64_t endTime = 0;
};

class OperationActivitySys : public game_sys_base, public activity_schedule {
  GAME_SYS_TYPE(1)

 public:
  // Open on every day, whatever the documents say.
  static constexpr int32_t kAlwaysOpenActivity = 200032;

  ~OperationActivitySys() override;

  // Today unknown until the first load; plugs this system in as the activity schedule.
  void init() override;
  // loadActivities; true.
  bool load() override;
  void on_new_day() override;

  // Reads the documents whose span covers today's and tomorrow's local midnight (by the
  // module clock) into the day sets and today's activities, then fires event 34: (id, 0)
  // for every id of yesterday's set that today's lacks, then (id, 1) for every id of
  // today. A day whose query finds nothing (none stored, or the database failed) keeps
  // the ids it held and gains 200032. A document whose "activityIds" is not a 32-bit
  // integer is skipped with an error line naming it.
  void loadActivities();

  // False before the first load; else whether today's set holds the id, all day long.
  bool isActivityOpen(int32_t activity_id) const override;
  // Today's activity of the id; empty when today has none (200032 has none unless a
  // document names it).
  boost::shared_ptr<ActivityInfo> getActivity(int32_t activity_id) const;

 private:
  // The schedule documents whose span covers the moment.
  static std::vector<bson_doc> documents_covering(time_t moment);
  // The day set of the day beginning at `midnight`, made empty when absent.
  std::set<int32_t>& day_set(time_t midnight);
  // Fills the day set of `midnight` from its documents (a non-empty answer replaces what
  // it held); today's fill also keeps each activity's span.
  void fill_day(time_t midnight, const std::vector<bson_doc>& docs, bool today);

  // Day (its local midnight) -> activity ids. Only yesterday's, today's and tomorrow's
  // hold ids; yesterday's is emptied once its ends are announced.
  std::map<int32_t, std::set<int32_t>> day_sets_;
  std::set<int32_t>* today_ = nullptr;  // into day_sets_; null until the first load
  std::map<int32_t, boost::shared_ptr<ActivityInfo>> activities_;
};
