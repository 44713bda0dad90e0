/*
 * Passes the scene's tick and fish deaths to one of two spawners it owns, and holds the route and
 * count helpers both use when filling. The idle spawner is not ticked and keeps its state. The
 * pirate spawner calls use_normal() from inside its own update, so active_ can change during a
 * tick.
 */
#include "game_brinemor/spawn/out_fish_mgr.h"

#include <algorithm>

#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/spawn/pirate_out_fish.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_routegroupcfg.h"
#include "sshare/frame/enable_random.h"

namespace fish_space {

namespace {

constexpr int32_t kPirateLargeFish = 100;
constexpr int32_t kPirateSceneArgument = 1;

}  // namespace

out_fish_mgr::out_fish_mgr(spawn_scene* scene)
    : scene_(scene),
      normal_(std::make_unique<normal_out_fish>(scene)),
      pirate_(std::make_unique<pirate_out_fish>(scene, this)) {
  normal_->end_large_fish();
  active_ = normal_.get();
}

// Defined here because unique_ptr needs the complete spawner types to delete them, and the header
// only declares them.
out_fish_mgr::~out_fish_mgr() = default;

void out_fish_mgr::update(double dt) {
  if (active_) active_->update(dt);
}

void out_fish_mgr::on_fish_die(int fish_kind) {
  if (active_) active_->on_fish_die(fish_kind);
}

void out_fish_mgr::use_normal() {
  normal_->change_large_fish(false);
  active_ = normal_.get();
}

// start() changes nothing when it fails, so falling back to the normal spawner is enough.
void out_fish_mgr::use_pirate() {
  active_ = pirate_->start(kPirateLargeFish, kPirateSceneArgument) ? static_cast<base_out_fish*>(pirate_.get())
                                                                    : normal_.get();
}

namespace out_fish_spawn {

int32_t pick_route_from(const std::vector<int>& ids, int start, std::set<int32_t>& in_use) {
  const int n = static_cast<int>(ids.size());
  if (n == 0) return 0;
  start = std::clamp(start, 0, n - 1);
  int32_t last = 0;
  for (int step = 0; step < n; ++step) {
    // The index wraps round: with ids 4, 7, 9, start 2 and 9 in use, it looks at 9, then takes 4.
    last = ids[static_cast<size_t>((start + step) % n)];
    if (in_use.insert(last).second) return last;
  }
  return last;
}

int32_t pick_route(int32_t route_group, std::set<int32_t>& in_use) {
  const Fish_RouteGroupCFGData* row = Fish_RouteGroupCFG::instance()->getData(route_group);
  if (!row || row->mRouteIDs.empty()) return 0;
  const int start = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(row->mRouteIDs.size()) - 1);
  return pick_route_from(row->mRouteIDs, start, in_use);
}

int32_t fill_need(int32_t live) {
  const int32_t target = enable_random<mt19937>::get_instance()->rand(g_MinOutFish, g_MaxOutFish);
  // With 25 live and a target of 30, the gap is 5; a g_OutFishCount of 3 cuts it to 3.
  if (target < live) return 0;
  return std::max(0, std::min(target - live, g_OutFishCount));
}

}  // namespace out_fish_spawn

}  // namespace fish_space
