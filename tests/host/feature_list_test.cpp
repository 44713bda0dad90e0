// The feature list: every feature's declaration, the walk that finds every id two
// declarations share, and the start-up's feature steps (packet lines, registration hooks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

#include "fish_bombfairyland.pb.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/data/data_sys.h"
#include "game_brinemor/base/system_registry.h"
#include "sshare/frame/logger.h"

// The mini games' declaration (systems/mini_games/), whose packet family a crafted
// feature repeats below.
const feature& mini_games_feature();

namespace feature_list_test {
namespace {

// A template, so that one definition gives a distinct system type for each id a test needs:
// probe_system<5> meets PlayerStatMgr's id and probe_system<14> meets DataSys's.
template <int Id>
struct probe_system : game_sys_base {
  GAME_SYS_TYPE(Id)
};
// Only the address goes into the item effect lines below. The checks compare the item ids, so two
// lines may share this one function and still count as different effects.
void no_effect(fish_space::item_owner&, int64_t, int32_t) {}

// Per-player counterpart of probe_system. It adds a static create() that returns the base pointer,
// which the probes on server-wide lines do without.
template <int Id>
struct player_probe : game_sys_base {
  GAME_SYS_TYPE(Id)
  static boost::shared_ptr<game_sys_base> create() { return boost::make_shared<player_probe>(); }
};

// Keeps every line logged at any level.
struct AllLevelsLog : CLOG {
  std::vector<std::string> lines;
  // Formats into a fixed buffer: vsnprintf cuts the text to 255 characters plus the terminator, so
  // a longer line is stored shortened and would not equal its full text in a test. The list is
  // used up by the call, and ending it stays with the caller.
  void keep(const char* fmt, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, fmt, args);
    lines.push_back(text);
  }
// Makes the three overrides of one level, so KEEP_LEVEL(crit) defines crit, critStr and critFmt.
// The Fmt form opens and closes its own va_list around keep, while infoFmtV further down passes on
// a list its caller owns. The level itself is not stored, so an empty lines vector means that none
// of these methods was called.
#define KEEP_LEVEL(level)                                              \
  void level(const char* text) override { lines.push_back(text); }    \
  void level##Str(const std::string& text) override { lines.push_back(text); } \
  void level##Fmt(const char* fmt, ...) override {                     \
    va_list args;                                                      \
    va_start(args, fmt);                                               \
    keep(fmt, args);                                                   \
    va_end(args);                                                      \
  }
  KEEP_LEVEL(crit)
  KEEP_LEVEL(error)
  KEEP_LEVEL(warn)
  KEEP_LEVEL(info)
  KEEP_LEVEL(debug)
#undef KEEP_LEVEL
  void infoFmtV(const char* fmt, va_list args) override { keep(fmt, args); }
};

// Turns the faults into their report texts in the order the check returns them, so one vector
// comparison covers the number, the wording and the order of the faults.
std::vector<std::string> fault_texts(std::span<const feature* const> features) {
  std::vector<std::string> texts;
  for (const feature_fault& fault : check_feature_list(features)) texts.push_back(fault.text());
  return texts;
}

