/*
 * Runs one table's fish scene: it owns the fish manager, the generators and the spawner, steps
 * them on each heartbeat, and keeps the seated players by id. Changes that clients must see, such
 * as a new scene, rate, freeze or item use, go out as broadcasts through the table, which must
 * exist for them. Boss hits, the current boss and fish statistics are passed on to the room found
 * through that table; without a room they are dropped or read as 0. Boss hits are kept in one
 * record during a boss scene and in one record per boss outside it.
 */
#include "game_brinemor/scene/logic_scene.h"

#include <boost/make_shared.hpp>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/spawn/out_fish_mgr.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

// The first hit after arming uses up first_hit_pending even when there is no boss scene or current
// boss. emplace succeeds only for a player not yet in the record, so ten hits by one player add
// one person-time, while add_boss_hitter is called on every hit.
void BossHitInfo::add_hit(player_id_t player_id, logic_room& room, bool boss_scene) {
  if (first_hit_pending) {
    first_hit_pending = false;
    if (boss_scene && room.get_current_boss() != 0) (void)room.stats().boss(room.get_current_boss());
  }
  if (hitters.emplace(player_id, 1).second) room.stats().add_boss_hit_person_time(boss_id);
  room.add_boss_hitter(boss_id, player_id);
}

}  // namespace fish_space

// The order matters: the generators are given the fish manager's raw pointer, so that manager has
// to exist first. The scene id is picked through table_, which the initializer list has already
// set.
logic_scene::logic_scene(logic_table* table) : table_(table) {
  reset_boss_records();
  scene_id_ = pick_scene_id();
  fishes_ = std::make_unique<fish_space::fish_mgr>(this);
  generators_ = std::make_unique<fish_space::fish_generator_mgr>(this, fishes_.get());
  out_fish_ = std::make_unique<fish_space::out_fish_mgr>(this);
}

// The spawners use both managers, and the generators hold fish ids of the fish manager.
logic_scene::~logic_scene() {
  out_fish_.reset();
  generators_.reset();
  fishes_.reset();
}

// Null without a table, or when the table gives no logic_room; callers test the result before use.
logic_room* logic_scene::room() const { return table_ ? as_logic_room(table_->get_room()) : nullptr; }

void logic_scene::heartbeat(double dt) {
  // Only the time runs down here. boss_scene_ stays set at zero, until reset_boss_records clears
  // it.
  if (boss_scene_time_ > 0) boss_scene_time_ -= static_cast<float>(dt);
  fishes_->heartbeat(dt);
  out_fish_->update(dt);
  generators_->heartbeat(static_cast<float>(dt));
}

// Draws a scene id that differs from the current one where the room's list allows it. With ids 1,
// 2, 3 and scene 2 running, a draw of 2 is thrown away and repeated until 1 or 3 comes. An id
// listed twice is drawn twice as often.
int32_t logic_scene::pick_scene_id() const {
  const logic_room* r = room();
  const Fish_RoomCFGData* cfg = r ? r->get_room_cfg() : nullptr;
  if (!cfg || cfg->mSceneIds.empty()) return kDefaultSceneId;
  const std::vector<int32_t>& ids = cfg->mSceneIds;
  // A single id is returned even if it is already the current one.
  if (ids.size() == 1) return ids.front();
  // Two different ids at least: a draw ends. A list of one id repeated keeps it.
  bool other = false;
  for (int32_t id : ids) other = other || id != scene_id_;
  if (!other) return scene_id_;
  auto* random = enable_random<mt19937>::get_instance();
  for (;;) {
    const int32_t id = ids[static_cast<size_t>(random->rand(0, static_cast<int>(ids.size()) - 1))];
    if (id != scene_id_) return id;
  }
}

// Picks and announces the new scene but leaves the fish alone; clear_fish is the separate step for
// them.
void logic_scene::change_scene(int32_t large_fish_id) {
  scene_id_ = pick_scene_id();
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_change_scene>();
  msg->set_scene_id(scene_id_);
  msg->set_large_fish_id(large_fish_id);
  table_->broadcast(msg);
  // During a boss scene the hit records must outlive the change, or players already counted would
  // be counted again.
  if (!boss_scene_) {
    current_boss_.clear();
    boss_hits_.clear();
  }
}

void logic_scene::fire_rate_event(fish_space::logic_player& player, int32_t rate) {
  play::fire(play::rate_set{player, room_id(), rate});
}

// Seating an id that is already present replaces its pointer. The turret gets its rate before the
// event fires, so a handler that reads the turret finds the new value. Unlike change_rate, nothing
// is broadcast.
void logic_scene::add_player(const boost::shared_ptr<fish_space::logic_player>& player, int32_t rate) {
  if (!player) return;
  const fish_space::item_owner& owner = fish_space::item_owner_of(*player);
  if (auto turrets = owner.get_turret_mgr()) turrets->setTurretRate(rate);
  players_[owner.get_player_id()] = player;
  fire_rate_event(*player, rate);
}

void logic_scene::change_rate(fish_space::logic_player& player, int32_t rate) {
  const fish_space::item_owner& owner = fish_space::item_owner_of(player);
  if (auto turrets = owner.get_turret_mgr()) turrets->setTurretRate(rate);
  fire_rate_event(player, rate);
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_change_rate>();
  msg->set_player_id(static_cast<int32_t>(owner.get_player_id()));
  msg->set_turret_rate(rate);
  table_->broadcast(msg);
}

