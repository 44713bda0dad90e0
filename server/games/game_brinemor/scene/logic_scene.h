// logic_scene: the play field of one table. It owns the table's fish manager and fish-group
// generator manager (the fish room's doors, which it serves as their fish_scene_port), knows
// the seated players, keeps the current scene (background) id, the large-fish scene
// countdown and the boss-hit records, and queues its table-wide messages on its table.
// Its out_fish_mgr keeps the sea filled and answers the grade rooms' spawner requests.
// Created by its table, ticked by the table while someone sits there.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/fish_scene_port.h"
#include "game_brinemor/hit/nv_balance.h"
#include "game_brinemor/lobby/table_scene.h"
#include "game_brinemor/spawn/spawn_scene.h"
#include "sshare/frame/reused_messages.h"

class logic_room;
class logic_table;

namespace fish_protocols {
class packetl2c_bc_fish_die;
}  // namespace fish_protocols

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;
class normal_out_fish;
class out_fish_mgr;
struct fire_info;
struct HitRewardEventData;

// The hit record of one boss: who hit it, and whether its first hit is still to come.
struct BossHitInfo {
  int32_t boss_id = 0;
  bool first_hit_pending = false;
  std::map<player_id_t, int> hitters;  // player id -> 1

  void clear() {
    first_hit_pending = false;
    hitters.clear();
  }
  // One hit by the player: the first hit makes sure the room holds a record of its current
  // boss; a new hitter counts one distinct hitter; every hit joins the room's hitters.
  void add_hit(player_id_t player_id, logic_room& room, bool boss_scene);
};

}  // namespace fish_space

class logic_scene : public fish_space::fish_scene_port, public fish_space::spawn_scene, public table_scene {
 public:
  static constexpr int32_t kDefaultSceneId = 1;
  // Answers of the spawner requests while the scene has no spawner.
  static constexpr int32_t kNoSpawner = 0;
  static constexpr int32_t kNoSpawnerRemaining = 99999;

  // `table` is not owned and outlives the scene.
  explicit logic_scene(logic_table* table);
  ~logic_scene() override;
  logic_scene(const logic_scene&) = delete;
  logic_scene& operator=(const logic_scene&) = delete;

  logic_table* get_table() const override { return table_; }
  logic_scene* get_scene() override { return this; }
  int32_t get_scene_id() const override { return scene_id_; }
  fish_space::fish_mgr* get_fish_mgr() const override { return fishes_.get(); }
  fish_space::fish_generator_mgr* get_fish_generator_mgr() const override { return generators_.get(); }
  fish_space::out_fish_mgr* get_out_fish_mgr() const { return out_fish_.get(); }

  // Large-fish countdown, fish, spawners, then generators.
  void heartbeat(double dt) override;

  // A random id of the room's "SceneIds" other than the current one; 1 without ids, the
  // only id when there is one.
  int32_t pick_scene_id() const;
  // A large fish comes: a new scene id, 15209 queued; outside a large-fish scene the boss
  // records go.
  void change_scene(int32_t large_fish_id) override;

  // Seat: the turret rate set, event 16 {player id, room id, rate}. change_rate also
  // queues 15203.
  void add_player(const boost::shared_ptr<fish_space::logic_player>& player, int32_t rate) override;
  void change_rate(fish_space::logic_player& player, int32_t rate) override;
  void remove_player(player_id_t player_id) override;
  std::size_t player_count() const { return players_.size(); }

  // One accepted shot of a seated player (scene_fire.cpp): the scene's checks, the cost of
  // an ordinary shot through the player's proxy, the bullets in the player's turret. 1
  // when the bullets were made; -1 when refused, with fire.result telling the client why
  // (left as it was when the shooter, its turret or the shot's form is missing). A
  // refusal changes no gold and no bullet, except that a drill shot uses its drill item.
  // The rules are the shooter's room's as the shot looked them up; null: looked up here.
  int32_t fire(player_id_t player_id, fish_space::fire_info& fire, const play::room_rules_set* rules) override;
  // Shots with the rosefinch item (114) fired at this table.
  int32_t get_rosefinch_shots() const { return rosefinch_shots_; }

  // The hit road (scene_hit.cpp). hit_fish: one bullet on one fish, the attempts by
  // power, the kill or the abandoned-bullet pool. hit_fishs: a drill's explosion or the
  // area settlement of a bullet that killed a bomb fish. Refusals end silently.
  void hit_fish(fish_space::logic_player& player, int32_t bullet_id, int32_t fish_id) override;
  void hit_fishs(fish_space::logic_player& player, int32_t bullet_id, int32_t hit_param,
                 const std::vector<int32_t>& fish_ids, int32_t hit_type);
  // Every seated player locking `fish_id` is told his lock ended.
  void release_fish_locks(uint32_t fish_id);

  // One kill of a single hit (scene_fish_die.cpp): the drop, the death effect, the kill
  // tasks, the statistics, 15206, the notices, the payment, event 25; the fish leaves.
  // False, with nothing changed, when the torpedo system refuses a warhead kill.
  bool on_fish_die(const boost::shared_ptr<fish_space::logic_fish>& fish,
                   const boost::shared_ptr<fish_space::logic_bullet>& bullet, fish_space::logic_player& player,
                   fish_space::HitRewardEventData& reward);
  // 15206 for the table.
  void bc_fish_die(const fish_space::logic_fish& fish, const fish_space::logic_player& player,
                   const fish_space::HitRewardEventData& reward);
  // The kill tasks of one killed fish; none in a room of RoomType 6.
  void update_kill_quests(fish_space::logic_player& player, const Fish_FishCFGData& fish_cfg) override;

