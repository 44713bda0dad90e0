// The hit fixture with what the hit road's suites add: kinds made for one test (their
// Fish_FishCFG and Fish_OddsCFG rows, removed again by TearDown), the seated table, its
// queued messages by packet id, a seated player's shot and the server-wide systems.
// Test thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game_brinemor/lobby/logic_table.h"
#include "hit_fixture.h"

namespace hit_test {

struct kind_setup {
  int32_t id = 0;
  int32_t type = 1;
  int32_t score = 10;
  int32_t hit_rate = 1000000;
  bool can_bomb = true;
  bool boss = false;
  int32_t show_type = 0;
  std::vector<int32_t> die_param;
};

class RoadTest : public HitTest {
 public:
  static constexpr int32_t kRoomRate = 5;
  static constexpr int32_t kShotRate = 10;

  static void SetUpTestSuite();
  void TearDown() override;

  // A kind for this test only.
  void add_kind(const kind_setup& kind);
  logic_table& table() const;
  // The queued messages of one packet id, in order, as their message type.
  template <class T>
  std::vector<boost::shared_ptr<T>> queued(int32_t packet_id) const {
    std::vector<boost::shared_ptr<T>> out;
    for (const msg_packet_one& q : table().queued()) {
      if (q.packet_id == packet_id) out.push_back(boost::static_pointer_cast<T>(q.msg));
    }
    return out;
  }
  std::vector<int32_t> queued_ids() const;
  // Seats the player with room rate 5 and the bullet power, the queue flushed.
  void seat_shooter(int room, int power = 1);
  // A fired shot of rate 10 × room rate 5 through the player's fire: the bullet id.
  int32_t fire_shot(bool violent = false);
  // Info lines that begin with `prefix`.
  int count_lines(const std::string& prefix) const;

 private:
  std::vector<int32_t> added_kinds_;
};

}  // namespace hit_test
