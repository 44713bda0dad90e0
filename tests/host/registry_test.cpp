// The system registries and the packet registry.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <span>
#include <typeinfo>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/server_log.h"
#include "fish_bombfairyland.pb.h"
#include "host/host_support.h"
#include "protocol/packet_catalogue.h"
#include "game_brinemor/engine/global_sys_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/proc/packet_table.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "game_brinemor/systems/system_registry.h"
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

// The type ids of a list's systems, in list order.
std::vector<int> type_ids(std::span<const system_maker> list) {
  std::vector<int> ids;
  for (system_maker make : list) ids.push_back(make()->get_sys_type());
  return ids;
}

// Every system of the list is found in the registry under its type id, with its own class;
// or none is.
void expect_found(const game_sys_mgr& registry, std::span<const system_maker> list, bool found) {
  std::vector<int> wrong;
  for (system_maker make : list) {
    boost::shared_ptr<game_sys_base> made = make();
    boost::shared_ptr<game_sys_base> registered = registry.find_sys(made->get_sys_type());
    bool same = registered && typeid(*registered) == typeid(*made);
    if (same != found) wrong.push_back(made->get_sys_type());
  }
  EXPECT_TRUE(wrong.empty()) << "types looked up wrongly: " << ::testing::PrintToString(wrong);
}

TEST(GlobalSysMgr, BothSetsWithTheirTypeIds) {
  EXPECT_EQ(type_ids(global_systems()), (std::vector<int>{29, 31, 32, 33, 20, 34, 30, 24, 9, 12, 14, 21, 18, 37, 22,
                                                          39, 13, 41, 2, 50, 47, 1, 3, 4, 54}));
  EXPECT_EQ(type_ids(player_systems()), (std::vector<int>{5, 6, 7, 11, 35, 43, 44, 45, 46, 49, 52, 51, 53, 8}));

  GlobalSysMgr* global = GlobalSysMgr::get_instance();
  EXPECT_EQ(global->sys_count(), 0u) << "nothing is created before init";
  global->init();
  global->init();
  EXPECT_EQ(global->sys_count(), 25u);
  expect_found(*global, global_systems(), true);
  expect_found(*global, player_systems(), false);
  EXPECT_EQ(fish_dragon_grade::DragonGradeSys::sys_type(), 20);
  EXPECT_EQ(global->get_sys<ServerToolSys>()->get_sys_type(), 54);

  game_sys_mgr player;
  create_player_systems(player);
  EXPECT_EQ(player.sys_count(), 14u);
  expect_found(player, player_systems(), true);
  expect_found(player, global_systems(), false);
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

// The module's registry: a factory for every packet the catalogue marks registered, of the
// packet's own message type, with a handler exactly where the module's table has a line.
TEST(PacketRegistry, FilledFromTheCatalogueAndTheModulesTable) {
  enable_object_factory registry;
  const std::size_t filed = fill_packet_registry(registry, client_packet_handlers());
  std::set<int32_t> handled;
  for (const packet_handler_entry& line : client_packet_handlers()) handled.insert(line.packet_id);
  std::size_t registered = 0;
  std::vector<std::string> wrong;
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) {
    const int32_t id = static_cast<int32_t>(packet.id);
    boost::shared_ptr<factory_base> factory = registry.find_factory(id);
    if (!packet.registered) {
      if (factory) wrong.push_back("filed though unregistered: " + packet.descriptor->name());
      continue;
    }
    ++registered;
    auto msg = factory ? boost::static_pointer_cast<google::protobuf::Message>(factory->create())
                       : boost::shared_ptr<google::protobuf::Message>();
    if (!msg || msg->GetDescriptor() != packet.descriptor) wrong.push_back("wrong message: " + packet.descriptor->name());
    if (factory && factory->has_handler() != (handled.count(id) > 0))
      wrong.push_back("handler mismatch: " + packet.descriptor->name());
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(filed, registered);
  EXPECT_EQ(registered + std::size(fish_protocols::kUnregisteredPackets), fish_protocols::packet_catalogue().size());
}

struct handled_call {
  const packetc2l_enter_southsea_treasurehunt* msg = nullptr;
  const i_game_player* player = nullptr;
  int calls = 0;
};
handled_call g_handled;

bool on_enter_treasurehunt(const boost::shared_ptr<peer_tcp>&, const boost::shared_ptr<i_game_player>& player,
                           const boost::shared_ptr<packetc2l_enter_southsea_treasurehunt>& msg) {
  ++g_handled.calls;
  g_handled.msg = msg.get();
  g_handled.player = player.get();
  if (g_throw) throw std::runtime_error("bad table");
  return true;
}

// A table line serves its packet with the typed message; a line for a packet that is not
// a registered client packet, or a second line for an id, is logged and left out.
TEST(PacketRegistry, HandlerLinesServeTheirPackets) {
  using handler = decltype(&handle_as<packetc2l_enter_southsea_treasurehunt, &on_enter_treasurehunt>);
  const int request_id = fish_protocols::e_mst_c2l_enter_southsea_treasurehunt;
  const int reply_id = fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result;
  const int unregistered_id = fish_protocols::e_mst_c2l_req_cur_loop_act;
  const handler on_request = &handle_as<packetc2l_enter_southsea_treasurehunt, &on_enter_treasurehunt>;
  const packet_handler_entry table[] = {
      {request_id, on_request}, {reply_id, on_request}, {unregistered_id, on_request}, {65000, on_request},
      {request_id, on_request},
  };
  RecordingLogger log;
  set_logger(&log);
  enable_object_factory registry;
  (void)fill_packet_registry(registry, table);
  const std::string id = std::to_string(request_id);
  EXPECT_EQ(log.errors, (std::vector<std::string>{
                            "packet table: " + std::to_string(reply_id) + " is not a registered client packet",
                            "packet table: " + std::to_string(unregistered_id) + " is not a registered client packet",
                            "packet table: 65000 is not a registered client packet",
                            "packet table: " + id + " has a second handler",
                        }));
  EXPECT_FALSE(registry.find_factory(reply_id)->has_handler());
  EXPECT_FALSE(registry.find_factory(unregistered_id));

  boost::shared_ptr<factory_base> factory = registry.find_factory(request_id);
  ASSERT_TRUE(factory && factory->has_handler());
  auto player = boost::make_shared<host::host_player>(7, "seven");
  boost::shared_ptr<void> msg = factory->create();
  g_handled = {};
  g_throw = false;
  EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), player, msg));
  EXPECT_EQ(g_handled.calls, 1);
  EXPECT_EQ(static_cast<const void*>(g_handled.msg), msg.get());
  EXPECT_EQ(g_handled.player, player.get());

  log.errors.clear();
  g_throw = true;
  EXPECT_FALSE(factory->dispatch(boost::shared_ptr<void>(), player, msg));
  EXPECT_EQ(log.errors, std::vector<std::string>{"packet " + id + " of player 7: bad table"});
  g_throw = false;
  set_logger(nullptr);
}

}  // namespace
