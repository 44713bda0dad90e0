// The mini games' world: the hit suite's started lobby over the tables of
// tests/fixtures/mini_games/ (room 1; fish 201 plain, 308 the shell fish, 311 and 312 the
// bowl fish; shell row 1 of the items of Rates 2, 5 and 3; bowl row 1 of fish 311 at rates
// 1 to 1000, Score 50, Gold 20, GivenReward "7,8"; items 7 worth 5000, 8 worth 1500, 9
// worth 0, 40 to 49 worth 100 each), the shell, shell item and bowl tables restored after
// every test, and a kill's payout through the fish's drop (the kill road's fish_killed).
// What the table was sent is read from the host's table batches after a flush. Test
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/tables/fish_fishchubaocfg.h"
#include "game_brinemor/tables/fish_shellcfg.h"
#include "game_brinemor/tables/fish_shellitemcfg.h"
#include "hit_fixture.h"

namespace shell_bowl_test {

constexpr int32_t kShellFish = 308;
constexpr int32_t kSmallBowl = 311;
constexpr int32_t kBigBowl = 312;
constexpr int32_t kPlainFish = 201;

class ShellBowlTest : public hit_test::HitTest {
 public:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A new player seated in room 1 (its systems made anew), the one before gone from the
  // lobby; the host's records forgotten.
  void reseat();
  // One kill of a new fish of the kind by an ordinary bullet of the rate, decided in the
  // deciding state (fish_space::kHitStatePointKill for a point kill).
  void kill(int32_t kind, int32_t rate, uint8_t buff_state = 0);
  logic_table& table() const;
  // The messages of type M the table sent so far, oldest first (the queue flushed first).
  template <class M>
  std::vector<M> table_sent() {
    table().flush_msgs();
    std::vector<M> out;
    for (const auto& [ids, packets] : host.table_batches()) {
      for (const host::sent_packet& packet : packets) {
        if (packet.packet_id != M::default_instance().packet_id()) continue;
        out.emplace_back();
        EXPECT_TRUE(out.back().ParseFromString(packet.body));
      }
    }
    return out;
  }
  // The player's heartbeat, `seconds` ticks of one second.
  void tick(int seconds);
  // The host's gold changes of the reason, oldest first.
  std::vector<int64_t> gold_paid(int32_t reason) const;
  // A score-pool document of the player that its seat reads: a pool of `pool` for an hour.
  void store_score_pool(int32_t pool);

 private:
  Fish_ShellCFG::MapData shells_;
  Fish_ShellItemCFG::MapData shell_items_;
  Fish_FishChuBaoCFG::MapData bowls_;
};

}  // namespace shell_bowl_test
