/*
 * Holds a scene's fish in three views that must agree: the map fishes_ owns them, swimming_ lists
 * them by rising id for the tick, and index_ is a lookup shortcut into the map. Fish come in
 * through create_fish or add_generated_fish and go out by expiry in heartbeat, by erase_fish or by
 * clear. Counts per kind and tag are kept along the way, so those queries need no walk.
 */
#include "game_brinemor/fish/fish_mgr.h"

#include "game_brinemor/play/play_events.h"
#include <boost/make_shared.hpp>

#include <algorithm>

#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"

namespace fish_space {

namespace {
constexpr float kMillisecondsPerSecond = 1000.0f;

// The list must be sorted by id. With ids 3, 7 and 9, an id of 7 gives the place of 9 and an id of
// 5 the place of 7.
template <class List>
auto first_after(List& list, uint32_t id) {
  return std::upper_bound(list.begin(), list.end(), id, [](uint32_t key, const auto& s) { return key < s.id; });
}
}  // namespace

fish_mgr::fish_mgr(fish_scene_port* scene) : scene_(scene) {
  if (const auto* row = Odds2_HitCoefficient::instance()->getData(kCountedKindsRow)) {
    counted_kinds_.insert(row->mBossId.begin(), row->mBossId.end());
  }
}

fish_mgr::~fish_mgr() = default;

fish_ptr fish_mgr::find_fish(uint32_t id) const { return stored_fish(id); }

// Tries one slot, then the map. Ids with the same remainder share a slot and the last added holds
// it, so a miss is normal and does not mean the fish is gone. The reference points into the map
// and ends with the fish's entry.
const fish_ptr& fish_mgr::stored_fish(uint32_t id) const {
  static const fish_ptr kNone;
  const index_slot& slot = index_[id % kIndexSlots];
  if (slot.stored && slot.id == id) return *slot.stored;
  auto it = fishes_.find(id);
  return it == fishes_.end() ? kNone : it->second;
}

fish_ptr fish_mgr::find_fish_by_kind(int32_t kind_id) const {
  if (count_by_kind(kind_id) == 0) return {};
  for (const auto& [id, fish] : fishes_) {
    if (fish->get_fish_id() == kind_id) return fish;
  }
  return {};
}

fish_ptr fish_mgr::get_tag_group(int32_t tag) const {
  auto it = tagged_.find(tag);
  return it == tagged_.end() ? fish_ptr() : it->second;
}

int32_t fish_mgr::count_by_kind(int32_t kind_id) const {
  auto it = kind_counts_.find(kind_id);
  return it == kind_counts_.end() ? 0 : it->second;
}

int32_t fish_mgr::count_by_tag(int32_t tag) const {
  auto it = tag_counts_.find(tag);
  return it == tag_counts_.end() ? 0 : it->second;
}

int32_t fish_mgr::count_flagged() const {
  int32_t n = 0;
  for (const auto& entry : fishes_) n += entry.second->get_created_flag() == 1 ? 1 : 0;
  return n;
}

int32_t fish_mgr::count_unflagged() const {
  int32_t n = 0;
  for (const auto& entry : fishes_) n += entry.second->get_created_flag() == 0 ? 1 : 0;
  return n;
}

fish_ptr fish_mgr::create_fish(const fish_create_info& request) {
  RoutePtr route = RouteMgr::getInstance()->createAdvancedRoute(request.route_id);
  if (!route) return {};
  fish_ptr fish = logic_fish::create();
  if (!fish) return {};
  const int32_t id = next_id();
  fish->init_fish(id, request.kind_id, std::move(route), scene_, static_cast<uint8_t>(request.spawn_kind),
                  request.called, request.boss_value);
  // A fish without configuration is dropped before it is stored, counted or announced; the id it
  // took is not given back here.
  if (!fish->get_fish_cfg()) return {};
  fish->set_tag(static_cast<uint16_t>(request.tag));
  if (counted_kinds_.count(request.kind_id)) fish->set_counted(1);
  if (const auto [it, added] = fishes_.emplace(static_cast<uint32_t>(id), fish); added) {
    // Passes the map's own pointer, not the local fish: index_ keeps its address, which must
    // outlive this call.
    add_swimmer(it->first, it->second);
  }
  on_fish_added(*fish);
  bc_create_fish(id, request);
  if (request.spawn_kind == kTagSpawnKind) tagged_[request.tag] = fish;
  if (request.out_id) *request.out_id = id;
  if (fish->is_boss()) scene_->on_boss_created(request.kind_id);
  return fish;
}

// No tag, spawn kind 0 and no broadcast: the table was told of the whole generator when it
// started.
void fish_mgr::add_generated_fish(int32_t id, int32_t kind_id, RoutePtr route) {
  fish_ptr fish = logic_fish::create();
  if (!fish) return;
  fish->init_fish(id, kind_id, std::move(route), scene_, 0, 0, 0);
  if (!fish->get_fish_cfg()) return;
  if (const auto [it, added] = fishes_.emplace(static_cast<uint32_t>(id), fish); added) {
    add_swimmer(it->first, it->second);
  }
  on_fish_added(*fish);
}

void fish_mgr::heartbeat(double dt) {
  // update_time is not called during a freeze, so the fish do not age; the tick that ends the
  // freeze still moves nothing.
  if (freeze_time_ > 0) {
    freeze_time_ -= dt;
    return;
  }
  for (std::size_t i = 0; i < swimming_.size();) {
    logic_fish& fish = *swimming_[i].fish;
    fish.update_time(dt);
    if (!fish.is_expired()) {
      ++i;
      continue;
    }
    // The event and the fish's destruction report may change the school: the walk goes
    // on after the expired id, wherever the list then puts it.
    const uint32_t id = swimming_[i].id;
    // Holds the fish alive through the event, so the reference taken above stays valid even if a
    // listener removes it.
    fish_ptr leaving = find_fish(id);
    if (!leaving) {
      remove_swimmer(id);
      continue;
    }
    release_boss(fish);
    if (fish.get_fish_id() == kEvent35Kind) fire_fish_left(leaving);
    // Looked up again, as the event may already have removed the fish; a second removal would
    // lower its counts twice.
    if (auto it = fishes_.find(id); it != fishes_.end()) {
      on_fish_removed(fish);
      remove_swimmer(id);
      fishes_.erase(it);
    }
    // Let go here and not at the end of the block, so that a destruction runs before the next
    // position is worked out.
    leaving.reset();
    i = static_cast<std::size_t>(first_after(swimming_, id) - swimming_.begin());
  }
}

void fish_mgr::remove_fish(uint32_t id) {
  auto it = fishes_.find(id);
  if (it != fishes_.end()) erase_fish(it);
}

void fish_mgr::remove_bombable() {
  for (auto it = fishes_.begin(); it != fishes_.end();) {
    it = it->second->can_bomb() ? erase_fish(it) : std::next(it);
  }
}

void fish_mgr::remove_by_bullet_head(int32_t head) {
  for (auto it = fishes_.begin(); it != fishes_.end();) {
    it = it->second->can_hit_by_bullet_head(head) ? erase_fish(it) : std::next(it);
  }
}

void fish_mgr::clear() {
  for (const auto& [id, fish] : fishes_) {
    if (fish->get_fish_id() == kEvent35Kind) fire_fish_left(fish);
    if (fish->get_spawn_kind() == kTagSpawnKind) tagged_[fish->get_tag()].reset();
  }
  // The raw pointers in swimming_ and index_ go before the map that owns the fish, so neither
  // points at a destroyed one.
  swimming_.clear();
  index_.fill(index_slot{});
  fishes_.clear();
  reset_counts();
}

void fish_mgr::reload_cfg() {
  for (const auto& entry : fishes_) entry.second->reload_cfg();
}

void fish_mgr::fill_fish_infos(fish_protocols::msg_scene_info& info) const {
  for (const auto& [id, fish] : fishes_) {
    fish_protocols::msg_fish_init* entry = info.add_fish_infos();
    entry->set_id(static_cast<int32_t>(id));
    entry->set_fish_id(fish->get_fish_id());
    // Seconds to milliseconds: 2.5 s elapsed is sent as 2500.
    entry->set_life_time(fish->get_elapsed() * kMillisecondsPerSecond);
    for (float value : fish->get_route_param()) entry->add_route_param(value);
  }
}

void fish_mgr::on_fish_added(const logic_fish& fish) {
  kind_counts_[fish.get_fish_id()] += 1;
  if (fish.get_tag() > 0) tag_counts_[fish.get_tag()] += 1;
}

// Must run while the fish still exists, as it reads kind, tag and spawn kind from it. Count
// entries fall to 0 and stay in the maps.
void fish_mgr::on_fish_removed(const logic_fish& fish) {
  if (fish.get_spawn_kind() == kTagSpawnKind) tagged_[fish.get_tag()].reset();
  if (auto it = kind_counts_.find(fish.get_fish_id()); it != kind_counts_.end()) it->second -= 1;
  if (fish.get_tag() > 0) {
    if (auto it = tag_counts_.find(fish.get_tag()); it != tag_counts_.end()) it->second -= 1;
  }
}

void fish_mgr::reset_counts() {
  for (auto& entry : kind_counts_) entry.second = 0;
  for (auto& entry : tag_counts_) entry.second = 0;
}

void fish_mgr::release_boss(const logic_fish& fish) {
  // Compared by kind, not by instance: the scene's current boss is a kind id, and 0 clears it.
  if (scene_->get_current_boss() == fish.get_fish_id()) scene_->set_current_boss(0);
}

void fish_mgr::fire_fish_left(const fish_ptr& fish) {
  play::fire(play::fish_left{*this, *fish});
}

void fish_mgr::bc_create_fish(int32_t id, const fish_create_info& request) {
  auto message = boost::make_shared<fish_protocols::packetl2c_bc_create_fish>();
  fish_protocols::msg_fish_info* info = message->mutable_fish_info();
  info->set_id(id);
  info->set_fish_id(request.kind_id);
  info->set_route_id(request.route_id);
  if (request.reason > 0) message->set_reason(request.reason);
  if (request.owner_id > 0) message->set_ownerplayerid(static_cast<int32_t>(request.owner_id));
  scene_->broadcast(static_cast<uint16_t>(message->packet_id()), message);
}

fish_mgr::fish_map::iterator fish_mgr::erase_fish(fish_map::iterator it) {
  release_boss(*it->second);
  on_fish_removed(*it->second);
  remove_swimmer(it->first);
  return fishes_.erase(it);
}

void fish_mgr::add_swimmer(uint32_t id, const fish_ptr& stored) {
  swimming_.insert(first_after(swimming_, id), {id, stored.get()});
  index_[id % kIndexSlots] = {id, &stored};
}

void fish_mgr::remove_swimmer(uint32_t id) {
  auto it = std::lower_bound(swimming_.begin(), swimming_.end(), id,
                             [](const swimmer& s, uint32_t key) { return s.id < key; });
  if (it != swimming_.end() && it->id == id) swimming_.erase(it);
  index_slot& slot = index_[id % kIndexSlots];
  // Cleared only when this id holds the slot: a later fish with the same remainder may have taken
  // it over.
  if (slot.id == id) slot = {};
}

}  // namespace fish_space