TEST(FeatureList, TheModulesListHasNoFaultAndNamesEverySystemOnce) {
  EXPECT_EQ(fault_texts(module_features()), std::vector<std::string>());
  std::size_t global = 0;
  std::size_t player = 0;
  std::vector<std::string> wrong;
  for (const feature* f : module_features()) {
    // Pairs each set of lines with the counter it feeds, so the same body checks server-wide and
    // per-player systems while the two totals stay apart.
    for (auto [set, count] : {std::pair{f->global_systems, &global}, std::pair{f->player_systems, &player}}) {
      for (const system_line& line : set) {
        ++*count;
        // Builds a real system from the line, because the id the line declares can only be held
        // against the id the object itself reports. Mismatches are collected and not asserted
        // here, so one run names every wrong line.
        const boost::shared_ptr<game_sys_base> made = line.make();
        if (made->get_sys_type() != line.type()) wrong.push_back(std::string(f->name) + ": " + line.name);
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << "type id of the line differs from the system's: " << ::testing::PrintToString(wrong);
  // Fixed totals: adding or removing a system line in a feature means changing these numbers too.
  // The two size checks after them then tie the joined lists to the same sums, so a line lost
  // while joining shows up even when the features are right.
  EXPECT_EQ(global, 25u);
  EXPECT_EQ(player, 14u);
  EXPECT_EQ(global_systems().size(), global);
  EXPECT_EQ(player_systems().size(), player);
  // The place in the list matters because packets are filed and registration hooks run in list
  // order.
  EXPECT_STREQ(module_features().front()->name, "player");
}

// The dragon palace's ten lines are its feature's alone: no core list and no other feature
// holds one of their ids.
TEST(FeatureList, TheDragonPalacesTenLinesAreItsOwn) {
  // Written in the order of the feature's lines, each 10xxx id followed by its 16xxx partner. The
  // final comparison is between vectors, so a changed order fails as well as a lost or repeated
  // line.
  const std::vector<int32_t> ids = {10148, 16137, 10149, 16138, 10150, 16139, 10151, 16140, 10152, 16141};
  std::vector<int32_t> own;
  std::vector<std::string> elsewhere;
  for (const feature* f : module_features()) {
    // A feature without packet lines has a null function here, and calling it would crash.
    if (!f->packets) continue;
    for (const packet_line& line : f->packets()) {
      const bool palace = std::find(ids.begin(), ids.end(), line.packet_id) != ids.end();
      if (!palace) continue;
      // The name is a C string, so it is wrapped to compare the characters and not two pointers.
      if (std::string(f->name) == "dragon_grade") {
        own.push_back(line.packet_id);
      } else {
        elsewhere.push_back(f->name);
      }
    }
  }
  // The core lists are not part of any feature and need their own walk. A hit here is recorded
  // under the line's message, as there is no feature name to give.
  for (packet_list list : module_packet_lists()) {
    for (const packet_line& line : list()) {
      if (std::find(ids.begin(), ids.end(), line.packet_id) != ids.end()) elsewhere.push_back(line.message);
    }
  }
  EXPECT_EQ(own, ids);
  EXPECT_TRUE(elsewhere.empty()) << ::testing::PrintToString(elsewhere);
}

// The ids of a feature's own lines, in list order, and who else holds one of them (a core
// list's message or another feature's name).
struct claimed_ids {
  std::vector<int32_t> own;
  std::vector<std::string> elsewhere;
};
// Sorts each line that carries one of the given ids by its holder. An owner name that matches no
// feature leaves own empty, so a misspelt name fails the caller's comparison and does not pass
// unnoticed.
claimed_ids claims_of(const std::string& owner, const std::vector<int32_t>& ids) {
  claimed_ids claims;
  const auto listed = [&ids](int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  for (const feature* f : module_features()) {
    if (!f->packets) continue;
    for (const packet_line& line : f->packets()) {
      if (!listed(line.packet_id)) continue;
      // Here owner is a std::string, so this compares text without a wrapper.
      if (f->name == owner) {
        claims.own.push_back(line.packet_id);
      } else {
        claims.elsewhere.push_back(f->name);
      }
    }
  }
  for (packet_list list : module_packet_lists()) {
    for (const packet_line& line : list()) {
      if (listed(line.packet_id)) claims.elsewhere.push_back(line.message);
    }
  }
  return claims;
}

// The legendary-kun palace's eleven lines (the table's boss countdown among them) are its
// feature's alone.
TEST(FeatureList, TheLegendaryPalacesElevenLinesAreItsOwn) {
  // The declared order, not the numeric one: 10195 and 16189 stand before 10194 and 16188, and
  // 16191 comes last. Sorting this list would break the comparison.
  const std::vector<int32_t> ids = {10192, 16185, 10193, 16186, 10195, 16189, 10194, 16188, 10198, 16192, 16191};
  const claimed_ids claims = claims_of("legendaryfish_grade", ids);
  EXPECT_EQ(claims.own, ids);
  EXPECT_TRUE(claims.elsewhere.empty()) << ::testing::PrintToString(claims.elsewhere);
}

// The south-sea treasure hunt's ten lines are its feature's alone.
TEST(FeatureList, TheTreasureHuntsTenLinesAreItsOwn) {
  const std::vector<int32_t> ids = {10176, 16169, 10173, 16166, 10174, 16167, 10172, 16165, 10175, 16168};
  // An id repeated inside the owner itself is caught too, since own would then be longer than ids.
  const claimed_ids claims = claims_of("south_sea_treasure_hunt", ids);
  EXPECT_EQ(claims.own, ids);
  EXPECT_TRUE(claims.elsewhere.empty()) << ::testing::PrintToString(claims.elsewhere);
}

// The second activity set's families: each one's lines are its feature's alone, in list
// order, and the feature's start-up step files a factory under every id, a handler for each
// request alone.
TEST(FeatureList, TheSecondActivitySetsFamiliesAreTheirFeaturesOwn) {
  // requests is a subset of ids. An id left out of it must still have a factory, but one without a
  // handler: for grand_prix that is 16147 and 16146, while 10179 must have one.
  struct family {
    const char* owner;
    std::vector<int32_t> ids;
    std::vector<int32_t> requests;
  };
  const family families[] = {
      {"grand_prix", {10179, 16147, 16146}, {10179}},
      {"qualifying", {10216, 16221, 10217, 16222, 10218, 16223}, {10216, 10217, 10218}},
      {"operation_activity", {10191}, {10191}},
  };
  for (const family& f : families) {
    SCOPED_TRACE(f.owner);
    const claimed_ids claims = claims_of(f.owner, f.ids);
    EXPECT_EQ(claims.own, f.ids);
    EXPECT_TRUE(claims.elsewhere.empty()) << ::testing::PrintToString(claims.elsewhere);
    // The iterators come from separate calls and are used after those calls end. This holds only
    // while module_features() gives access to one lasting list; returning a container by value
    // would leave them pointing into destroyed copies.
    const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                       [&](const feature* d) { return std::string(d->name) == f.owner; });
    // Stops the test before the end iterator would be dereferenced below.
    ASSERT_NE(declared, module_features().end());
    // A new registry for each family, so a factory filed for an earlier one cannot satisfy the
    // lookups.
    enable_object_factory registry;
    const feature* const list[] = {*declared};
    regedit_feature_packets(list, registry);
    for (int32_t id : f.ids) {
      const boost::shared_ptr<factory_base> filed = registry.find_factory(id);
      // Fatal, because the pointer is dereferenced two lines further on.
      ASSERT_TRUE(filed) << id;
      const bool request = std::find(f.requests.begin(), f.requests.end(), id) != f.requests.end();
      EXPECT_EQ(filed->has_handler(), request) << id;
    }
  }
}

// A packet no core list holds, for lines of crafted features.
constexpr int32_t kFreePacketId = 99001;
packet_lines free_packet_lines() {
  // Static, so the lines outlive the call that hands them out. The factory is null because these
  // lines only go through the fault check; lines that are to be filed need a real one, as in
  // probe_packet_lines.
  static const packet_line lines[] = {{kFreePacketId, "probe", packet_when::never, nullptr}};
  return lines;
}

// A feature line on the id of the core's packetc2l_hit_fish, and one on the id of the
// mini games' shell lottery.
packet_lines core_id_lines() {
  static const packet_line lines[] = {{10104, "probe", packet_when::never, nullptr}};
  return lines;
}
packet_lines shell_id_lines() {
  static const packet_line lines[] = {{10202, "probe", packet_when::never, nullptr}};
  return lines;
}

TEST(FeatureList, FindsEveryIdTwoDeclarationsShareBeforeAnythingIsRegistered) {
  const system_line data[] = {BRINE_GLOBAL_SYSTEM(DataSys)};
  const system_line global_five[] = {BRINE_GLOBAL_SYSTEM(probe_system<5>)};
  // PlayerStatMgr's type id is 5, the same as the server-wide probe's above: both kinds of system
  // draw on one range of ids, so this pair must be reported.
  const system_line player_five[] = {BRINE_PLAYER_SYSTEM(PlayerStatMgr)};
  // The two probes have different type ids, 901 and 902, but both ask for creation place 4, so the
  // place is the only thing that clashes. fifth_b moves the second probe to place 5, and the fault
  // must vanish.
  const system_line fourth_a[] = {BRINE_PLAYER_SYSTEM_AT(player_probe<901>, 4)};
  const system_line fourth_b[] = {BRINE_PLAYER_SYSTEM_AT(player_probe<902>, 4)};
  const system_line fifth_b[] = {BRINE_PLAYER_SYSTEM_AT(player_probe<902>, 5)};
  const item_effect_line card_effect[] = {{151, &no_effect}};
  const item_effect_line other_effect[] = {{152, &no_effect}};
  const event_type core_event[] = {{20, "int"}};
  const event_type own_event[] = {{900, "int"}};
  const char* const arena_table[] = {"Fish_ArenaTaskCFG"};
  const char* const unknown_table[] = {"Fish_NoSuchCFG"};
  const std::string* const arena_collection[] = {&tbl_arenaMatchPlayer};

  const feature data_a{.name = "a", .global_systems = data};
  const feature data_b{.name = "b", .global_systems = data};
  const feature five_global{.name = "a", .global_systems = global_five};
  const feature five_player{.name = "b", .player_systems = player_five};
  const feature core_packets{.name = "a", .packets = &fish_logic_packet_lines};
  const feature free_a{.name = "a", .packets = &free_packet_lines};
  const feature free_b{.name = "b", .packets = &free_packet_lines};
  const feature core_id_a{.name = "a", .packets = &core_id_lines};
  const feature shell_id_b{.name = "b", .packets = &shell_id_lines};
  const feature core_event_a{.name = "a", .events = core_event};
  const feature own_event_a{.name = "a", .events = own_event};
  const feature own_event_b{.name = "b", .events = own_event};
  const feature table_a{.name = "a", .tables = arena_table};
  const feature table_b{.name = "b", .tables = arena_table};
  const feature unknown{.name = "a", .tables = unknown_table};
  const feature collection_a{.name = "a", .collections = arena_collection};
  const feature collection_b{.name = "b", .collections = arena_collection};
  // Lists hold pointers, so this one object can stand in a list twice to give the repeated name.
  const feature same_name{.name = "a"};
  // Repeats one declaration each of data_a, event_c and table_d. Placed last in its case, it
  // yields three faults at once, each naming the earlier feature first and b second.
  const feature all_b{.name = "b", .global_systems = data, .events = own_event, .tables = arena_table};
  const feature free_c{.name = "c", .packets = &free_packet_lines};
  const feature event_c{.name = "c", .events = own_event};
  const feature table_d{.name = "d", .tables = arena_table};
  const feature collection_e{.name = "e", .collections = arena_collection};
  const feature place_a{.name = "a", .player_systems = fourth_a};
  const feature place_b{.name = "b", .player_systems = fourth_b};
  const feature next_place_b{.name = "b", .player_systems = fifth_b};
  const feature effect_a{.name = "a", .item_effects = card_effect};
  const feature effect_b{.name = "b", .item_effects = card_effect};
  const feature other_effect_b{.name = "b", .item_effects = other_effect};

  // Built from the core list itself, so the expected faults follow when that list gains or loses a
  // line. Every one of its lines must be reported, with the same message on both sides.
  std::vector<std::string> every_core_packet;
  for (const packet_line& line : fish_logic_packet_lines()) {
    const std::string id = std::to_string(line.packet_id);
    every_core_packet.push_back("packet id " + id + ": declared by core (" + line.message + ") and again by a (" +
                                line.message + ")");
  }
  // An empty faults vector is a real expectation: the check must stay silent on that list.
  struct list_case {
    const char* name;
    std::vector<const feature*> features;
    std::vector<std::string> faults;
  };
  const list_case cases[] = {
      {"one system in two features", {&data_a, &data_b},
       {"system type id 14: declared by a (DataSys) and again by b (DataSys)"}},
      {"a per-player id taken by a server-wide system", {&five_global, &five_player},
       {"system type id 5: declared by a (probe_system<5>) and again by b (PlayerStatMgr)"}},
      {"a feature repeating a core family", {&core_packets}, every_core_packet},
      {"one packet in two features", {&free_a, &free_b},
       {"packet id 99001: declared by a (probe) and again by b (probe)"}},
      {"a feature family's line on a core family's id", {&core_id_a},
       {"packet id 10104: declared by core (packetc2l_hit_fish) and again by a (probe)"}},
      {"a line on an id of the mini games' family", {&mini_games_feature(), &shell_id_b},
       {"packet id 10202: declared by mini_games (packetc2l_req_lottery_mysterous_shell) and again by b (probe)"}},
      {"a core event id", {&core_event_a}, {"event id 20: declared by core and again by a"}},
      {"one event in two features", {&own_event_a, &own_event_b}, {"event id 900: declared by a and again by b"}},
      {"one table in two features", {&table_a, &table_b}, {"table Fish_ArenaTaskCFG: declared by a and again by b"}},
      {"a table the list does not hold", {&unknown},
       {"a: table Fish_NoSuchCFG is not in the table list and the load order"}},
      {"one collection in two features", {&collection_a, &collection_b},
       {"collection arenaMatchPlayer: declared by a and again by b"}},
      {"one name twice", {&same_name, &same_name}, {"feature name a: declared by a and again by a"}},
      {"two per-player systems on one creation place", {&place_a, &place_b},
       {"creation place 4: declared by a (player_probe<901>) and again by b (player_probe<902>)"}},
      {"two creation places", {&place_a, &next_place_b}, {}},
      {"one item's effect in two features", {&effect_a, &effect_b},
       {"item effect of item 151: declared by a and again by b"}},
      {"effects of two items", {&effect_a, &other_effect_b}, {}},
      {"every fault of a list, in walking order", {&data_a, &event_c, &table_d, &all_b},
       {"system type id 14: declared by a (DataSys) and again by b (DataSys)",
        "event id 900: declared by c and again by b", "table Fish_ArenaTaskCFG: declared by d and again by b"}},
      {"distinct declarations", {&data_a, &five_player, &free_c, &table_d, &collection_e}, {}},
  };
  // A failed EXPECT does not end the loop, so each case is run and reports under its own name.
  for (const list_case& c : cases) EXPECT_EQ(fault_texts(c.features), c.faults) << c.name;
}

// Two features' factories for one packet id: the first stays filed, the second is logged
// with the registry's duplicate line; a feature without packets files nothing.
const google::protobuf::Message& probe_message() {
  // default_instance() refers to one object that generated message classes keep for the life of
  // the program, so the reference stays valid after the return.
  return fish_protocols::packetl2c_enter_southsea_treasurehunt_result::default_instance();
}
// Makes a new object on each call, which is what lets the test below tell by pointer whether the
// first factory stayed or was replaced.
boost::shared_ptr<factory_base> make_probe_factory() { return boost::make_shared<catalogue_factory>(probe_message()); }
packet_lines probe_packet_lines() {
  static const packet_line lines[] = {{kFreePacketId, "probe", packet_when::never, &make_probe_factory}};
  return lines;
}

TEST(FeatureStartup, FeaturePacketsAreFiledInListOrderAndASecondIdIsLogged) {
  AllLevelsLog log;
  set_logger(&log);
  enable_object_factory registry;
  const feature first{.name = "first", .packets = &probe_packet_lines};
  const feature none{.name = "none"};
  const feature second{.name = "second", .packets = &probe_packet_lines};
  // The feature without packets is in the list on purpose, to show that the walk skips its null
  // function.
  const feature* const list[] = {&first, &none};
  regedit_feature_packets(list, registry);
  const boost::shared_ptr<factory_base> filed = registry.find_factory(kFreePacketId);
  ASSERT_TRUE(filed);
  EXPECT_TRUE(log.lines.empty());

  // Goes into the same registry through a second call, so the clash is with what is already filed
  // there and not within one list.
  const feature* const again[] = {&second};
  regedit_feature_packets(again, registry);
  EXPECT_EQ(registry.find_factory(kFreePacketId), filed);
  // Exactly one line, compared byte for byte, so the Chinese text (the id "already exists") must
  // match the registry's wording and encoding.
  EXPECT_EQ(log.lines, std::vector<std::string>{"enable_object_factory.regedit_object, 99001 已经存在"});
  set_logger(nullptr);
}

// Hooks are plain functions and can capture nothing, so they report through these two globals.
// They outlive a test, which is why the hook list is cleared before the run.
std::vector<std::string> g_hooks;
CEventManager* g_seen_events = nullptr;
void hook_a(const feature_setup& setup) {
  g_hooks.push_back("a");
  g_seen_events = setup.events;
}
void hook_b(const feature_setup&) { g_hooks.push_back("b"); }

TEST(FeatureStartup, RegistrationHooksRunOnceEachInListOrder) {
  const feature b{.name = "b", .init = &hook_b};
  const feature silent{.name = "silent"};
  const feature a{.name = "a", .init = &hook_a};
  // b stands before a, so the expected order could not come from sorting by name, and the feature
  // between them has no hook to call.
  const feature* const list[] = {&b, &silent, &a};
  // An invented address that is only handed on and compared. Nothing may dereference it, so a hook
  // added here must not use the event manager.
  CEventManager* const events = reinterpret_cast<CEventManager*>(0x1000);
  g_hooks.clear();
  run_feature_inits(list, feature_setup{events});
  EXPECT_EQ(g_hooks, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(g_seen_events, events);
}

// A taken type id: the registered system stays and keeps its hooks, the second is not
// attached, and nothing is logged.
TEST(GameSysMgr, ASecondSystemForATakenIdChangesNothingAndLogsNothing) {
  AllLevelsLog log;
  set_logger(&log);
  game_sys_mgr registry;
  // Takes id 14, the one DataSys declares, so the registration order below decides which of the
  // two is kept.
  const auto first = boost::make_shared<probe_system<14>>();
  const auto second = boost::make_shared<DataSys>();
  registry.regedit_sys(first);
  registry.regedit_sys(second);
  EXPECT_EQ(registry.sys_count(), 1u);
  EXPECT_EQ(registry.find_sys(14), first);
  EXPECT_EQ(first->get_owner(), &registry);
  // The owner is set when a system is attached, so a null owner shows that the refused system was
  // left untouched and not merely missing from the count.
  EXPECT_EQ(second->get_owner(), nullptr);
  EXPECT_TRUE(log.lines.empty()) << ::testing::PrintToString(log.lines);
  // The log lives in this function, so the global logger has to let go of it before the test
  // returns.
  set_logger(nullptr);
}

}  // namespace
}  // namespace feature_list_test
