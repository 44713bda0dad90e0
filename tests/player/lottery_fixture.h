// The golden-fish lottery's world: a started lobby over the tables of tests/fixtures/lottery/
// (lottery n draws from the rows of star level n - 1; each lottery's rows isolate one rule,
// see the comments of Fish_LuckyDrawCFG.xml), players entered into it and seated at a
// recording table, and the task counters on a real Redis. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_lottery.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "task_counters.h"

namespace lottery_test {

inline constexpr int kRoom = 1;
inline constexpr int32_t kGold = 1;
inline constexpr int32_t kTicket = 3;
inline constexpr int32_t kRewardReason = 39;

// The four saved counters of a player's lottery.
struct counters {
  int64_t kills = 0, pool = 0, draws = 0, value_pool = 0;
  bool operator==(const counters& o) const {
    return kills == o.kills && pool == o.pool && draws == o.draws && value_pool == o.value_pool;
  }
};
std::ostream& operator<<(std::ostream& out, const counters& c);

struct entered {
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
};

class LotteryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Player `id` (nickname "p<id>", VIP `vip`, total recharge `recharge`) entered into the
  // lobby and, when `seated`, seated at table(); its host records cleared.
  entered enter(int64_t id, bool seated = true, int32_t vip = 0, int32_t recharge = 0);
  static PlayerLottery& lottery(const entered& e);
  static counters read(const entered& e);
  static void put(const entered& e, const counters& c);
  // The host's changes with the prize reason.
  static std::vector<host::host_change> prizes(const entered& e);
  // The lines of the draw among the info lines so far.
  std::vector<std::string> draw_lines() const;
  int64_t task_51(uint32_t player_id);

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  module_test::PlayerTable& table() { return *table_; }

 private:
  static std::unique_ptr<logic_lobby> lobby_;
  static std::unique_ptr<module_test::TaskCounters> tasks_;
  std::unique_ptr<module_test::PlayerTable> table_;
  std::vector<entered> entered_;
};

}  // namespace lottery_test
