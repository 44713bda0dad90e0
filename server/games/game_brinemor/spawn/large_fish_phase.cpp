// The normal spawner's large-fish phases, timed groups, triggered fish and the two
// notices they queue on the table.
#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr const char* kNoticeDelayKey = "BCOutFishDelay";

// Seconds before a timed group's fish that its notice goes out.
int32_t notice_delay() {
  // Without a row the delay is 0, so a group's notice goes out in the same tick in which its fish
  // is due.
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(kNoticeDelayKey);
  return row ? row->mValue : 0;
}

// A group's interval: a draw between the first two "FishTime" values, or the only one.
int32_t draw_due_time(const std::vector<int>& fish_time) {
  // No values give 0, which run_timed_groups treats as not yet drawn. Values after the second are
  // ignored.
  if (fish_time.empty()) return 0;
  if (fish_time.size() == 1) return fish_time.front();
  return enable_random<mt19937>::get_instance()->rand(fish_time[0], fish_time[1]);
}

}  // namespace

// Starts a new phase with either the room's boss or the next ordinary large fish. Only the warning
// countdown is set here; run_phase brings out the fish when it ends. Without a room row the timer
// and flag are already reset, but no fish is chosen.
void normal_out_fish::change_large_fish(bool force) {
  phase_timer_ = 0.0;
  large_fish_on_ = 1;
  current_boss_id_ = -1;
  logic_room* r = room();
  const Fish_RoomCFGData* cfg = r ? r->get_room_cfg() : nullptr;
  if (!cfg) return;
  const int32_t boss = cfg->mBOSSID;
  const int draw = enable_random<mt19937>::get_instance()->rand_10000();
  const int32_t boss_count = r->fs<short>(room_field::BossCount).get();
  const int32_t max_boss_count = r->fs<short>(room_field::MaxBossCount).get();
  const int32_t create_rand = r->fs<short>(room_field::CreateBossRand).get();
  // Force skips the boss limit and the chance, but the room must still have a boss id above 0.
  if (boss > 0 && (force || (max_boss_count > boss_count && draw < create_rand))) {
    if (const Fish_LargeFishCFGData* row = r->get_large_fish(boss)) {
      boss_killed_ = false;
      // A warning of 5 and a flash of 3 give 8 seconds before the scene is cleared and the fish
      // come.
      large_fish_countdown_ = row->mWarnTime + row->mFlashTime;
      // Stored as a copy, so later ticks and on_fish_die work from the row chosen here.
      current_large_fish_ = *row;
      scene_->start_boss_scene(static_cast<float>(row->mDuration), row->mFishID);
      scene_->change_scene(row->mID);
      current_boss_id_ = boss;
      return;
    }
    get_logger()->errorFmt("normal_out_fish.change_large_fish, not find boss: %d", boss);
  }
  // Also reached when the boss has no row, so a bad boss id falls back to an ordinary large fish.
  if (const Fish_LargeFishCFGData* row = r->next_large_fish(large_fish_index_)) {
    current_large_fish_ = *row;
    large_fish_countdown_ = row->mWarnTime + row->mFlashTime;
    scene_->change_scene(row->mID);
    return;
  }
  // With no row left, run_phase creates no generator and on_fish_die ignores every death.
  current_large_fish_.reset();
  large_fish_countdown_ = kNoLargeFishWarning;
  get_logger()->errorFmt("normal_out_fish.change_large_fish, not find largefish index: %d", large_fish_index_ - 1);
}

