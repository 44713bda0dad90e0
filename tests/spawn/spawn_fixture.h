// The seating world over the spawn rooms of tests/fixtures/spawn/ (1 one fish row, 2 a
// capped row and a call-up row, 3 a generator row without its generator, 4 three listed
// large fish after 20 s, 5 a boss, 6 timed and trigger groups, 8 the groups
// of 6 with kind 5 as its special boss), with the fish kinds,
// generators and routes of tests/fixtures/fish_scene/. The rooms' row files are named
// relative to the working directory, which the suite sets to the fixture folder.
// Test thread only.
#pragma once

#include <google/protobuf/message.h>

#include <cstdint>
#include <vector>

#include "fish_def.pb.h"

#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/spawn/out_fish_mgr.h"
#include "seating_fixture.h"

namespace spawn_test {

// The fixture's rooms (see above) and the packet their fish are told by.
inline constexpr int kFillRoom = 1;
inline constexpr int kCappedRoom = 2;
inline constexpr int kBadGeneratorRoom = 3;
inline constexpr int kPhaseRoom = 4;
inline constexpr int kBossRoom = 5;
inline constexpr int kGroupRoom = 6;
inline constexpr uint16_t kCreateFish = fish_protocols::e_mst_l2c_bc_create_fish;

class SpawnTest : public seating_test::SeatingTest {
 public:
  static void SetUpTestSuite();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Seats `player` at the room's first table and empties its queue; the scene, not ticked.
  logic_scene& seat(int room_id, int64_t player = 9701);
  static fish_space::normal_out_fish& normal(logic_scene& scene) {
    return *scene.get_out_fish_mgr()->get_normal_out_fish();
  }
  // The queued messages of `packet_id`, parsed, in queue order.
  template <class M>
  static std::vector<M> queued(const logic_table& table, uint16_t packet_id) {
    std::vector<M> out;
    for (const msg_packet_one& one : table.queued()) {
      if (one.packet_id != packet_id) continue;
      M m;
      m.CopyFrom(*one.msg);
      out.push_back(m);
    }
    return out;
  }
  static std::size_t count_queued(const logic_table& table, uint16_t packet_id);
  // Sets the filling band and count (interval 1 s).
  static void set_band(int min_fish, int max_fish, int count);
  // A fish of kind 5 on a long route, created straight in the scene.
  static void add_fish(logic_scene& scene, int count, bool called = false);

 private:
  int saved_min_ = 0;
  int saved_max_ = 0;
  int saved_count_ = 0;
  float saved_interval_ = 0;
};

}  // namespace spawn_test
