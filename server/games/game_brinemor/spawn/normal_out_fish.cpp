// The normal spawner's tick, filling step, spawn attempts, item checks and reload.
#include "game_brinemor/spawn/normal_out_fish.h"

#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr const char* kFishManyKey = "fishMany";
constexpr const char* kFishArrayTimeKey = "FishArrayTime";
constexpr const char* kHatchBaseGoldKey = "JuKunFuHua8";
// Called-up kinds whose arrival is announced to the table.
constexpr int32_t kHatchKind = 707;
constexpr int32_t kKind703 = 703;
// Bounds the filling loop: rows at their caps or without a route use up attempts instead of
// holding the tick.
constexpr int kAttemptsPerFish = 2;
constexpr int32_t kCalledUpReason = 1;

const Fish_BaseInfoData* base_info(const char* key) { return Fish_BaseInfo::instance()->getData(key); }

}  // namespace

// Each timed group the room has now gets a clock at 0. Without a room the map stays empty, and
// get_group_elapsed() then answers 0 for any group.
normal_out_fish::normal_out_fish(spawn_scene* scene) : scene_(scene) {
  if (const logic_room* r = room()) {
    for (const auto& [group_id, rows] : r->get_normal_out_fish_cfgs()) group_elapsed_[group_id] = 0.0;
  }
}

// Null when the scene, its table or the table's room is missing, so callers test the result before
// reading rows or configuration.
logic_room* normal_out_fish::room() const {
  return scene_ && scene_->get_table() ? as_logic_room(scene_->get_table()->get_room()) : nullptr;
}

fish_mgr* normal_out_fish::fishes() const { return scene_->get_fish_mgr(); }

fish_generator_mgr* normal_out_fish::generators() const { return scene_->get_fish_generator_mgr(); }

// One tick. A running large-fish phase takes it whole, so filling, timed groups and triggers stand
// still until the phase ends. Otherwise the three run in turn, and the phase timer is then
// compared with the room's mNormalOutFishTime.
void normal_out_fish::update(double dt) {
  const bool frozen = fishes()->is_frozen();
  if (large_fish_on_) {
    run_phase(dt);
    return;
  }
  // Must come before the phase test below, because fill() is what advances phase_timer_, even on
  // frozen ticks.
  fill(dt, frozen);
  run_timed_groups(dt, frozen);
  run_triggers(dt, frozen);
  const logic_room* r = room();
  // A freeze only delays the change: the timer has kept running, so an overdue phase starts on the
  // first tick that is not frozen.
  if (frozen || !r || !r->get_room_cfg() || phase_timer_ < r->get_room_cfg()->mNormalOutFishTime) return;
  if (r->has_large_fish()) {
    change_large_fish(false);
  } else {
    // A room without large fish just begins another normal period.
    phase_timer_ = 0.0;
  }
}

void normal_out_fish::fill(double dt, bool frozen) {
  phase_timer_ += dt;
  spawn_timer_ += dt;
  // spawn_timer_ keeps growing during a freeze, so a step that fell due meanwhile runs on the
  // first tick after it.
  if (frozen || spawn_timer_ < g_OutFishInterval) return;
  spawn_timer_ = 0.0;
  int32_t need = out_fish_spawn::fill_need(fishes()->get_fish_count());
  if (need <= 0) return;
  // Emptied before the attempts, not between them, so routes taken within one step stay marked for
  // the rest of that step.
  if (routes_in_use_.size() > out_fish_spawn::kMaxRoutesInUse) routes_in_use_.clear();
  logic_room* r = room();
  if (!r) return;
  // With need 3 there are at most 6 attempts. A missing row or a failed start costs an attempt but
  // leaves need unchanged, so a step may end with fewer fish than it wanted.
  for (int attempt = kAttemptsPerFish * need; attempt > 0 && need > 0; --attempt) {
    const Fish_NormalOutFishCFGData* row = r->pick_normal_row();
    if (!row) continue;
    const bool started = row->mType == spawn_row_type::kSingleFish ? spawn_fish(row, false, 0, nullptr)
                                                                     : start_generator(*row);
    if (started) --need;
  }
}

// Both caps are tested before pick_route(), which marks the route as in use; a row at its cap
// therefore takes no route. With mOutMaxCount 2, a third generator of the same id is refused.
bool normal_out_fish::start_generator(const Fish_NormalOutFishCFGData& row) {
  fish_generator_mgr* gens = generators();
  if (gens->count_by_generator_id(row.mParamID) >= row.mOutMaxCount) return false;
  if (gens->count_by_group(row.mGroupID) >= row.mGroupMaxFish) return false;
  const int32_t route = pick_route(row.mRouteGroup);
  if (route == 0) return false;
  if (!gens->create_generator(row.mParamID, route, row.mGroupID, false)) {
    // A bad row is a failed attempt: the filling step goes on with its next one.
    get_logger()->errorFmt(
        "fish_generator_mgr::create_generator，找不到[%d]对应数据，查看房间[%d]所应的Fish_NormalOutFishCFG的ParamID字段",
        row.mParamID, scene_->room_id());
    return false;
  }
  return true;
}

