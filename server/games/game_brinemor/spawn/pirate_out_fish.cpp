/*
 * Runs a scene through a large-fish phase and, if a kStretchKind fish dies, through a timed
 * stretch of weighted random filling. start() sets the phase up, update() advances it by mode_,
 * and on_fish_die() switches to filling or lengthens the stretch. phase_timer_ serves both modes
 * and is set to 0 when either begins. Both endings hand the scene back through the owner's
 * use_normal().
 */
#include "game_brinemor/spawn/pirate_out_fish.h"

#include <boost/make_shared.hpp>

#include <algorithm>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr int32_t kSingleFish = 1;
constexpr int kPirateAttemptsPerFish = 2;

}  // namespace

// Builds the weighted list once: a row of weight 3 appears three times, and one of zero or
// negative weight not at all. Sorting by mID keeps the order independent of how the table
// iterates.
pirate_out_fish::pirate_out_fish(spawn_scene* scene, out_fish_mgr* owner) : scene_(scene), owner_(owner) {
  std::vector<const Fish_PirateOutFishCFGData*> rows;
  for (const auto& [id, row] : Fish_PirateOutFishCFG::instance()->getMapData()) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->mID < b->mID; });
  for (const Fish_PirateOutFishCFGData* row : rows) row_list_.insert(row_list_.end(), std::max(0, row->mOutWeight), row->mID);
}

bool pirate_out_fish::start(int32_t large_fish_id, int32_t scene_argument) {
  const Fish_LargeFishCFGData* row = Fish_LargeFishCFG::instance()->getData(large_fish_id);
  if (!row) {
    get_logger()->errorFmt("pirate_out_fish.start, not find largefish: %d; the normal spawner stays", large_fish_id);
    return false;
  }
  phase_timer_ = 0.0;
  mode_ = kModeLargeFish;
  // A copy, since the row is needed again when the warning ends, many ticks later.
  large_fish_ = *row;
  scene_argument_ = scene_argument;
  warning_time_ = static_cast<float>(row->mWarnTime + row->mFlashTime);
  scene_->change_scene(row->mID);
  return true;
}

void pirate_out_fish::update(double dt) {
  if (mode_ == kModeFilling) {
    fill(dt);
    // fill() has already added dt to phase_timer_, so the stretch is compared with the time
    // including this tick.
    if (phase_timer_ >= stretch_length_) owner_->use_normal();
    return;
  }
  const double before = phase_timer_;
  phase_timer_ += dt;
  if (phase_timer_ < warning_time_) return;
  // True on the one tick that crosses the end of the warning: with a warning of 5, a step from 4.9
  // to 5.1. The scene is cleared first so that the large fish's generator starts in an empty sea.
  if (before < warning_time_) {
    scene_->clear_fish();
    if (large_fish_ && !scene_->get_fish_generator_mgr()->create_generator(large_fish_->mGeneratorID, 0, 0, false)) {
      get_logger()->errorFmt("pirate_out_fish.update, large fish %d: no generator %d", large_fish_->mID,
                             large_fish_->mGeneratorID);
    }
    // Leaves the empty-sea test to the next tick.
    return;
  }
  // Both counts must be 0, because a generator still running may yet release fish while none is
  // alive.
  if (scene_->get_fish_generator_mgr()->get_generator_count() == 0 && scene_->get_fish_mgr()->get_fish_count() == 0) {
    owner_->use_normal();
  }
}

void pirate_out_fish::fill(double dt) {
  phase_timer_ += dt;
  spawn_timer_ += dt;
  // Both timers advance before this return, so the stretch runs on between filling steps.
  if (spawn_timer_ < g_OutFishInterval) return;
  spawn_timer_ = 0.0;
  int32_t need = out_fish_spawn::fill_need(scene_->get_fish_mgr()->get_fish_count());
  if (need <= 0) return;
  if (routes_in_use_.size() > out_fish_spawn::kMaxRoutesInUse) routes_in_use_.clear();
  // With need 4 there are at most 8 attempts; refused rows use them up, so a full scene cannot
  // keep the loop going.
  for (int attempt = kPirateAttemptsPerFish * need; attempt > 0 && need > 0; --attempt) {
    const Fish_PirateOutFishCFGData* row = pick_row();
    if (!row) continue;
    const bool started = row->mType == kSingleFish ? spawn_fish(*row) : start_generator(*row);
    if (started) --need;
  }
}