// Moves the phase on by one tick. The boss's death countdown comes first, the warning countdown
// second, and only when neither is running is the scene checked for being empty. Each countdown
// returns early, so the phase cannot end while one runs.
void normal_out_fish::run_phase(double dt) {
  phase_timer_ += dt;
  if (boss_death_countdown_ > 0) {
    boss_death_countdown_ -= dt;
    // Reaching 0 exactly clears too: the countdown is not looked at again at 0.
    if (boss_death_countdown_ <= 0) scene_->clear_fish();
    return;
  }
  if (large_fish_countdown_ > 0) {
    large_fish_countdown_ -= dt;
    if (large_fish_countdown_ <= 0) {
      // Old fish go before the new generator is made; clearing afterwards could take the new fish
      // along.
      scene_->clear_fish();
      if (current_large_fish_) {
        bc_scene_time();
        if (!generators()->create_generator(current_large_fish_->mGeneratorID, 0, 0, true)) {
          get_logger()->errorFmt("normal_out_fish.run_phase, large fish %d: no generator %d", current_large_fish_->mID,
                                 current_large_fish_->mGeneratorID);
        }
      }
      // Set even if no generator could be made, so a failed creation is not tried again by this
      // countdown.
      large_fish_countdown_ = kLargeFishOut;
    }
    return;
  }
  // Both must be empty: a generator may still bring out fish when none are swimming, and the last
  // fish may outlive their generator.
  if (generators()->get_generator_count() != 0 || fishes()->count_unflagged() != 0) return;
  if (scene_->is_boss_scene()) {
    bc_finish_boss_scene(boss_killed_ ? kNoticeBossDied : kNoticeBossEscaped, 0, 0);
    // The boss scene ends with its phase: the table takes players again and the items
    // that wait for the boss scene may be used.
    scene_->end_boss_scene();
  }
  end_large_fish();
}

// Reacts only to the death of the current phase's boss. With a die time of 5, run_phase clears the
// other fish 5 seconds later, and boss_killed_ makes the closing notice say that the boss died
// rather than escaped.
void normal_out_fish::on_fish_die(int fish_kind) {
  if (!current_large_fish_ || !current_large_fish_->mIsBoss || current_large_fish_->mFishID != fish_kind) return;
  boss_death_countdown_ = current_large_fish_->mDieTime;
  boss_killed_ = true;
  bc_finish_boss_scene(kNoticeBossDied, fish_kind, 0);
}

// Loads the group's first row by asking for the one after 0. A group without rows gives false and
// leaves no entry behind.
bool normal_out_fish::refresh_group_row(int32_t group_id) {
  const logic_room* r = room();
  const Fish_NormalOutFishCFGData* row = r ? r->next_group_row(0, group_id) : nullptr;
  if (!row) return false;
  group_row_[group_id] = *row;
  return true;
}

// Advances each group's clock and brings out its fish when due. While frozen nothing advances, so
// the time left is kept.
void normal_out_fish::run_timed_groups(double dt, bool frozen) {
  const logic_room* r = room();
  if (frozen || !r) return;
  const int32_t delay = notice_delay();
  for (const auto& [group_id, rows] : r->get_normal_out_fish_cfgs()) {
    if (!group_row_.count(group_id) && !refresh_group_row(group_id)) continue;
    const Fish_NormalOutFishCFGData& row = group_row_[group_id];
    const auto due = group_due_.find(group_id);
    // Draws only when the stored interval is 0; a drawn value is then used for the following
    // rounds too.
    if (due != group_due_.end() && due->second == 0) due->second = draw_due_time(row.mFishTime);
    if (fishes()->get_tag_group(group_id)) continue;  // the clock stands while the fish lives
    double& elapsed = group_elapsed_[group_id];
    elapsed += dt;
    const int32_t due_time = group_due_[group_id];
    if (row.mFishNotice != 0) {
      bool& armed = notice_armed_.try_emplace(group_id, true).first->second;
      // With an interval of 120 and a delay of 10 the notice goes out once 110 seconds have
      // passed. Disarming it stops a repeat on each later tick; call_boss_group arms it again.
      if (armed && due_time - elapsed <= delay) {
        bc_finish_boss_scene(kNoticeGroupFish, row.mParamID, 0);
        armed = false;
      }
    }
    if (due_time > elapsed) continue;
    (void)call_boss_group(group_id, false);
  }
}

