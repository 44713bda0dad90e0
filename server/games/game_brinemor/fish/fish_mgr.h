// fish_mgr: the live fish of one scene. The scene creates it with its port; the spawners
// create fish through it (each announced to the table), the generator manager registers
// the fish its generators release, the scene's tick advances and expires them, and the
// hit road, the kill handling, the spawners and the special rooms read its lookups and
// counts. Freezing stops the whole school. Game thread only.
#pragma once

#include <boost/pool/pool_alloc.hpp>
#include <boost/thread/null_mutex.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/play_events.h"

namespace fish_protocols {
class msg_scene_info;
}

namespace fish_space {

// A spawner's request to create one fish.
struct fish_create_info {
  int32_t kind_id = 0;      // Fish_FishCFG "ID"
  int32_t route_id = 0;     // RouteData "ID"
  int32_t tag = 0;          // group tag, kept in 16 bits
  int32_t* out_id = nullptr;  // receives the new instance id when set
  int32_t reason = 0;       // sent when > 0 (1: a player called the fish up)
  player_id_t owner_id = 0;  // sent when > 0 (the message's 32-bit field): the player who called it up
  int32_t spawn_kind = 0;   // the spawner row's "Type"; 6 files the fish under its tag
  int32_t boss_value = 0;
  uint8_t called = 0;       // the fish's created flag
};

class fish_mgr {
 public:
  // The event raised when a fish of kind kEvent35Kind leaves by expiry or clear.
  static constexpr int kEventFishLeft = play::fish_left::kId;
  static constexpr int32_t kEvent35Kind = 710;
  static constexpr int32_t kTagSpawnKind = 6;
  // Odds2_HitCoefficient row whose "BossId" lists the counted kinds.
  static constexpr int32_t kCountedKindsRow = 1;

  using fish_map = std::map<uint32_t, fish_ptr, std::less<uint32_t>,
                            boost::fast_pool_allocator<std::pair<const uint32_t, fish_ptr>,
                                                       boost::default_user_allocator_new_delete, boost::null_mutex>>;

  // `scene` is not owned and must outlive the manager and every fish it made.
  explicit fish_mgr(fish_scene_port* scene);
  virtual ~fish_mgr();
  fish_mgr(const fish_mgr&) = delete;
  fish_mgr& operator=(const fish_mgr&) = delete;

  // Ids: the next one, or a block of n (a generator's fish).
  int32_t next_id() { return next_id_++; }
  int32_t reserve_ids(int32_t n) {
    const int32_t start = next_id_;
    next_id_ += n;
    return start;
  }

  fish_ptr find_fish(uint32_t id) const;
  // The stored pointer, without a share of ownership: valid until the fish is removed; an
  // empty one when the id is not live. Answered by the index of recent ids (see index_)
  // where it holds the id, else by the map.
  const fish_ptr& stored_fish(uint32_t id) const;
  // The live fish of the kind with the smallest id; empty when its count is 0.
  fish_ptr find_fish_by_kind(int32_t kind_id) const;
  fish_ptr get_tag_group(int32_t tag) const;
  const fish_map& get_fishes() const { return fishes_; }
  int32_t get_fish_count() const { return static_cast<int32_t>(fishes_.size()); }
  int32_t count_by_kind(int32_t kind_id) const;
  int32_t count_by_tag(int32_t tag) const;
  int32_t count_flagged() const;
  int32_t count_unflagged() const;

  double get_freeze_time() const { return freeze_time_; }
  bool is_frozen() const { return freeze_time_ > 0; }
  void set_freeze_time(double seconds) { freeze_time_ = seconds; }

  // Creates the fish on the request's table route and announces it (15204). Empty for an
  // unknown route (no id used) or a kind without a Fish_FishCFG row (its id used up).
  fish_ptr create_fish(const fish_create_info& request);
  // A fish a generator released under its reserved id; no message, no tag, no counted
  // flag. A kind without a row is dropped.
  void add_generated_fish(int32_t id, int32_t kind_id, RoutePtr route);

  // Counts a frozen school down, or advances every fish and removes the expired ones.
  void heartbeat(double dt);

  void remove_fish(uint32_t id);
  // Removes every fish that can be bombed; the counts of the others stay.
  void remove_bombable();
  void remove_by_bullet_head(int32_t head);
  // Empties the scene of fish; the room's current boss is left alone.
  void clear();
  void reload_cfg();

  // One msg_fish_init per live fish, in id order: id, kind, age in ms and route
  // parameters.
  void fill_fish_infos(fish_protocols::msg_scene_info& info) const;

 private:
  void on_fish_added(const logic_fish& fish);
  void on_fish_removed(const logic_fish& fish);
  void reset_counts();
  // Clears the room's current boss when it is the fish's kind.
  void release_boss(const logic_fish& fish);
  void fire_fish_left(const fish_ptr& fish);
  void bc_create_fish(int32_t id, const fish_create_info& request);
  // The common removal: boss, counts, erase; returns the next position.
  fish_map::iterator erase_fish(fish_map::iterator it);
  // Enters a fish just stored in fishes_ in the list and the index, or takes it out of them.
  void add_swimmer(uint32_t id, const fish_ptr& stored);
  void remove_swimmer(uint32_t id);

  // The live fish again, in one contiguous list in ascending id: the tick walks it rather
  // than the map, so the fish clocks are read without chasing tree nodes. Holds an entry
  // exactly while fishes_ holds the fish.
  struct swimmer {
    uint32_t id;
    logic_fish* fish;
  };

  fish_scene_port* scene_;
  std::map<int32_t, fish_ptr> tagged_;
  int32_t next_id_ = 1;
  fish_map fishes_;
  std::vector<swimmer> swimming_;
  // The hit road's index: slot id % kIndexSlots holds the fish last stored under an id of
  // that slot, as long as it lives (the map's entry, whose address the map keeps), so that
  // a hit finds a fish without walking the tree. An older live id whose slot was taken,
  // or one of a slot emptied, is found in the map. Kept with swimming_.
  struct index_slot {
    uint32_t id = 0;
    const fish_ptr* stored = nullptr;  // null: empty
  };
  static constexpr std::size_t kIndexSlots = 256;
  std::array<index_slot, kIndexSlots> index_{};
  std::map<int32_t, int32_t> kind_counts_;
  std::map<int32_t, int32_t> tag_counts_;
  double freeze_time_ = 0.0;
  std::set<int32_t> counted_kinds_;
};

}  // namespace fish_space