// Only ids are stored, so the row is looked up at each pick and may come back null; fill() then
// spends the attempt and goes on.
const Fish_PirateOutFishCFGData* pirate_out_fish::pick_row() const {
  if (row_list_.empty()) return nullptr;
  const int index = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(row_list_.size()) - 1);
  return Fish_PirateOutFishCFG::instance()->getData(row_list_[static_cast<size_t>(index)]);
}

// The caps count live fish by kind and by group tag. They come before the route pick, which marks
// a route as in use, so a capped row takes none.
bool pirate_out_fish::spawn_fish(const Fish_PirateOutFishCFGData& row) {
  fish_mgr* fishes = scene_->get_fish_mgr();
  if (row.mParamID == 0 || fishes->count_by_kind(row.mParamID) >= row.mOutMaxCount ||
      fishes->count_by_tag(row.mGroupID) >= row.mGroupMaxFish) {
    return false;
  }
  const int32_t route = out_fish_spawn::pick_route(row.mRouteGroup, routes_in_use_);
  if (route == 0) return false;
  fish_create_info info;
  info.kind_id = row.mParamID;
  info.route_id = route;
  info.tag = row.mGroupID;
  (void)fishes->create_fish(info);
  return true;
}

// Same order as spawn_fish(), but the caps count running generators. A generator that cannot be
// created is logged and counts as a failed attempt.
bool pirate_out_fish::start_generator(const Fish_PirateOutFishCFGData& row) {
  fish_generator_mgr* gens = scene_->get_fish_generator_mgr();
  if (gens->count_by_generator_id(row.mParamID) >= row.mOutMaxCount ||
      gens->count_by_group(row.mGroupID) >= row.mGroupMaxFish) {
    return false;
  }
  const int32_t route = out_fish_spawn::pick_route(row.mRouteGroup, routes_in_use_);
  if (route == 0) return false;
  if (!gens->create_generator(row.mParamID, route, row.mGroupID, false)) {
    get_logger()->errorFmt("pirate_out_fish.start_generator: no generator %d (Fish_PirateOutFishCFG row %d)",
                           row.mParamID, row.mID);
    return false;
  }
  return true;
}

// The length is set, not added to, so seconds gained earlier are lost. The spawn timer starts at
// 1, which brings the first filling step a second nearer.
void pirate_out_fish::restart_stretch() {
  mode_ = kModeFilling;
  phase_timer_ = 0.0;
  stretch_length_ = kStretchSeconds;
  spawn_timer_ = 1.0;
}

// A kStretchKind death restarts the stretch even when one is running. Two kLongerKind deaths after
// it make 30 seconds into 36. The restart comes before the broadcast, so clients are sent the new
// time.
void pirate_out_fish::on_fish_die(int fish_kind) {
  if (fish_kind == kStretchKind) {
    restart_stretch();
    auto background = boost::make_shared<fish_protocols::packetl2c_bc_change_scene_bg>();
    background->set_scene_id(kStretchBackground);
    scene_->get_table()->broadcast(background);
    bc_scene_time();
  } else if (fish_kind == kLongerKind) {
    stretch_length_ += kLongerSeconds;
    bc_scene_time();
  }
}

void pirate_out_fish::bc_scene_time() {
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_scene_time>();
  // Time left in whole seconds, cut down rather than rounded: 30 less 12.4 is sent as 17.
  msg->set_scene_time(static_cast<int32_t>(stretch_length_ - phase_timer_));
  scene_->get_table()->broadcast(msg);
}

}  // namespace fish_space