// Brings out the group's current row and moves on to the next one, even if the spawn fails. A
// manual call leaves the group's clock running, so the timed round still comes when it was due.
int normal_out_fish::call_boss_group(int32_t group_id, bool manual) {
  if (!group_row_.count(group_id) && !refresh_group_row(group_id)) return kFail;
  // A copy, because the stored row is replaced below while this one is still needed to find its
  // successor.
  const Fish_NormalOutFishCFGData row = group_row_[group_id];
  if (!manual) group_elapsed_[group_id] = 0.0;
  const bool started = spawn_fish(&row, manual, 0, nullptr);
  if (const logic_room* r = room()) {
    if (const Fish_NormalOutFishCFGData* next = r->next_group_row(row.mParamID, group_id)) group_row_[group_id] = *next;
  }
  notice_armed_[group_id] = true;
  return started ? kSuccess : kFail;
}

// An interval of 120 with 45.5 seconds elapsed gives 74, as the fraction is cut off. A group
// without an interval counts as 0, so the result can be negative.
int normal_out_fish::get_boss_group_remaining(int32_t group_id) const {
  const auto due = group_due_.find(group_id);
  const int32_t due_time = due == group_due_.end() ? 0 : due->second;
  return static_cast<int>(due_time - get_group_elapsed(group_id));
}

// Only queues the request, so 0 means accepted, not that the fish is out; run_triggers creates it
// later. The same group may be queued more than once, each entry with its own clock.
int normal_out_fish::trigger_boss(int32_t group_id, int32_t boss_value) {
  logic_room* r = room();
  if (!r || !r->get_trigger_row(group_id)) {
    get_logger()->infoFmt("触发BOSS失败 fishData == nullptr");
    return -1;
  }
  trigger_queue_.push_back({group_id, boss_value, 0.0});
  return 0;
}

void normal_out_fish::run_triggers(double dt, bool frozen) {
  logic_room* r = room();
  if (trigger_queue_.empty() || frozen || !r) return;
  for (auto it = trigger_queue_.begin(); it != trigger_queue_.end();) {
    it->elapsed += dt;
    // Group 0 has no delay and fires on the first unfrozen tick. A delay of 3 fires as soon as 3
    // seconds have passed.
    const int32_t delay = it->group_id == 0 ? 0 : r->get_trigger_delay(it->group_id);
    if (delay > it->elapsed) {
      ++it;
      continue;
    }
    // The row is looked up again when the entry fires; if it is gone by then, the entry is dropped
    // without a notice.
    if (const Fish_NormalOutFishCFGData* row = r->get_trigger_row(it->group_id)) {
      fish_create_info info;
      info.kind_id = row->mParamID;
      info.route_id = pick_route(row->mRouteGroup);
      info.tag = row->mGroupID;
      info.spawn_kind = row->mType;
      info.boss_value = it->boss_value;
      bc_finish_boss_scene(kNoticeGroupFish, row->mParamID, it->boss_value);
      (void)fishes()->create_fish(info);
    }
    // Erasing returns the next entry, so the iterator must not be advanced here as well.
    it = trigger_queue_.erase(it);
  }
}

// Serves boss endings as well as group and triggered fish; the notify type tells them apart. A
// table without a room reports a jackpot of 0.
void normal_out_fish::bc_finish_boss_scene(int32_t notify_type, int32_t boss_id, int32_t base_gold) {
  logic_table* table = scene_->get_table();
  if (!table) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_finish_boss_scene>();
  msg->set_notify_type(notify_type);
  msg->set_boss_id(boss_id);
  msg->set_jackpot(table->get_room() ? table->get_room()->get_jackpot() : 0);
  msg->set_basegold(base_gold);
  table->broadcast(msg);
}

void normal_out_fish::bc_scene_time() {
  if (!current_large_fish_) return;
  // The phase timer also counts the warning, so a duration of 60 after 8 seconds of warning
  // announces 52.
  const int32_t seconds = static_cast<int32_t>(current_large_fish_->mDuration - phase_timer_);
  if (seconds <= 0) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_scene_time>();
  msg->set_scene_time(seconds);
  scene_->get_table()->broadcast(msg);
}

}  // namespace fish_space
