// The system registries and the packet registry.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/server_log.h"
#include "fish_bombfairyland.pb.h"
#include "game_brinemor/engine/global_sys_mgr.h"
#include "game_brinemor/systems/game_systems.h"
#include "sshare/frame/logger.h"
#include "sshare/module/packet_manager.h"

namespace {

using fish_protocols::packetc2l_enter_southsea_treasurehunt;
using fish_protocols::packetl2c_enter_southsea_treasurehunt_result;

std::vector<int> g_calls;

template <int Id>
struct probe_sys : game_sys_base {
  GAME_SYS_TYPE(Id)
  void init() override { g_calls.push_back(Id); }
  void heartbeat(double elapsed) override { g_calls.push_back(static_cast<int>(Id * 1000 + elapsed * 10)); }
};

// A player type whose registry is not its first base.
struct test_player : std::string, game_sys_mgr {};

TEST(GameSysMgr, DuplicatesOrderAndLookups) {
  g_calls.clear();
  game_sys_mgr registry;
  auto first = boost::make_shared<probe_sys<29>>();
  auto duplicate = boost::make_shared<probe_sys<29>>();
  registry.regedit_sys(first);
  registry.regedit_sys(boost::make_shared<probe_sys<31>>());
  registry.regedit_sys(boost::make_shared<probe_sys<1>>());
  registry.regedit_sys(duplicate);
  registry.regedit_sys(boost::shared_ptr<game_sys_base>());
  EXPECT_EQ(registry.sys_count(), 3u);
  EXPECT_EQ(registry.get_sys<probe_sys<29>>(), first);
  EXPECT_EQ(first->get_owner(), &registry);
  EXPECT_EQ(duplicate->get_owner(), nullptr);
  EXPECT_EQ(duplicate->get_player<test_player>(), nullptr);
  test_player player;
  auto owned = boost::make_shared<probe_sys<5>>();
  player.regedit_sys(owned);
  EXPECT_EQ(owned->get_player<test_player>(), &player);
  EXPECT_FALSE(registry.get_sys<probe_sys<2>>());

  registry.init_all_sys();
  registry.heartbeat_all_sys(0.5);
  EXPECT_EQ(g_calls, (std::vector<int>{1, 29, 31, 1005, 29005, 31005}));

  registry.remove_sys(first);
  EXPECT_FALSE(registry.get_sys<probe_sys<29>>());
}

// Lookups of every system of both sets, in the registry they belong to and in the other.
template <class... T>
struct type_list {};

template <class... T>
void expect_found(const game_sys_mgr& registry, type_list<T...>, bool found) {
  std::vector<int> wrong;
  ((static_cast<bool>(registry.get_sys<T>()) != found ? wrong.push_back(T::sys_type()) : void()), ...);
  EXPECT_TRUE(wrong.empty()) << "types looked up wrongly: " << ::testing::PrintToString(wrong);
}

using global_types = type_list<fish_medium_grade::MediumGradeSys, fish_high_grade::HighGradeSys,
                               fish_armedshark_grade::ArmedSharkGradeSys, fish_legendaryfish_grade::LegendaryFishGradeSys,
                               fish_dragon_grade::DragonGradeSys, fish_mythical_grade::MythicalGradeSys,
                               fish_ticket_grade::TicketGradeSys, QualifyingSys, FishPumpSys, TorpedoSys, DataSys,
                               ChipPalaceSys, TorpedoActivitySys, SouthSeaTreasureHuntSys, NationalDayActivitySys,
                               KillCrabActivitySys, GameRankSys, LuckyLotterySys, GrandPrixSys, FishDropSys,
                               RankRobotSys, OperationActivitySys, ArenaMatchSys, FreedomMatchSys, ServerToolSys>;
using player_types = type_list<PlayerStatMgr, DropRateMgr, BenefitsMgr, KillAndSendScoreMgr, PlayerLottery,
                               RedEnvelopeMgr, MysteriousShellMgr, DiceGameMgr, EggTreasureMgr, LegendaryShopMgr,
                               TreasureBowlMgr, FloodDragonFlyMgr, fish_space::TurretMgr, RoomWeightMgr>;

TEST(GlobalSysMgr, BothSetsWithTheirTypeIds) {
  GlobalSysMgr* global = GlobalSysMgr::get_instance();
  EXPECT_EQ(global->sys_count(), 25u);
  expect_found(*global, global_types{}, true);
  expect_found(*global, player_types{}, false);
  EXPECT_EQ(fish_dragon_grade::DragonGradeSys::sys_type(), 20);
  EXPECT_EQ(global->get_sys<ServerToolSys>()->get_sys_type(), 54);

  game_sys_mgr player;
  create_player_systems(player);
  EXPECT_EQ(player.sys_count(), 14u);
  expect_found(player, player_types{}, true);
  expect_found(player, global_types{}, false);
  EXPECT_EQ(player.get_sys<RoomWeightMgr>()->get_owner(), &player);
}

struct RecordingLogger : CLOG {
  std::vector<std::string> errors;
  void errorFmt(const char* fmt, ...) override {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    errors.push_back(text);
  }
};

struct seen_call {
  i_game_player* player = nullptr;
  packetc2l_enter_southsea_treasurehunt* msg = nullptr;
  int calls = 0;
};
seen_call g_seen;
bool g_throw = false;

class packetc2l_enter_southsea_treasurehunt_factory
    : public client_packet_factory<packetc2l_enter_southsea_treasurehunt> {
 public:
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<i_game_player> player,
                      boost::shared_ptr<packetc2l_enter_southsea_treasurehunt> msg) override {
    SERVER_LOG_GUARDED({
      ++g_seen.calls;
      g_seen.player = player.get();
      g_seen.msg = msg.get();
      if (g_throw) throw std::runtime_error("bad cast");
      return true;
    })
    return false;
  }
};
using packetl2c_enter_southsea_treasurehunt_result_factory =
    reply_packet_factory<packetl2c_enter_southsea_treasurehunt_result>;

