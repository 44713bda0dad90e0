// The player's tick and its periodic statistics.
#include <algorithm>
#include <climits>
#include <optional>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/task_progress_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

// The tick's periods, in seconds; each runs out when its timer exceeds it.
constexpr double kStatsPeriod = 180.0;
constexpr double kMinutePeriod = 60.0;
constexpr double kCurrencyPeriod = 120.0;
constexpr double kStorePeriod = 30.0;
constexpr int64_t kChannelPeriod = 90;
constexpr int64_t kNoonSeconds = 43200;
constexpr int kPacketsPerTick = 16;
// The skill during which the idle time stands still.
constexpr int32_t kSkillNoIdle = 7;

// The items valued by the holdings value at their own "GoldValue"; dimensity and chips
// are valued as items 28 and 30.
constexpr int kValuedItems[] = {23, 24, 25, 26, 27, 18, 19, 20, 21, 52, 73};
constexpr int kDimensityValueItem = 28;
constexpr int kChipValueItem = 30;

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

int64_t gold_value_of(int item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row ? row->mGoldValue : 0;
}

}  // namespace

void logic_player::heartbeat(double elapsed) {
  tasks_->post_waiting();
  stats_timer_ += elapsed;
  if (stats_timer_ > kStatsPeriod) {
    flush_play_stats(true);
    stats_timer_ = 0.0;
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
    minute_timer_ += elapsed;
    if (minute_timer_ > kMinutePeriod) {
      online_seconds_ += kMinutePeriod;
      minute_timer_ = 0.0;
    } else if (first_stat_delay_ != 0 && online_seconds_ + elapsed >= first_stat_delay_) {
      first_stat_delay_ = 0;
      write_daily_online_stats(true);
    }
    if (auto_fire_on_) {
      Tfield<double>& left = DailyAutoFireTimeLeft();
      left.set(left.get() - elapsed);
      if (left.get() <= 0.0) auto_fire_on_ = false;
    }
  }
  interval_timer_ += elapsed;
  if (interval_timer_ > kCurrencyPeriod) {
    flush_currency_to_host();
    interval_timer_ = 0.0;
  }
  if (proxy_) {
    // The proxy's tick may put the player out of the table, which hands the player a new
    // proxy: keep this one alive until its tick returns.
    const boost::shared_ptr<FishPlayerProxyBase> proxy = proxy_;
    proxy->update(elapsed, this);
  }
  timer_30s_ += elapsed;
  if (timer_30s_ > kStorePeriod) {
    if (sharkOutlay().get() != 0) {
      play::fire(play::shark_energy_dropped{log_view_, 0, 0});
    }
    timer_30s_ = 0.0;
    (void)store_game_object(false);
  }
  if (item_bag_) item_bag_->update(elapsed);
  if (table_) {
    if (!tick_turrets_) tick_turrets_ = get_turret_mgr().get();
    if (tick_turrets_ && !tick_turrets_->isSkillActive(kSkillNoIdle)) {
      idle_seconds_ += elapsed;
      const std::optional<double>& limit = idle_limit();
      if (limit && idle_seconds_ >= *limit) {
        idle_seconds_ = 0.0;
        force_leave_table();
      }
    }
  }
  if (table_ && requests_ && requests_->waiting()) (void)requests_->service(get_player(), kPacketsPerTick);
  if (static_cast<int64_t>(now()) - static_cast<int64_t>(ChannelRecordStartTime().get()) >= kChannelPeriod) {
    write_channel_stats();
  }
  heartbeat_all_sys(elapsed);
}

void logic_player::stagger_periods(double share) {
  if (!(share > 0.0 && share < 1.0)) return;
  stats_timer_ += share * kStatsPeriod;
  interval_timer_ += share * kCurrencyPeriod;
  timer_30s_ += share * kStorePeriod;
  if (auto pool = get_sys<KillAndSendScoreMgr>()) pool->stagger(share);
}

void logic_player::write_daily_online_stats(bool yesterday_is_new) {
  const int days = get_register_days();
  const int type = days == 0 || (yesterday_is_new && days == 1) ? 1 : 0;
  db_log* log = log_db();
  if (!log) return;
  const int64_t day = static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime());
  const int32_t turret_level = get_turret_level();
  writeTurretProperty(*log, static_cast<int32_t>(get_player_id()), turret_level, day, type, get_gold(),
                      get_item_value());
  // The skill-use counters start again with the record.
  writeTurretItems(*log, turret_level, day, type, *this);
}

int logic_player::get_item_value() const {
  int64_t value = 0;
  for (int item : kValuedItems) value += get_item_count(item) * gold_value_of(item);
  if (const std::optional<int> dimensity = get_log_systems().dragon_dimensity(get_player_id())) {
    value += static_cast<int64_t>(*dimensity) * gold_value_of(kDimensityValueItem);
  }
  value += get_chip() * gold_value_of(kChipValueItem);
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void logic_player::write_channel_stats() {
  const time_t started = static_cast<time_t>(ChannelRecordStartTime().get());
  ChannelRecordStartTime().set(static_cast<long long>(now()));
  db_log* log = log_db();
  if (log) writeChannelPlayers(*log, *this, ToolHelper::get_instance()->getTodayZeroTime());
  if (player_lobby* lobby = lobby_door(lobby_); log && lobby && lobby->is_inside_player(get_player_id())) {
    writeInnerPlayer(*log, *this, dateToTime(timeToDate(started)));
  }
  // The channel and the inner counters: every play counter starts again.
  counters_ = play_counters{};
}

}  // namespace fish_space
