/*
 * Keeps a scene's generators and their counts in step: add_generator and remove_generator are
 * where a generator enters or leaves the counts, and clear sets what is left to zero. A started
 * generator ticks in heartbeat, hands the fish it releases to onCreateFish, and is destroyed once
 * it reports itself finished.
 */
#include "game_brinemor/fish/fish_generator_mgr.h"

#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"

namespace fish_space {

namespace {
// Room for the generators a scene runs at once, so starting one rarely grows the list.
constexpr std::size_t kExpectedGenerators = 16;
}  // namespace

fish_generator_mgr::fish_generator_mgr(fish_scene_port* scene, fish_mgr* fishes) : scene_(scene), fishes_(fishes) {
  generators_.reserve(kExpectedGenerators);
}

fish_generator_mgr::~fish_generator_mgr() = default;

bool fish_generator_mgr::create_generator(int32_t generator_id, int32_t route_id, int32_t group_id, bool flash) {
  GeneratorPtr generator = GeneratorMgr::create(generator_id, route_id, this);
  if (!generator) return false;
  const int32_t start = fishes_->reserve_ids(generator->getRemaining());
  generator->setStartId(start);
  // Set before add_generator, which counts by group; remove_generator looks the same id up again,
  // so it must not change while the generator runs.
  generator->setGroupId(group_id);
  add_generator(std::move(generator));
  bc_create_generator_route(generator_id, start, route_id, flash);
  return true;
}

void fish_generator_mgr::onCreateFish(int instanceId, int fishKind, RoutePtr route) {
  fishes_->add_generated_fish(instanceId, fishKind, std::move(route));
}

void fish_generator_mgr::heartbeat(float dt) {
  if (pause_ > 0) {
    // The tick that uses up the pause runs no generator: with 0.05 left and dt 0.1 the pause falls
    // to -0.05 and generators run from the next tick.
    pause_ -= dt;
    return;
  }
  for (std::size_t i = 0; i < generators_.size();) {
    generators_[i]->heartbeat(dt);
    if (!generators_[i]->isFinished()) {
      // The index moves on only past a generator that stays; an erase shifts the next one into the
      // same place.
      ++i;
      continue;
    }
    GeneratorPtr finished = std::move(generators_[i]);
    generators_.erase(generators_.begin() + static_cast<std::ptrdiff_t>(i));
    remove_generator(std::move(finished));
  }
}

// Replaces the time left instead of adding to it: 30 gives 20, 5 gives 5, and zero or less ends a
// pause.
void fish_generator_mgr::set_pause(double seconds) { pause_ = seconds > kMaxPause ? kMaxPause : seconds; }

void fish_generator_mgr::clear() {
  for (GeneratorPtr& generator : generators_) remove_generator(std::move(generator));
  generators_.clear();
  for (auto& entry : id_counts_) entry.second = 0;
  for (auto& entry : group_counts_) entry.second = 0;
}

int32_t fish_generator_mgr::count_by_generator_id(int32_t generator_id) const {
  // Uses find, not [], so asking about an unknown id adds no entry.
  auto it = id_counts_.find(generator_id);
  return it == id_counts_.end() ? 0 : it->second;
}

int32_t fish_generator_mgr::count_by_group(int32_t group_id) const {
  auto it = group_counts_.find(group_id);
  return it == group_counts_.end() ? 0 : it->second;
}

void fish_generator_mgr::add_generator(GeneratorPtr generator) {
  id_counts_[generator->getGeneratorId()] += 1;
  group_counts_[generator->getGroupId()] += 1;
  generators_.push_back(std::move(generator));
}

void fish_generator_mgr::remove_generator(GeneratorPtr generator) {
  if (auto it = id_counts_.find(generator->getGeneratorId()); it != id_counts_.end()) it->second -= 1;
  if (auto it = group_counts_.find(generator->getGroupId()); it != group_counts_.end()) it->second -= 1;
  GeneratorMgr::destroyGenerator(std::move(generator));
}

void fish_generator_mgr::bc_create_generator_route(int32_t generator_id, int32_t start_id, int32_t route_id,
                                                   bool flash) {
  auto message = boost::make_shared<fish_protocols::packetl2c_bc_create_generator>();
  message->set_generator_id(generator_id);
  message->set_start_id(start_id);
  message->set_route_id(route_id);
  message->set_is_flash(flash);
  scene_->broadcast(static_cast<uint16_t>(message->packet_id()), message);
}

}  // namespace fish_space
