// The system registries and the packet registry.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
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
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/packet_registry.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/server_tool/server_tool_sys.h"
#include "game_brinemor/base/system_registry.h"
#include "sshare/frame/logger.h"
#include "sshare/module/packet_manager.h"

namespace registry_test {

using fish_protocols::packetc2l_enter_southsea_treasurehunt;
using fish_protocols::packetl2c_enter_southsea_treasurehunt_result;

// The trace shared by the systems below, in call order. It outlives each test, so a test clears it
// before the calls it wants to compare.
std::vector<int> g_calls;

// Writes a trace entry that names both the system and the call: init leaves the bare id, a tick
// leaves the id times 1000 plus ten times the elapsed time. Type 29 thus leaves 29 at init and
// 29005 for a tick of 0.5.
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
  // Same type id as the first but another object, so the checks can tell which of the two was
  // kept.
  auto duplicate = boost::make_shared<probe_sys<29>>();
  registry.regedit_sys(first);
  registry.regedit_sys(boost::make_shared<probe_sys<31>>());
  registry.regedit_sys(boost::make_shared<probe_sys<1>>());
  registry.regedit_sys(duplicate);
  // A null system is ignored: five registrations leave three systems, as the duplicate is refused
  // as well.
  registry.regedit_sys(boost::shared_ptr<game_sys_base>());
  EXPECT_EQ(registry.sys_count(), 3u);
  EXPECT_EQ(registry.get_sys<probe_sys<29>>(), first);
  EXPECT_EQ(first->get_owner(), &registry);
  // A refused system gets no owner, and asking it for its player then yields null rather than a
  // cast of a null registry.
  EXPECT_EQ(duplicate->get_owner(), nullptr);
  EXPECT_EQ(duplicate->get_player<test_player>(), nullptr);
  test_player player;
  auto owned = boost::make_shared<probe_sys<5>>();
  player.regedit_sys(owned);
  // The string base comes first in test_player, so the registry part lies at another address than
  // the player. The match holds only if the pointer is adjusted on the way from registry to
  // player.
  EXPECT_EQ(owned->get_player<test_player>(), &player);
  EXPECT_FALSE(registry.get_sys<probe_sys<2>>());

  registry.init_all_sys();
  registry.heartbeat_all_sys(0.5);
  // The systems were registered as 29, 31, 1, but both init and the ticks go by ascending type id.
  EXPECT_EQ(g_calls, (std::vector<int>{1, 29, 31, 1005, 29005, 31005}));

  registry.remove_sys(first);
  EXPECT_FALSE(registry.get_sys<probe_sys<29>>());
}

// A system without a tick of its own; counts the asks for its type id.
template <int Id>
struct idle_sys : game_sys_base {
  // Written out instead of using the type macro so that each ask through the object is counted;
  // the static function below gives the id without counting.
  uint16_t get_sys_type() override {
    ++asked;
    return Id;
  }
  static uint16_t sys_type() { return Id; }
  int asked = 0;
};

// A system whose tick is the default leaves the walk after its first tick, without its
// neighbours' order changing; one registered later under its type id ticks again, and a
// removed system's default tick, called by hand, leaves its successor in the walk.
TEST(GameSysMgr, DefaultTicksLeaveTheWalk) {
  g_calls.clear();
  game_sys_mgr registry;
  auto idle = boost::make_shared<idle_sys<7>>();
  registry.regedit_sys(boost::make_shared<probe_sys<3>>());
  registry.regedit_sys(idle);
  registry.regedit_sys(boost::make_shared<probe_sys<9>>());
  // Registration may ask for the id too, so the count is taken here and only later asks are
  // measured.
  const int asked_at_registration = idle->asked;
  for (int i = 0; i < 3; ++i) registry.heartbeat_all_sys(0.1);
  EXPECT_EQ(g_calls, (std::vector<int>{3001, 9001, 3001, 9001, 3001, 9001}));
  // Three walks ran, but the count grew by one. Had the system stayed in the walk, its default
  // tick would have asked again each time.
  EXPECT_EQ(idle->asked, asked_at_registration + 1) << "asked once, at its first tick";
  // Leaving the walk is not removal: the system can still be looked up.
  EXPECT_EQ(registry.get_sys<idle_sys<7>>(), idle);

  registry.remove_sys(idle);
  auto successor = boost::make_shared<probe_sys<7>>();
  registry.regedit_sys(successor);
  // The test's own pointer keeps the removed system alive. Its default tick must not use type id 7
  // to take the successor out of the walk, and 7002 in the next trace shows that it did not.
  idle->heartbeat(0.1);
  g_calls.clear();
  registry.heartbeat_all_sys(0.2);
  EXPECT_EQ(g_calls, (std::vector<int>{3002, 7002, 9002}));
}

