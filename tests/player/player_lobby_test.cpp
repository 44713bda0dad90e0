// The lobby's arrival and leave of a logic_player: a player whose document cannot be read
// does not enter, and leaving stores the player.
#include <boost/make_shared.hpp>

#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/player/logic_player.h"
#include "player_fixture.h"

namespace player_test {
namespace {

// The overrides run the module's own packet registration and table loading, while host_record()
// answers null and close_log_db() does nothing. global_systems() hands out a reference to a
// member, so the engine has to outlive the lobby: the test declares it first, and it is therefore
// destroyed last.
struct engine_double : lobby_engine {
  int64_t remove_player(int64_t player_id) override {
    removed.push_back(player_id);
    return 0;
  }
  void start_packets() override { register_module_packets(); }
  void load_tables(logic_lobby& lobby) override { load_module_tables(lobby); }
  game_sys_mgr& global_systems() override { return systems; }
  void close_log_db() override {}
  host_info* host_record() override { return nullptr; }
  game_sys_mgr systems;
  std::vector<int32_t> removed;
};

TEST_F(PlayerTest, TheLobbyDropsAPlayerWhoseDocumentCannotBeRead) {
  engine_double engine;
  logic_lobby lobby;
  lobby.init(100, engine);
  auto host = boost::make_shared<host::host_player>(1001, "p1001");

  standin().fail_next("find");
  EXPECT_FALSE(lobby.player_enter(host));
  EXPECT_EQ(lobby.player_count(), 0u);
  EXPECT_FALSE(host->get_phandler()) << "the module's player is gone";
  EXPECT_TRUE(stored(1001).empty()) << "no new-player document over a failed read";
  EXPECT_TRUE(events().empty());

  // The same host enters again, which works only if the planned failure was used up by the first
  // entry and the refused entry left nothing behind that blocks a second one.
  ASSERT_TRUE(lobby.player_enter(host));
  EXPECT_EQ(lobby.player_count(), 1u);
  ASSERT_TRUE(host->get_phandler());
  auto player = lobby.find_player(1001);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->get_lobby(), &lobby);
  // Nothing is stored at this point by the test itself; the 7 read back below is what player_leave
  // wrote.
  player->Exp().set(7);
  lobby.player_leave(1001);
  EXPECT_EQ(lobby.player_count(), 0u);
  EXPECT_EQ(stored(1001).get("Exp")->int64(), 7) << "leaving stores the player";
}

}  // namespace
}  // namespace player_test