// Fails on a null row, a zero mParamID, a reached cap or a group without routes. The null test
// matters to call_up(), which passes on the room's pick unchecked.
bool normal_out_fish::spawn_fish(const Fish_NormalOutFishCFGData* row, bool called_up, player_id_t owner_id,
                                 int32_t* out_id) {
  if (!row || row->mParamID == 0) return false;
  fish_mgr* fish = fishes();
  // Caps bind the spawner's own fish only; a called-up fish comes out even when its kind or group
  // is full.
  if (!called_up && (fish->count_by_kind(row->mParamID) >= row->mOutMaxCount ||
                     fish->count_by_tag(row->mGroupID) >= row->mGroupMaxFish)) {
    return false;
  }
  const int32_t route = pick_route(row->mRouteGroup);
  if (route == 0) return false;
  fish_create_info info;
  info.kind_id = row->mParamID;
  info.route_id = route;
  info.tag = row->mGroupID;
  info.out_id = out_id;
  info.reason = called_up ? kCalledUpReason : 0;
  info.owner_id = owner_id;
  info.spawn_kind = row->mType;
  info.called = called_up ? 1 : 0;
  // The notice is sent before the fish is created and after the route is known, so a call-up that
  // finds no route announces nothing. The gold is 0 when the table has no such row.
  if (called_up && row->mParamID == kHatchKind) {
    const Fish_BaseInfoData* gold = base_info(kHatchBaseGoldKey);
    bc_finish_boss_scene(kNoticeGroupFish, kHatchKind, gold ? gold->mValue : 0);
  } else if (called_up && row->mParamID == kKind703) {
    bc_finish_boss_scene(kNoticeGroupFish, kKind703, 0);
  }
  // A refused kind or route is the fish manager's to log.
  (void)fish->create_fish(info);
  // True means the request was passed on with a route; fill() counts it as one fish of its need.
  return true;
}

void normal_out_fish::check_item_params() {
  for (const char* key : {kFishManyKey, kFishArrayTimeKey}) {
    if (!base_info(key)) {
      get_logger()->errorFmt("table Fish_BaseInfo: no row %s; the call-up and power-card items refuse", key);
    }
  }
}

// The tests run in order and the first refusal is the answer, so a boss scene is reported ahead of
// the count limit. Missing rows or room configuration give kFail before any of them is read.
int normal_out_fish::item_check(bool fish_many) const {
  const Fish_BaseInfoData* many = base_info(kFishManyKey);
  const Fish_BaseInfoData* array_time = base_info(kFishArrayTimeKey);
  const logic_room* r = room();
  if (!many || !array_time || !r || !r->get_room_cfg()) return kFail;
  if (scene_->is_boss_scene()) return kItemCanNotUseTime;
  // The limit itself is still allowed: with mValue 5, five flagged fish pass and six refuse.
  if (fish_many && fishes()->count_flagged() > many->mValue) return kItemUseLimit;
  // Refuses near the end of normal time. With a period of 600, a timer at 580 and an mValue of 30,
  // the 20 seconds left are too few. Rooms without large fish have no phase ahead, so the test is
  // skipped for them.
  if (!large_fish_on_ && r->has_large_fish() &&
      static_cast<float>(r->get_room_cfg()->mNormalOutFishTime - phase_timer_) < static_cast<float>(array_time->mValue)) {
    return kItemCanNotUseTime;
  }
  // During a phase the item is refused while the countdown is above -50; once the large fish is
  // out the countdown is -100 and the item is allowed again.
  if (large_fish_on_ && large_fish_countdown_ > kLargeFishPending) return kItemCanNotUseTime;
  return kSuccess;
}

int normal_out_fish::can_call_up() const { return item_check(true); }

int normal_out_fish::can_use_power_card() const { return item_check(false); }

int normal_out_fish::call_up(player_id_t player_id) {
  logic_room* r = room();
  if (r) (void)spawn_fish(r->pick_call_up_row(), true, player_id, nullptr);
  return kSuccess;
}

void normal_out_fish::reload_cfg() {
  logic_room* r = room();
  if (!r) return;
  // The stored rows are copies, so they stay readable after the rebuild and their mParamID can
  // still be used to find the successor. A group without one is dropped; erase() returns the next
  // iterator, hence no increment on that path.
  for (auto it = group_row_.begin(); it != group_row_.end();) {
    const Fish_NormalOutFishCFGData* next = r->next_group_row(it->second.mParamID, it->first);
    if (!next) {
      it = group_row_.erase(it);
      continue;
    }
    it->second = *next;
    ++it;
  }
  const Fish_LargeFishCFGData* large = nullptr;
  if (current_boss_id_ > -1) {
    large = r->get_large_fish(current_boss_id_);
  } else {
    // Steps back before asking the room again, so the lookup does not move past the current fish.
    // If nothing is found, the index restarts at 0, and current_large_fish_ is emptied only when
    // that fails too.
    --large_fish_index_;
    large = r->next_large_fish(large_fish_index_);
    if (!large) {
      large_fish_index_ = 0;
      large = r->next_large_fish(large_fish_index_);
    }
  }
  if (large) {
    current_large_fish_ = *large;
  } else {
    current_large_fish_.reset();
  }
}

void normal_out_fish::end_large_fish() {
  phase_timer_ = 0.0;
  large_fish_on_ = 0;
  // Starting at 1 rather than 0 brings the first filling step after the phase one second nearer.
  spawn_timer_ = kRestartSpawnTimer;
}

// Sets the values and keeps the keys, so the groups registered by the constructor stay known.
void normal_out_fish::reset_group_timers() {
  for (auto& [group_id, elapsed] : group_elapsed_) elapsed = 0.0;
}

double normal_out_fish::get_group_elapsed(int32_t group_id) const {
  const auto it = group_elapsed_.find(group_id);
  return it == group_elapsed_.end() ? 0.0 : it->second;
}

int32_t normal_out_fish::get_group_row_id(int32_t group_id) const {
  const auto it = group_row_.find(group_id);
  return it == group_row_.end() ? 0 : it->second.mID;
}

}  // namespace fish_space