// A system whose tick changes the registry: the walk goes on after the ticking type as the
// changed registry orders it. Each case: the types registered, what type 4's tick does, and
// the ticks of the walk and of the next one.
struct changing_sys : game_sys_base {
  GAME_SYS_TYPE(4)
  void heartbeat(double) override {
    // The entry is written before the change runs, so a tick that removes its own system still
    // shows in the trace.
    g_calls.push_back(4);
    // An empty function means a plain tick; calling it unchecked would throw
    // std::bad_function_call.
    if (change) change();
  }
  std::function<void()> change;
};

TEST(GameSysMgr, ATickThatChangesTheRegistryIsSeenAsTheTypeOrderHasIt) {
  // The change runs during the first walk only. The walk column is the trace of that pass and the
  // next column that of the pass after it, when the registry has settled.
  struct row {
    const char* what;
    std::function<void(game_sys_mgr&, changing_sys&)> change;
    std::vector<int> walk;
    std::vector<int> next;
  };
  // Each row starts from types 2, 4, 6 and 9, and a tick of 0.1 adds 1 to the thousands. Type 7,
  // registered while 4 ticks, is still ahead and leaves 7001 in the same walk; type 3 is already
  // behind and first leaves 3001 in the next one.
  const row rows[] = {
      {"nothing changes", {}, {2001, 4, 6001, 9001}, {2001, 4, 6001, 9001}},
      {"a later type registered ticks in the same walk",
       [](game_sys_mgr& r, changing_sys&) { r.regedit_sys(boost::make_shared<probe_sys<7>>()); },
       {2001, 4, 6001, 7001, 9001}, {2001, 4, 6001, 7001, 9001}},
      {"an earlier type registered ticks from the next walk",
       [](game_sys_mgr& r, changing_sys&) { r.regedit_sys(boost::make_shared<probe_sys<3>>()); },
       {2001, 4, 6001, 9001}, {2001, 3001, 4, 6001, 9001}},
      {"a later type removed no longer ticks",
       [](game_sys_mgr& r, changing_sys&) { r.remove_sys(r.find_sys(6)); }, {2001, 4, 9001}, {2001, 4, 9001}},
      {"an earlier type removed leaves the walk's rest in place",
       [](game_sys_mgr& r, changing_sys&) { r.remove_sys(r.find_sys(2)); }, {2001, 4, 6001, 9001}, {4, 6001, 9001}},
      {"the ticking system removes itself",
       [](game_sys_mgr& r, changing_sys& self) { r.remove_sys(r.find_sys(self.get_sys_type())); },
       {2001, 4, 6001, 9001}, {2001, 6001, 9001}},
  };
  for (const row& r : rows) {
    game_sys_mgr registry;
    auto changing = boost::make_shared<changing_sys>();
    // Registered as 9, 4, 2, 6, so the expected traces depend on the type order and not on the
    // order of registration.
    for (const boost::shared_ptr<game_sys_base>& sys : std::vector<boost::shared_ptr<game_sys_base>>{
             boost::make_shared<probe_sys<9>>(), changing, boost::make_shared<probe_sys<2>>(),
             boost::make_shared<probe_sys<6>>()})
      registry.regedit_sys(sys);
    bool once = true;
    // The raw pointer avoids a cycle: a shared pointer to the system, kept in the system's own
    // function, would never let it go. The references are to locals that outlive both walks.
    changing->change = [&registry, &once, raw = changing.get(), &r] {
      // Without the flag the second walk would repeat the change, for example look up a type that
      // the first one already removed. The first row has no change to call.
      if (!once || !r.change) return;
      once = false;
      r.change(registry, *raw);
    };
    g_calls.clear();
    registry.heartbeat_all_sys(0.1);
    EXPECT_EQ(g_calls, r.walk) << r.what;
    g_calls.clear();
    registry.heartbeat_all_sys(0.1);
    EXPECT_EQ(g_calls, r.next) << r.what;
  }
}