TEST(PacketManager, RegistrationLookupDispatchAndClose) {
  RecordingLogger log;
  set_logger(&log);
  enable_object_factory registry;
  auto request = boost::make_shared<packetc2l_enter_southsea_treasurehunt_factory>();
  const int request_id = fish_protocols::e_mst_c2l_enter_southsea_treasurehunt;
  const int reply_id = fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result;
  registry.regedit_object(request_id, request);
  registry.regedit_object(request_id, boost::make_shared<packetc2l_enter_southsea_treasurehunt_factory>());
  registry.regedit_object(reply_id, boost::make_shared<packetl2c_enter_southsea_treasurehunt_result_factory>());
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], "enable_object_factory.regedit_object, " + std::to_string(request_id) + " 已经存在");
  EXPECT_EQ(registry.find_factory(request_id), request);

  auto reply = boost::static_pointer_cast<packetl2c_enter_southsea_treasurehunt_result>(registry.create_object(reply_id));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->packet_id(), reply_id);
  EXPECT_FALSE(registry.create_object(1));

  auto reply_factory = registry.find_factory(reply_id);
  EXPECT_FALSE(reply_factory->has_handler());
  EXPECT_TRUE(request->has_handler());
  EXPECT_FALSE(reply_factory->dispatch(nullptr, nullptr, reply));

  auto msg = request->create();
  auto player = boost::shared_ptr<i_game_player>(reinterpret_cast<i_game_player*>(0x1000), [](i_game_player*) {});
  g_seen = {};
  g_throw = false;
  EXPECT_TRUE(request->dispatch(boost::shared_ptr<void>(), player, msg));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.player, player.get());
  EXPECT_EQ(static_cast<void*>(g_seen.msg), msg.get());
  EXPECT_FALSE(request->dispatch_by_id(boost::shared_ptr<void>(), 5, msg));
  EXPECT_FALSE(request->dispatch_peer(boost::shared_ptr<void>(), msg));
  EXPECT_EQ(g_seen.calls, 1);

  g_throw = true;
  EXPECT_FALSE(request->dispatch(boost::shared_ptr<void>(), player, msg)) << "exception caught in the handler";

  registry.close();
  EXPECT_FALSE(registry.find_factory(request_id));
  EXPECT_FALSE(registry.create_object(reply_id));
  set_logger(nullptr);
}

TEST(PacketManager, RegeditPacketFilesUnderDefaultId) {
  regedit_packet<packetl2c_enter_southsea_treasurehunt_result, packetl2c_enter_southsea_treasurehunt_result_factory,
                 robot_packet_manager>();
  EXPECT_TRUE(robot_packet_manager::get_instance()->find_factory(
      fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result));
  EXPECT_FALSE(packet_manager::get_instance()->find_factory(
      fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result));
}

}  // namespace
