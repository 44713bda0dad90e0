#include "game_brinemor/systems/grade_room.h"

#include <algorithm>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace grade {

int64_t current_period(period_kind kind) {
  return kind == period_kind::day ? today_midnight() : ToolHelper::get_instance()->getWeekIndex();
}

int64_t previous_period(period_kind kind) {
  return kind == period_kind::day ? yesterday_midnight() : ToolHelper::get_instance()->getWeekIndex() - 1;
}

const play::player_identity* identity_of(i_game_player* host) {
  const fish_space::item_owner* player = fish_space::item_owner_of(host);
  return player;
}

void profile_events::subscribe(steps s) {
  subscriptions_.clear();
  steps_ = std::move(s);
  if (steps_.vip) (void)subscriptions_.add(play::subscribe<&profile_events::on_vip>(this));
  if (steps_.looks) (void)subscriptions_.add(play::subscribe<&profile_events::on_looks>(this));
  if (steps_.robot && !steps_.robot_types.empty()) {
    (void)subscriptions_.add(play::subscribe<&profile_events::on_robots>(this));
  }
  if (steps_.left) (void)subscriptions_.add(play::subscribe<&profile_events::on_left>(this));
}

void profile_events::on_vip(play::vip_changed& change) {
  if (!change.host_player) return;
  steps_.vip(static_cast<int32_t>(change.host_player->get_player_id()), static_cast<signed char>(change.vip_level),
             change.host_player);
}

void profile_events::on_looks(play::head_frame_changed& change) {
  steps_.looks(static_cast<int32_t>(play::identity_of(change.player).get_player_id()), static_cast<short>(change.head_id),
               static_cast<short>(change.frame_id));
}

void profile_events::on_left(play::player_left& left) { steps_.left(left.player_id); }

void profile_events::on_robots(play::rank_robots_wanted& wanted) {
  if (std::find(steps_.robot_types.begin(), steps_.robot_types.end(), wanted.ranking_type) ==
      steps_.robot_types.end()) {
    return;
  }
  draw_rank_robots(wanted.robot_count, [&](const rank_robot_identity& robot) {
    const int32_t value = enable_random<mt19937>::get_instance()->rand(wanted.min_value, wanted.max_value);
    steps_.robot(wanted.ranking_type, robot, value);
  });
}

void read_waits::run_when(std::function<bool()> ready, std::function<void()> then) {
  if (!then) return;
  if (!ready || ready()) {
    then();
    return;
  }
  waiting_.push_back({std::move(ready), 0.0, std::move(then)});
}

void read_waits::tick(double elapsed) {
  if (waiting_.empty()) return;
  std::vector<waiting> due;
  std::vector<waiting> still;
  for (waiting& w : waiting_) {
    w.waited += elapsed;
    const bool now = w.ready() || w.waited >= kWaitLimit;
    (now ? due : still).push_back(std::move(w));
  }
  waiting_ = std::move(still);
  // An answer may ask for another wait: after the walk.
  for (waiting& w : due) w.then();
}

void period_settlement::check() {
  if (!is_default_server()) return;
  const int64_t period = previous_period(steps_.kind);
  if (settling_ == period) return;
  settling_ = period;
  retry_ = false;
  ask(period);
}

void period_settlement::tick(double elapsed) {
  if (!retry_) return;
  waited_ += elapsed;
  if (waited_ < kRetryWait) return;
  retry_ = false;
  // A new period meanwhile: the check of the new one (load or new day) asks for it.
  if (settling_ == previous_period(steps_.kind)) ask(settling_);
}

void period_settlement::ask(int64_t period) {
  auto answer = [this, alive = alive_.watch(), period](bool ok, const bson_doc& found) {
    if (alive.expired() || settling_ != period) return;
    if (!ok) {
      get_logger()->errorFmt("%s: whether period %lld is settled was not read; asked again in %.0f s", steps_.name,
                             static_cast<long long>(period), kRetryWait);
      retry_ = true;
      waited_ = 0.0;
      return;
    }
    if (!found.empty()) {
      if (steps_.after) steps_.after(period);
      return;
    }
    settle(period);
  };
  read_later(*db_game::get_instance(), steps_.settled_collection, steps_.settled_query(period), std::nullopt,
             std::move(answer));
}

namespace {
void log_line(const char* line) {
  if (line) get_logger()->info(line);
}
}  // namespace

void period_settlement::settle(int64_t period) {
  log_line(steps_.started_line);
  auto built = [this, alive = alive_.watch(), period](bool found) {
    if (alive.expired() || settling_ != period) return;
    if (!found) {
      log_line(steps_.empty_line);
      if (steps_.empty_asks_again) settling_ = kNone;  // nothing written: the next check asks again
      if (steps_.after) steps_.after(period);
      return;
    }
    // The mails before the settled places, which mark the period settled: a stop between
    // the two settles the period again at the next start, and the keyed mails stay one each.
    log_line(steps_.mailing_line);
    if (steps_.rewarded) (void)send_reward_mails(steps_.texts, steps_.rewarded(period));
    log_line(steps_.mailed_line);
    if (steps_.store_places) steps_.store_places(period);
    if (steps_.wipe) steps_.wipe(period);
    log_line(steps_.done_line);
    if (steps_.after) steps_.after(period);
  };
  steps_.build(period, std::move(built));
}

}  // namespace grade