// A system that rests its tick leaves the walk until it wakes it, and then ticks in its
// type's place; waking a system in the walk, or one of no registry, changes nothing.
TEST(GameSysMgr, ARestingSystemLeavesTheWalkUntilItWakes) {
  game_sys_mgr registry;
  auto resting = boost::make_shared<changing_sys>();
  registry.regedit_sys(boost::make_shared<probe_sys<6>>());
  registry.regedit_sys(resting);
  registry.regedit_sys(boost::make_shared<probe_sys<2>>());
  // The system asks to rest from inside its own tick, so the walk has to cope with losing the
  // entry it is on.
  resting->change = [raw = resting.get()] { raw->rest_tick(); };
  g_calls.clear();
  registry.heartbeat_all_sys(0.1);
  registry.heartbeat_all_sys(0.2);
  // The first walk gives 2001, 4, 6001; in the second only types 2 and 6 tick.
  EXPECT_EQ(g_calls, (std::vector<int>{2001, 4, 6001, 2002, 6002}));

  // With the change cleared, the next tick leaves its entry and does not rest again.
  resting->change = nullptr;
  resting->wake_tick();
  // The second wake finds the system already in the walk; had it been entered twice, 4 would show
  // twice in the trace below.
  resting->wake_tick();
  // This system was never registered, so it has no registry to wake in, and the call must cope
  // with that.
  boost::make_shared<changing_sys>()->wake_tick();
  g_calls.clear();
  registry.heartbeat_all_sys(0.3);
  EXPECT_EQ(g_calls, (std::vector<int>{2003, 4, 6003}));
}

// The type ids of a list's systems, in list order.
std::vector<int> type_ids(std::span<const system_maker> list) {
  // Each maker builds a system just to be asked for its id; it is dropped at once and no registry
  // is touched.
  std::vector<int> ids;
  for (system_maker make : list) ids.push_back(make()->get_sys_type());
  return ids;
}

// Every system of the list is found in the registry under its type id, with its own class;
// or none is.
void expect_found(const game_sys_mgr& registry, std::span<const system_maker> list, bool found) {
  // A new system is made from each line and compared with the registered one by id and dynamic
  // class. The ids that fail are gathered so that one message lists them all.
  std::vector<int> wrong;
  for (system_maker make : list) {
    boost::shared_ptr<game_sys_base> made = make();
    boost::shared_ptr<game_sys_base> registered = registry.find_sys(made->get_sys_type());
    // The null check has to come first, since typeid on a dereferenced null pointer to a
    // polymorphic type throws std::bad_typeid. A system of another class under the same id counts
    // as not found.
    bool same = registered && typeid(*registered) == typeid(*made);
    if (same != found) wrong.push_back(made->get_sys_type());
  }
  EXPECT_TRUE(wrong.empty()) << "types looked up wrongly: " << ::testing::PrintToString(wrong);
}

TEST(GlobalSysMgr, BothSetsWithTheirTypeIds) {
  // The order is that of the lists themselves, not sorted. The two lists share no id: 25 global
  // systems and 14 of the player.
  EXPECT_EQ(type_ids(global_systems()), (std::vector<int>{29, 31, 32, 33, 20, 34, 30, 24, 9, 12, 14, 21, 18, 37, 22,
                                                          39, 13, 41, 2, 50, 47, 1, 3, 4, 54}));
  EXPECT_EQ(type_ids(player_systems()), (std::vector<int>{5, 6, 7, 11, 35, 43, 44, 45, 46, 49, 52, 51, 53, 8}));

  GlobalSysMgr* global = GlobalSysMgr::get_instance();
  // The instance is shared by the whole test process, so this holds only while nothing else in it
  // has called init before.
  EXPECT_EQ(global->sys_count(), 0u) << "nothing is created before init";
  global->init();
  // The second init must add nothing: the count below stays at 25.
  global->init();
  EXPECT_EQ(global->sys_count(), 25u);
  expect_found(*global, global_systems(), true);
  // The player's systems must not end up in the global registry, and the reverse is checked
  // further down.
  expect_found(*global, player_systems(), false);
  EXPECT_EQ(fish_dragon_grade::DragonGradeSys::sys_type(), 20);
  EXPECT_EQ(global->get_sys<ServerToolSys>()->get_sys_type(), 54);

  game_sys_mgr player;
  // Player systems go into the registry that is passed in, so each player can have a set of its
  // own, owned by that registry.
  create_player_systems(player);
  EXPECT_EQ(player.sys_count(), 14u);
  expect_found(player, player_systems(), true);
  expect_found(player, global_systems(), false);
  EXPECT_EQ(player.get_sys<RoomWeightMgr>()->get_owner(), &player);
}

struct RecordingLogger : CLOG {
  std::vector<std::string> errors;
  // Keeps error lines only, formatted into 256 bytes; a longer line would be cut, and the tests
  // compare whole lines.
  void errorFmt(const char* fmt, ...) override {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    errors.push_back(text);
  }
};