void logic_scene::remove_player(player_id_t player_id) { players_.erase(player_id); }

// Generators go first because they hold ids of fish in the manager emptied next.
void logic_scene::clear_fish() {
  generators_->clear();
  fishes_->clear();
  settle_players_turrets();
}

// The players stay seated; only their turrets are settled. The pointers need no null test because
// add_player refuses null.
void logic_scene::settle_players_turrets() {
  for (const auto& [id, player] : players_) {
    if (const auto turrets = fish_space::item_owner_of(*player).get_turret_mgr()) turrets->settleOnExit();
  }
}

// Fish and generators get the same duration, so that no generator releases into a frozen scene.
// Clients are told whole seconds: 2.9 is sent as 2.
void logic_scene::freeze(double seconds, bool show) {
  fishes_->set_freeze_time(seconds);
  generators_->set_pause(seconds);
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_freeze>();
  msg->set_freeze_time(static_cast<int32_t>(seconds));
  msg->set_is_show(show);
  table_->broadcast(msg);
}

void logic_scene::item_use_notice(player_id_t player_id, int32_t item_id, int64_t end_time, bool stop) {
  if (stop) {
    auto msg = boost::make_shared<fish_protocols::packetl2c_bc_stop_using_item>();
    msg->set_item_id(item_id);
    msg->set_player_id(static_cast<int32_t>(player_id));
    table_->broadcast(msg);
    get_logger()->infoFmt("移除使用道具:%d time:%d", item_id, item_id);
    return;
  }
  // A positive end time becomes the time left, so 1060 at time 1000 is sent as 60. Zero and
  // negative values are passed on unchanged.
  const int64_t left = end_time > 0 ? end_time - ToolHelper::get_instance()->getTime() : end_time;
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_using_item>();
  msg->set_item_id(item_id);
  msg->set_player_id(static_cast<int32_t>(player_id));
  msg->set_use_time(static_cast<int32_t>(left));
  table_->broadcast(msg);
  get_logger()->infoFmt("开始使用道具:%d time:%d", item_id, static_cast<int32_t>(left));
}

void logic_scene::start_boss_scene(float seconds, int32_t boss_id) {
  boss_scene_ = true;
  boss_scene_time_ = seconds;
  // Arms the first-hit step of add_hit for this boss.
  current_boss_.first_hit_pending = true;
  current_boss_.boss_id = boss_id;
}

// Adds one before cutting the fraction, so a part of a second counts as a whole one: 12.3 left
// gives 13. A value of -1 means that no boss scene is on.
int32_t logic_scene::get_boss_scene_time() const {
  return boss_scene_ ? static_cast<int32_t>(boss_scene_time_ + 1) : -1;
}

void logic_scene::reset_boss_records() {
  boss_scene_ = false;
  current_boss_.clear();
  boss_hits_.clear();
}

void logic_scene::record_boss_hit(player_id_t player_id, int32_t boss_id) {
  logic_room* r = room();
  if (!r) return;
  if (!boss_scene_) {
    // The record is made on the boss's first hit and armed only then; later hits find it and just
    // add to it.
    auto [it, inserted] = boss_hits_.try_emplace(boss_id);
    if (inserted) {
      it->second.boss_id = boss_id;
      it->second.first_hit_pending = true;
    }
    it->second.add_hit(player_id, *r, boss_scene_);
    return;
  }
  // In a boss scene only hits on that scene's boss count; hits on other bosses are ignored.
  if (current_boss_.boss_id == boss_id) current_boss_.add_hit(player_id, *r, boss_scene_);
}

void logic_scene::broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) {
  table_->broadcast_packet(packet_id, message);
}

int32_t logic_scene::room_id() const {
  const logic_room* r = room();
  return r ? r->get_room_id() : 0;
}

std::unique_ptr<table_scene> make_table_scene(logic_table& table) { return std::make_unique<logic_scene>(&table); }

logic_room* fish_space::scene_room(const logic_scene& scene) {
  logic_table* table = scene.get_table();
  return table ? as_logic_room(table->get_room()) : nullptr;
}

// The current boss is held by the room, not by the scene, so this reads 0 when there is no room.
int32_t logic_scene::get_current_boss() const {
  const logic_room* r = room();
  return r ? r->get_current_boss() : 0;
}

void logic_scene::set_current_boss(int32_t kind_id) {
  if (logic_room* r = room()) r->set_current_boss(kind_id);
}

void logic_scene::on_boss_created(int32_t kind_id) {
  if (logic_room* r = room()) r->on_boss_created(kind_id);
}

// Copies the record into the room's own report type, where fish_id becomes stat_id and last_rate
// becomes kill_rate.
void logic_scene::add_fish_stat(const fish_space::fish_stat_record& record) {
  logic_room* r = room();
  if (!r) return;
  fish_stat_report report;
  report.stat_id = record.fish_id;
  report.killed = record.killed;
  report.hits = record.hits;
  report.kill_rate = record.last_rate;
  report.income = record.income;
  report.outlay = record.outlay;
  report.chip_income = record.chip_income;
  report.chip_outlay = record.chip_outlay;
  r->add_fish_stat(report);
}

void logic_scene::write_shark_room_outlay(const fish_space::SharkOutlayStat& stat) {
  // Nothing is written while log_db gives no log.
  if (fish_space::db_log* log = log_db()) fish_space::write_shark_room_outlay(*log, stat);
}