  // World notices of big wins (scene_notice.cpp), type 198 through the winner's host
  // player; each checks its own threshold and drops the notice silently without a host
  // player, a pattern or an item row, and with a log line when the pattern does not fit.
  void notice_kill_ticket_fish(fish_space::logic_player& player, const Fish_FishCFGData& fish_cfg,
                               int32_t rate, int32_t ticket);
  void notice_execute(fish_space::logic_player& player, const Fish_FishCFGData& fish_cfg,
                      const fish_space::HitRewardEventData& reward);
  void notice_get_dimensity(const Fish_FishCFGData& fish_cfg, int32_t dimensity, int32_t rate,
                            fish_space::logic_player& player);
  // `fish_cfg` may be null (nothing is sent).
  void notice_hit_fish(fish_space::logic_player& player, int32_t rate, const Fish_FishCFGData* fish_cfg,
                       int64_t gold) override;
  void notice_torpedo_get_ticket(fish_space::logic_player& player, int32_t ticket, int32_t warhead_id);
  void notice_use_torpedo(fish_space::logic_player& player, int64_t gold, int32_t warhead_id) override;

  // Generators, then fish, then every player's bullets in flight settled.
  void clear_fish() override;
  void settle_players_turrets();
  // Fish and generators stop for `seconds`; 15217 queued with the whole seconds.
  void freeze(double seconds, bool show) override;
  // 15214 with the stop flag, else 15213 with the seconds left of `end_time` (0 stays 0).
  void item_use_notice(player_id_t player_id, int32_t item_id, int64_t end_time, bool stop) override;

  void start_boss_scene(float seconds, int32_t boss_id) override;
  bool is_boss_scene() const override { return boss_scene_; }
  // The countdown + 1 in whole seconds during a large-fish scene, else -1.
  int32_t get_boss_scene_time() const override;
  // The boss phase ended (the normal spawner) or the table emptied.
  void end_boss_scene() override { reset_boss_records(); }
  void reset_boss_records();
  // A type-1 bullet hit the boss: outside a large-fish scene every boss keeps its record;
  // inside, only the scene's boss counts.
  void record_boss_hit(player_id_t player_id, int32_t boss_id);
  const fish_space::BossHitInfo& get_current_boss_hits() const { return current_boss_; }
  const std::map<int, fish_space::BossHitInfo>& get_boss_hits() const { return boss_hits_; }

  // The item strikes' requests of the normal spawner (scene_spawn.cpp): 2 without the
  // out-fish manager or its normal spawner.
  int can_use_power_card() const override;
  int can_call_up() const override;
  int call_up(player_id_t player_id) override;
  // The out-fish manager hears of the death; nothing without it.
  void tell_spawners_fish_died(int fish_kind) override;

  // The normal spawner's requests (scene_spawn.cpp); kNoSpawner / kNoSpawnerRemaining
  // without the out-fish manager or its normal spawner.
  int32_t trigger_boss(int32_t group_id, int32_t boss_value) override;
  int32_t call_boss_group(int32_t group_id, bool manual) override;
  int32_t get_boss_group_remaining(int32_t group_id) const override;
  // The table emptied: the normal spawner's large fish ends and its group timers start
  // again. Nothing without a normal spawner.
  void reset_spawner() override;
  // The normal spawner reads its rows again; nothing without one.
  void reload_spawner_cfg() override;

  // fish_scene_port.
  void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) override;
  int32_t room_id() const override;
  int32_t get_current_boss() const override;
  void set_current_boss(int32_t kind_id) override;
  void on_boss_created(int32_t kind_id) override;
  void add_fish_stat(const fish_space::fish_stat_record& record) override;
  void write_shark_room_outlay(const fish_space::SharkOutlayStat& stat) override;
  void notice_boss_countdown(int32_t group_id) override;  // scene_spawn.cpp
  bool decide_hit(fish_space::logic_fish& fish, fish_space::logic_player* player, fish_space::logic_bullet* bullet,
                  int32_t* state) override;  // scene_hit.cpp
  void pay_kill(fish_space::logic_fish& fish, fish_space::logic_bullet& bullet, fish_space::HitRewardEventData& reward,
                fish_space::logic_player& player, bool warhead) override;  // kill_payout.cpp

 private:
  logic_room* room() const;
  // The out-fish manager's normal spawner; null without either.
  fish_space::normal_out_fish* normal_spawner() const;
  void fire_rate_event(fish_space::logic_player& player, int32_t rate);

  bool boss_scene_ = false;
  logic_table* table_;
  fish_space::NvBalance nv_balance_;
  // The kill broadcasts (bc_fish_die), taken again once the table's queue let them go.
  reused_messages<fish_protocols::packetl2c_bc_fish_die> die_broadcasts_;
  std::map<player_id_t, boost::shared_ptr<fish_space::logic_player>> players_;
  int32_t scene_id_ = kDefaultSceneId;
  std::unique_ptr<fish_space::fish_mgr> fishes_;
  std::unique_ptr<fish_space::fish_generator_mgr> generators_;
  std::unique_ptr<fish_space::out_fish_mgr> out_fish_;
  float boss_scene_time_ = -1.0f;
  fish_space::BossHitInfo current_boss_;
  std::map<int, fish_space::BossHitInfo> boss_hits_;
  int32_t rosefinch_shots_ = 0;
};