// What the handler last received. The pointers are kept only to be compared, never followed.
struct seen_call {
  i_game_player* player = nullptr;
  packetc2l_enter_southsea_treasurehunt* msg = nullptr;
  int calls = 0;
};
// Global because the handler belongs to a factory and has no other way to report to the test; it
// is reset before the dispatches that are counted.
seen_call g_seen;
bool g_throw = false;

class packetc2l_enter_southsea_treasurehunt_factory
    : public client_packet_factory<packetc2l_enter_southsea_treasurehunt> {
 public:
  bool packet_process(boost::shared_ptr<peer_tcp>, boost::shared_ptr<i_game_player> player,
                      boost::shared_ptr<packetc2l_enter_southsea_treasurehunt> msg) override {
    // The block returns true from inside the guard. An exception thrown in it is caught there, and
    // control goes on to the return false below, so a failing handler reads as a packet not
    // handled.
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
  // The logger is a local, so the global pointer has to be cleared before the test ends; the last
  // line does that.
  set_logger(&log);
  enable_object_factory registry;
  auto request = boost::make_shared<packetc2l_enter_southsea_treasurehunt_factory>();
  const int request_id = fish_protocols::e_mst_c2l_enter_southsea_treasurehunt;
  const int reply_id = fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result;
  registry.regedit_object(request_id, request);
  // A second factory under a taken id: one error line is logged, and the lookup below still gives
  // the first factory.
  registry.regedit_object(request_id, boost::make_shared<packetc2l_enter_southsea_treasurehunt_factory>());
  registry.regedit_object(reply_id, boost::make_shared<packetl2c_enter_southsea_treasurehunt_result_factory>());
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_EQ(log.errors[0], "enable_object_factory.regedit_object, " + std::to_string(request_id) + " 已经存在");
  EXPECT_EQ(registry.find_factory(request_id), request);

  // create_object hands back an untyped pointer, so the static cast is right only because the id
  // fixes the message type.
  auto reply = boost::static_pointer_cast<packetl2c_enter_southsea_treasurehunt_result>(registry.create_object(reply_id));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->packet_id(), reply_id);
  // An id without a factory gives null, not an exception.
  EXPECT_FALSE(registry.create_object(1));

  auto reply_factory = registry.find_factory(reply_id);
  EXPECT_FALSE(reply_factory->has_handler());
  EXPECT_TRUE(request->has_handler());
  // A reply factory has no handler, so dispatch reports false and needs neither peer nor player.
  EXPECT_FALSE(reply_factory->dispatch(nullptr, nullptr, reply));

  auto msg = request->create();
  // A made-up address with a deleter that does nothing stands in for a player. That works because
  // the handler only stores and compares the pointer; following it would crash.
  auto player = boost::shared_ptr<i_game_player>(reinterpret_cast<i_game_player*>(0x1000), [](i_game_player*) {});
  g_seen = {};
  g_throw = false;
  EXPECT_TRUE(request->dispatch(boost::shared_ptr<void>(), player, msg));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.player, player.get());
  EXPECT_EQ(static_cast<void*>(g_seen.msg), msg.get());
  // The factory overrides just the form that takes a player. The forms by id and by peer report
  // false, and the call count stays at 1.
  EXPECT_FALSE(request->dispatch_by_id(boost::shared_ptr<void>(), 5, msg));
  EXPECT_FALSE(request->dispatch_peer(boost::shared_ptr<void>(), msg));
  EXPECT_EQ(g_seen.calls, 1);

  g_throw = true;
  EXPECT_FALSE(request->dispatch(boost::shared_ptr<void>(), player, msg)) << "exception caught in the handler";

  registry.close();
  // Closing drops the factories from the registry, though the test's own pointer still keeps the
  // request factory alive.
  EXPECT_FALSE(registry.find_factory(request_id));
  EXPECT_FALSE(registry.create_object(reply_id));
  set_logger(nullptr);
}

TEST(PacketManager, RegeditPacketFilesUnderDefaultId) {
  // No id is passed: the packet is filed under the default id of its message type. The third
  // argument chooses the registry, and the second check shows that the two managers do not share
  // their factories.
  regedit_packet<packetl2c_enter_southsea_treasurehunt_result, packetl2c_enter_southsea_treasurehunt_result_factory,
                 robot_packet_manager>();
  EXPECT_TRUE(robot_packet_manager::get_instance()->find_factory(
      fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result));
  EXPECT_FALSE(packet_manager::get_instance()->find_factory(
      fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result));
}

