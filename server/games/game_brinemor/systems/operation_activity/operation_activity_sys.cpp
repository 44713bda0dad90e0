/*
 * Keeps a set of activity ids per day and turns the step from one day to the next into ended and
 * running events. Both loads, the blocking one and the one through the worker, fetch today's and
 * tomorrow's documents and meet in apply_day, which fills today's set, announces the differences
 * from yesterday and then fills tomorrow's. Tomorrow's set is the fallback for the next day,
 * should that day's own query bring nothing. A load number decides which answers still count when
 * loads overlap.
 */
#include "game_brinemor/systems/operation_activity/operation_activity_sys.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/operation_activity/operation_activity_records.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace {

constexpr const char* kIdKey = "activityIds";
constexpr const char* kStartKey = "startTime";
constexpr const char* kEndKey = "endTime";

// A date element in seconds; 0 when absent or not a date.
int64_t seconds_of(const bson_doc& doc, const char* key) {
  const auto e = doc.get(key);
  if (!e || e->type() != BSON_TYPE_DATE_TIME) return 0;
  return e->date_ms() / 1000;
}

void announce(game_sys_base& schedule, int32_t id, int32_t state, const std::set<int32_t>& ids) {
  play::fire(play::activity_state_changed{schedule, id, state, ids});
}

}  // namespace

// The schedule was given this object's address in init, so it has to be withdrawn before the
// object goes.
OperationActivitySys::~OperationActivitySys() { activity_schedule::unplug(this); }

void OperationActivitySys::init() {
  today_ = nullptr;
  activity_schedule::plug(this);
}

bool OperationActivitySys::load() {
  loadActivities();
  return true;
}

void OperationActivitySys::on_new_day() { loadActivitiesLater(); }

// Both bounds are inclusive and only the given moment is tested. An activity from Monday 10:00 to
// Wednesday 10:00 covers the midnights that begin Tuesday and Wednesday, so it counts as open on
// those two days, in full, and not on Monday.
bson_doc OperationActivitySys::covering_query(time_t moment) {
  const bson_date at{static_cast<int64_t>(moment) * 1000};
  return bson_doc().add(kStartKey, bson_doc().add("$lte", at)).add(kEndKey, bson_doc().add("$gte", at));
}

std::vector<bson_doc> OperationActivitySys::documents_covering(time_t moment) {
  std::vector<bson_doc> docs;
  db_conf::instance()->find(docs, tbl_global_activity_cfg, covering_query(moment));
  return docs;
}

std::set<int32_t>& OperationActivitySys::day_set(time_t midnight) {
  // Inserting a day leaves references to the other sets valid, as std::map guarantees; today_ and
  // the references in apply_day depend on it.
  return day_sets_[static_cast<int32_t>(midnight)];
}

void OperationActivitySys::fill_day(time_t midnight, const std::vector<bson_doc>& docs, bool today) {
  std::set<int32_t>& ids = day_set(midnight);
  // An empty answer can also mean a failed read, so the ids already held are kept, usually those
  // the previous day's load stored as its tomorrow.
  if (!docs.empty()) ids.clear();
  ids.insert(kAlwaysOpenActivity);
  const std::string day = ToolHelper::formatTime(midnight);
  for (const bson_doc& doc : docs) {
    const auto id = doc.get(kIdKey);
    if (!id) continue;
    if (id->type() != BSON_TYPE_INT32) {
      get_logger()->errorFmt("%s: \"%s\" is not a 32-bit integer; the document is skipped: %s",
                             tbl_global_activity_cfg.c_str(), kIdKey, doc.to_json().c_str());
      continue;
    }
    const int32_t activity_id = id->int32();
    ids.insert(activity_id);
    const int64_t start = seconds_of(doc, kStartKey);
    const int64_t end = seconds_of(doc, kEndKey);
    if (today) {
      const auto info = boost::make_shared<ActivityInfo>();
      info->activityId = activity_id;
      info->startTime = start;
      info->endTime = end;
      // When two documents name the same id, the set holds it once and the later document's span
      // replaces the earlier one.
      activities_[activity_id] = info;
      get_logger()->infoFmt("读取今日(%s)活动: %d 开始:%s 结束:%s", day.c_str(), activity_id,
                            ToolHelper::formatTime(static_cast<time_t>(start)).c_str(),
                            ToolHelper::formatTime(static_cast<time_t>(end)).c_str());
    } else {
      // Tomorrow's times are shown as 32-bit seconds.
      get_logger()->infoFmt("读取明日(%s)活动: %d 开始:%s 结束:%s", day.c_str(), activity_id,
                            ToolHelper::formatTime(static_cast<int32_t>(start)).c_str(),
                            ToolHelper::formatTime(static_cast<int32_t>(end)).c_str());
    }
  }
}

