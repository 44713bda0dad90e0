// OperationActivitySys: the server-wide system of the operation activities (type id 1),
// created by GlobalSysMgr::init. It reads the schedule that operators keep in the
// configuration database ("global_activity_cfg") at engine start and at every midnight:
// today's and tomorrow's activity ids (200032 always among them) and today's activities'
// spans. Each day's load announces today's activities and yesterday's ended ones (event
// 34), and the activity systems ask it as their activity_schedule, which it plugs in at
// its init. The start's read is made on the calling thread; the midnight's goes through
// the configuration database's worker and is taken at a later tick. Host's calling thread
// only.
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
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
  // loadActivitiesLater: the tick does not wait on the database.
  void on_new_day() override;

  // Reads the documents whose span covers today's and tomorrow's local midnight (by the
  // module clock) into the day sets and today's activities, then fires event 34: (id, 0)
  // for every id of yesterday's set that today's lacks, then (id, 1) for every id of
  // today. A day whose query finds nothing (none stored, or the database failed) keeps
  // the ids it held and gains 200032. A document whose "activityIds" is not a 32-bit
  // integer is skipped with an error line naming it.
  void loadActivities();
  // The same load with both days' documents read through the configuration database's
  // worker: the day of the clock at the call is taken once both answers came (at a later
  // pump; at once without a running worker). Until then the sets, today's activities and
  // the open test stay as the last load left them. A later load drops the answers of an
  // earlier one still under way.
  void loadActivitiesLater();
  // Whether a load's answers are awaited.
  bool isLoading() const { return pending_load_ != 0; }

  // False before the first load; else whether today's set holds the id, all day long.
  bool isActivityOpen(int32_t activity_id) const override;
  // Today's activity of the id; empty when today has none (200032 has none unless a
  // document names it).
  boost::shared_ptr<ActivityInfo> getActivity(int32_t activity_id) const;
  // The span of getActivity's activity; false without one.
  bool span(int32_t activity_id, int64_t& start, int64_t& end) const override;

 private:
  // The schedule documents whose span covers the moment.
  static std::vector<bson_doc> documents_covering(time_t moment);
  static bson_doc covering_query(time_t moment);
  // Takes the day of `today` from its and the next day's documents, then announces.
  void apply_day(const boost::gregorian::date& today, const std::vector<bson_doc>& today_docs,
                 const std::vector<bson_doc>& tomorrow_docs);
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
  uint64_t loads_ = 0;         // loads begun
  uint64_t pending_load_ = 0;  // the load whose answers are awaited; 0: none
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};