// The module's registry: its packet lists first, then a factory for every other packet
// the catalogue marks registered, each of the packet's own message type, with a handler
// exactly where a list has a client line; no packet id is in two lists.
TEST(PacketRegistry, FilledFromTheModulesListsAndTheCatalogue) {
  enable_object_factory registry;
  std::set<int32_t> handled;
  std::set<int32_t> listed;
  std::vector<std::string> wrong;
  for (packet_list list : module_packet_lists()) {
    for (const packet_line& line : list()) {
      // The set spans all lists, so an id repeated within one list or across two is reported.
      if (!listed.insert(line.packet_id).second) wrong.push_back(std::string("listed twice: ") + line.message);
      // A line marked never has no handler; the other ids are remembered and matched against
      // has_handler below.
      if (line.when != packet_when::never) handled.insert(line.packet_id);
    }
    // The lists go in first, because the fill after them adds only packets that have no factory
    // yet.
    regedit_packet_lines(list(), registry);
  }
  const std::size_t filed = fill_packet_registry(registry);
  std::size_t registered = 0;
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
    // Descriptors are compared by address, which works because each generated message type has a
    // single descriptor.
    if (!msg || msg->GetDescriptor() != packet.descriptor) wrong.push_back("wrong message: " + packet.descriptor->name());
    if (factory && factory->has_handler() != (handled.count(id) > 0))
      wrong.push_back("handler mismatch: " + packet.descriptor->name());
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  // With 3 listed packets and 10 registered ones the fill would have to file 7; any other sum
  // means that a packet was skipped or that a listed one is not marked registered.
  EXPECT_EQ(filed + listed.size(), registered);
  // Registered and unregistered packets together make up the whole catalogue.
  EXPECT_EQ(registered + std::size(fish_protocols::kUnregisteredPackets), fish_protocols::packet_catalogue().size());
  EXPECT_EQ(fill_packet_registry(registry), 0u) << "a second fill finds every packet filed";
}

// A packet line stores a plain function pointer, hence these two small functions. The request
// factory has a handler and the reply factory has none, which is how the test below tells them
// apart.
boost::shared_ptr<factory_base> make_request_factory() {
  return boost::make_shared<packetc2l_enter_southsea_treasurehunt_factory>();
}
boost::shared_ptr<factory_base> make_reply_factory() {
  return boost::make_shared<packetl2c_enter_southsea_treasurehunt_result_factory>();
}

// A line whose packet id is taken, by an earlier line of the list or by a factory filed
// before, is logged with the registry's duplicate line and leaves the first factory filed.
TEST(PacketRegistry, ASecondLineForAnIdIsLoggedAndChangesNothing) {
  const int request = fish_protocols::e_mst_c2l_enter_southsea_treasurehunt;
  const int reply = fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result;
  const packet_line request_line = {request, "request", packet_when::in_lobby, &make_request_factory};
  const packet_line reply_line = {reply, "reply", packet_when::never, &make_reply_factory};
  // Pairs the request's id with the reply's factory, so if it ever replaced the first factory,
  // has_handler would turn false for that id.
  const packet_line reply_under_request_id = {request, "reply", packet_when::never, &make_reply_factory};
  struct list_case {
    const char* name;
    std::vector<packet_line> filed_before;
    std::vector<packet_line> lines;
    std::vector<int> logged;  // the ids logged as taken, in order
  };
  const list_case cases[] = {
      {"distinct ids", {}, {request_line, reply_line}, {}},
      {"an id twice in one list", {}, {request_line, reply_under_request_id, reply_line}, {request}},
      {"an id another list filed", {request_line}, {reply_under_request_id, reply_line}, {request}},
      {"a list filed twice", {request_line, reply_line}, {request_line, reply_line}, {request, reply}},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.name);
    enable_object_factory registry;
    // Filed before the recording logger is set, so the log holds only what the second list causes.
    regedit_packet_lines(c.filed_before, registry);
    // Null in the rows that file nothing beforehand; the identity check below is then skipped.
    const boost::shared_ptr<factory_base> first = registry.find_factory(request);
    RecordingLogger log;
    set_logger(&log);
    regedit_packet_lines(c.lines, registry);
    // The log ends with this pass of the loop, so the global pointer is cleared before the checks.
    set_logger(nullptr);
    std::vector<std::string> expected;
    for (int id : c.logged) expected.push_back("enable_object_factory.regedit_object, " + std::to_string(id) + " 已经存在");
    EXPECT_EQ(log.errors, expected);
    if (first) {
      EXPECT_EQ(registry.find_factory(request), first);
    }
    ASSERT_TRUE(registry.find_factory(request));
    EXPECT_TRUE(registry.find_factory(request)->has_handler()) << "the request's own factory stays";
    // Each row files a reply line, so this lookup has a factory to ask.
    EXPECT_FALSE(registry.find_factory(reply)->has_handler());
  }
}

}  // namespace registry_test