void OperationActivitySys::loadActivities() {
  // Load numbers start at 1, so 0 matches none of them and the answers of a deferred load still
  // under way are dropped.
  pending_load_ = 0;
  ++loads_;
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  const std::vector<bson_doc> today_docs = documents_covering(dateToTime(today));
  const std::vector<bson_doc> tomorrow_docs = documents_covering(dateToTime(today + boost::gregorian::days(1)));
  apply_day(today, today_docs, tomorrow_docs);
}

void OperationActivitySys::loadActivitiesLater() {
  const uint64_t load = ++loads_;
  // Set before the reads are issued, because without a running worker the answers arrive inside
  // those calls. If load 5 is waiting when load 6 begins, an answer carrying 5 no longer matches
  // and is ignored.
  pending_load_ = load;
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  // Both days' answers, in whichever order they come; the day is taken with the second.
  struct answers {
    std::vector<bson_doc> today, tomorrow;
    int missing = 2;
  };
  auto got = std::make_shared<answers>();
  auto answer_for = [this, alive = std::weak_ptr<char>(alive_), load, today, got](bool for_today) {
    return [this, alive, load, today, got, for_today](bool, std::vector<bson_doc> found) {
      // The life check comes first: pending_load_ is a member and may be read only while the
      // system exists. `alive` expires when alive_ is destroyed with it.
      if (alive.expired() || pending_load_ != load) return;
      (for_today ? got->today : got->tomorrow) = std::move(found);
      // The first answer takes the count from 2 to 1 and waits; the second takes it to 0 and goes
      // on.
      if (--got->missing > 0) return;
      // Cleared before the events fire, so listeners see the load as finished and a load that one
      // of them starts keeps its own number.
      pending_load_ = 0;
      apply_day(today, got->today, got->tomorrow);
    };
  };
  // A failed read answers no documents, which keeps the day as it was.
  const bson_doc natural_order;
  read_sorted_later(*db_conf::instance(), tbl_global_activity_cfg, covering_query(dateToTime(today)), natural_order,
                    0, answer_for(true));
  read_sorted_later(*db_conf::instance(), tbl_global_activity_cfg,
                    covering_query(dateToTime(today + boost::gregorian::days(1))), natural_order, 0,
                    answer_for(false));
}

void OperationActivitySys::apply_day(const boost::gregorian::date& today, const std::vector<bson_doc>& today_docs,
                                     const std::vector<bson_doc>& tomorrow_docs) {
  const time_t midnight = dateToTime(today);
  // Spans, unlike ids, are not carried over: after an empty answer an id can be open while
  // getActivity finds nothing for it.
  activities_.clear();
  today_ = nullptr;

  fill_day(midnight, today_docs, true);
  std::set<int32_t>& today_ids = day_set(midnight);
  // Set before any event is fired, so a listener that calls isActivityOpen is answered from the
  // new day.
  today_ = &today_ids;

  std::set<int32_t>& yesterday_ids = day_set(dateToTime(today - boost::gregorian::days(1)));
  if (!yesterday_ids.empty()) {
    for (int32_t id : yesterday_ids) {
      if (today_ids.count(id) != 0) continue;
      // An ended event carries a set of its own id alone, a running one the whole of today's. With
      // yesterday {7, 200032} and today {9, 200032}, the events are 7 ended, then 9 and 200032
      // running.
      const std::set<int32_t> ended{id};
      announce(*this, id, play::activity_state_changed::kEnded, ended);
    }
    // Emptied so that another load on the same day does not announce these ends again; the running
    // events are repeated by each load.
    yesterday_ids.clear();
  }
  for (int32_t id : today_ids) announce(*this, id, play::activity_state_changed::kRunning, today_ids);

  fill_day(dateToTime(today + boost::gregorian::days(1)), tomorrow_docs, false);
}

bool OperationActivitySys::isActivityOpen(int32_t activity_id) const {
  return today_ && today_->count(activity_id) != 0;
}

// The returned pointer shares ownership, so a caller's copy outlives the clearing of the map by
// the next load.
boost::shared_ptr<ActivityInfo> OperationActivitySys::getActivity(int32_t activity_id) const {
  const auto found = activities_.find(activity_id);
  return found == activities_.end() ? boost::shared_ptr<ActivityInfo>() : found->second;
}

// On false, `start` and `end` keep the values the caller gave them.
bool OperationActivitySys::span(int32_t activity_id, int64_t& start, int64_t& end) const {
  const boost::shared_ptr<ActivityInfo> activity = getActivity(activity_id);
  if (!activity) return false;
  start = activity->startTime;
  end = activity->endTime;
  return true;
}
