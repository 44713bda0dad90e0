// The player's tick and its periodic jobs.
#include <optional>

#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/task_progress_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

// The tick's periods, in seconds; each runs out when its timer exceeds it.
constexpr double kStatsPeriod = 180.0;
constexpr double kCurrencyPeriod = 120.0;
constexpr double kStorePeriod = 30.0;
constexpr int64_t kChannelPeriod = 90;
constexpr int64_t kNoonSeconds = 43200;
constexpr int kPacketsPerTick = 16;
// The skill during which the idle time stands still.
constexpr int32_t kSkillNoIdle = 7;

time_t now() { return ToolHelper::get_instance()->getTime(); }

// "CheckTimeOut" of Fish_BaseInfo, read at its first use in the process and kept; no row
// (one table-error line) means no idle kick.
const std::optional<double>& idle_limit() {
  static const std::optional<double> limit = []() -> std::optional<double> {
    const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData("CheckTimeOut");
    if (!row) return std::nullopt;
    return static_cast<double>(row->mValue);
  }();
  return limit;
}

}  // namespace

// The tick: called by the lobby for every player on every heartbeat
// with the seconds elapsed. Timers that run out do their work: the play-statistics flush
// and the noon reset of "fish_checks" (180 s), the day's online statistics once the
// seconds seated reach the day's delay, the auto-fire time, the currency flush (120 s),
// the document store (30 s), the idle kick at "CheckTimeOut", up to 16 queued requests,
// the channel statistics (90 s of "ChannelRecordStartTime"); the proxy, the bag and the
// player's systems tick every time.
void logic_player::heartbeat(double elapsed) {
  tasks_->post_waiting();
  state_.stats_timer += elapsed;
  if (state_.stats_timer > kStatsPeriod) {
    flush_play_stats(true);
    state_.stats_timer = 0.0;
    // Once a day, at the first flush at or after noon.
    const time_t today = ToolHelper::get_instance()->getTodayZeroTime();
    if (FishCheckFlishTime().get() != static_cast<long long>(today) && now() >= today + kNoonSeconds) {
      get_check_map(player_field::fish_checks).clear();
      fish_checks().set_changed(true);
      FishCheckFlishTime().set(static_cast<long long>(today));
      get_logger()->info("中午12点数据清空");
    }
  }
  if (table_) {
    if (stats_) stats_->countOnline(elapsed);
    if (state_.auto_fire_on) {
      Tfield<double>& left = DailyAutoFireTimeLeft();
      left.set(left.get() - elapsed);
      if (left.get() <= 0.0) state_.auto_fire_on = false;
    }
  }
  state_.interval_timer += elapsed;
  if (state_.interval_timer > kCurrencyPeriod) {
    flush_currency_to_host();
    state_.interval_timer = 0.0;
  }
  if (proxy_) {
    // The proxy's tick may put the player out of the table, which hands the player a new
    // proxy: keep this one alive until its tick returns.
    const boost::shared_ptr<FishPlayerProxyBase> proxy = proxy_;
    proxy->update(elapsed, this);
  }
  state_.timer_30s += elapsed;
  if (state_.timer_30s > kStorePeriod) {
    if (sharkOutlay().get() != 0) {
      play::fire(play::shark_energy_dropped{log_view(), 0, 0});
    }
    state_.timer_30s = 0.0;
    (void)store_game_object(false);
  }
  if (item_bag_) item_bag_->update(elapsed);
  if (table_) {
    if (!state_.tick_turrets) state_.tick_turrets = get_turret_mgr().get();
    if (state_.tick_turrets && !state_.tick_turrets->isSkillActive(kSkillNoIdle)) {
      state_.idle_seconds += elapsed;
      const std::optional<double>& limit = idle_limit();
      if (limit && state_.idle_seconds >= *limit) {
        state_.idle_seconds = 0.0;
        force_leave_table();
      }
    }
  }
  if (table_ && requests_ && requests_->waiting()) (void)requests_->service(get_player(), kPacketsPerTick);
  if (static_cast<int64_t>(now()) - static_cast<int64_t>(ChannelRecordStartTime().get()) >= kChannelPeriod) {
    if (stats_) stats_->writeChannelStats();
  }
  heartbeat_all_sys(elapsed);
}

// Moves the start of the tick's periodic jobs (the play flush, the currency flush, the
// store and the score pool's sync) on by `share` (0 to 1) of each period, so that those
// of players who entered together fall due in different ticks: each job first runs up to
// one period early, then keeps its period. Before the first tick.
void logic_player::stagger_periods(double share) {
  if (!(share > 0.0 && share < 1.0)) return;
  state_.stats_timer += share * kStatsPeriod;
  state_.interval_timer += share * kCurrencyPeriod;
  state_.timer_30s += share * kStorePeriod;
  if (auto pool = get_sys<KillAndSendScoreMgr>()) pool->stagger(share);
}

}  // namespace fish_space
