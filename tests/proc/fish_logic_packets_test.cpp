// The table-play messages' factories in packet_manager (the core's family and the mini
// games' family): one line per message with its packet id and whether it has a handler;
// the handler convention around a body (an unbound host player, exceptions of every form,
// a missing reply or system).
#include <gtest/gtest.h>

#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/server_log.h"
#include "packet_table_check.h"
#include "seat_doubles.h"
#include "proc_test_logs.h"
#include "fish_protocol.pb.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/packet_registry.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "game_brinemor/systems/mini_games/mini_games_packets.h"
#include "host/host_support.h"
#include "protocol/packet_catalogue.h"
#include "sshare/frame/logger.h"
#include "host/host_records.h"

namespace fish_logic_packets_test {

// The 71 in registration order: the core's table-play family, then the mini games'.
constexpr std::size_t kCoreLines = 54;
// Order matters: indexes 0 to 53 are the core's lines and 54 to 70 the mini games', and the tests
// compare by position. A message added to the schema needs a line here, and kCoreLines and the
// counts 71 and 19 must follow.
const expected_packet kPackets[] = {
    {"packetc2l_get_scene_info", 10100, true},
    {"packetl2c_get_scene_info_result", 15100, false},
    {"packetc2l_hit_fish", 10104, true},
    {"packetc2l_hit_fishs", 10108, true},
    {"packetc2l_manual_fire", 10103, true},
    {"packetc2l_change_rate", 10102, true},
    {"packetc2l_lock_fish", 10109, true},
    {"packetc2l_sync_gold", 10126, true},
    {"packetl2c_bc_enter_seat", 15201, false},
    {"packetl2c_bc_leave_seat", 15202, false},
    {"packetl2c_bc_change_rate", 15203, false},
    {"packetl2c_bc_create_fish", 15204, false},
    {"packetl2c_bc_manual_fire", 15205, false},
    {"packetl2c_bc_fish_die", 15206, false},
    {"packetl2c_bc_bullet_explode", 15222, false},
    {"packetl2c_bc_change_attr", 15207, false},
    {"packetl2c_bc_create_generator", 15208, false},
    {"packetl2c_bc_change_scene", 15209, false},
    {"packetl2c_bc_using_item", 15213, false},
    {"packetl2c_bc_stop_using_item", 15214, false},
    {"packetl2c_bc_changeturret", 15215, false},
    {"packetl2c_bc_lock_fish", 15216, false},
    {"packetl2c_bc_freeze", 15217, false},
    {"packetl2c_bc_fishs_die", 15218, false},
    {"packetl2c_bc_specialfish_die", 15219, false},
    {"packetl2c_bc_change_scene_bg", 15220, false},
    {"packetl2c_bc_scene_time", 15221, false},
    {"packetl2c_bc_hit_fishs", 15223, false},
    {"packetl2c_bc_turret_rotate", 15224, false},
    {"packetl2c_bc_change_max_power", 15225, false},
    {"packetl2c_bc_finish_boss_scene", 15228, false},
    {"packetl2c_bc_table_lottery", 15229, false},
    {"packetl2c_kill_goldfish", 16162, false},
    {"packetl2c_bc_change_jackpot", 15230, false},
    {"packetl2c_robot_enter", 16000, false},
    {"packetl2c_robot_leave", 16100, false},
    {"packetc2l_req_drop_rate", 10128, true},
    {"packetl2c_req_drop_rate_result", 16109, false},
    {"packet_c2l_benefits", 10129, true},
    {"packet_l2c_benefits_result", 16110, false},
    {"packetl2c_bc_table_kill_chipfish", 16119, false},
    {"packetl2c_bc_table_kill_turntablefish", 16148, false},
    {"packetl2c_notify_bullet_explode", 15231, false},
    {"packetc2l_play_ad_reward", 10196, true},
    {"packetl2c_play_ad_reward_result", 16187, false},
    {"packetc2l_receive_redpacket_reward", 10199, true},
    {"packetl2c_receive_redpacket_reward_result", 16193, false},
    {"packetc2l_change_room_rate", 10205, true},
    {"packetl2c_change_room_rate_result", 16190, false},
    {"packetc2l_change_bullet_power", 10229, true},
    {"packetl2c_change_bullet_power_result", 16235, false},
    {"packetl2c_send_item", 16219, false},
    {"packetc2l_receive_tommorrow_reward", 10215, true},
    {"packetl2c_receive_tommorrow_reward_result", 16220, false},
    // The mini games' family (systems/mini_games/), filed after the core's.
    {"packetl2c_bc_trigger_mysterous_shell", 16197, false},
    {"packetc2l_req_lottery_mysterous_shell", 10202, true},
    {"packetl2c_req_lottery_mysterous_shell_result", 16198, false},
    {"packetl2c_bc_mysterous_shell_lottery_result", 16199, false},
    {"packetl2c_bc_trigger_dice_game", 16200, false},
    {"packetc2l_req_lottery_dice_game", 10203, true},
    {"packetl2c_req_lottery_dice_game_result", 16201, false},
    {"packetl2c_bc_dice_game_lottery_result", 16202, false},
    {"packetl2c_bc_trigger_egg_treasure", 16207, false},
    {"packetc2l_egg_treasure_lottery", 10210, true},
    {"packetl2c_egg_treasure_lottery_result", 16208, false},
    {"packetl2c_bc_trigger_treasure_bowl", 16204, false},
    {"packetc2l_treasure_bowl_lottery", 10197, true},
    {"packetl2c_treasure_bowl_lottery_result", 16209, false},
    {"packetl2c_bc_trigger_flood_dragon_fly", 16210, false},
    {"packetc2l_flood_dragon_fly_lottery", 10211, true},
    {"packetl2c_flood_dragon_fly_lottery_result", 16211, false},
};

// All tests share the process-wide registry, which is filled once for the suite. The factory tests
// further down build their own factories instead and leave the registry alone.
class FishLogicPackets : public ::testing::Test {
 protected:
  // Runs once before the first test, not before each: a second registration logs an error for
  // every line, which one test below provokes on purpose.
  static void SetUpTestSuite() { register_table_play(); }
  // As the start-up does: the core's family, then the mini games' feature family.
  static void register_table_play() {
    // The core goes first; the duplicate test expects its log lines in this same order.
    regedit_fish_logic_packets();
    regedit_packet_lines(mini_games_packet_lines(), registry());
  }
  static packet_manager& registry() { return *packet_manager::get_instance(); }
};

// Checks the table against the registry, and then against the schema, so that neither can gain or
// lose a message unnoticed.
TEST_F(FishLogicPackets, EveryMessageIsFiledUnderItsIdWithItsOwnFactory) {
  int handled = 0;
  const std::vector<std::string> wrong = check_filed(kPackets, "a logic message", handled);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(std::size(kPackets), 71u);
  // 14 requests of the core and 5 lotteries of the mini games.
  EXPECT_EQ(handled, 19);

  // The table is the whole schema file's packets.
  std::set<int> in_file;
  // The catalogue is not limited to this schema, so packets are picked by the file their
  // descriptor comes from.
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) {
    if (packet.descriptor->file()->name() == "fish_logic.proto") in_file.insert(static_cast<int>(packet.id));
  }
  // Compared as sets because the schema's order is not the order of registration. Equality works
  // both ways: a schema packet without a line fails, and so does a line that has no schema packet.
  std::set<int> listed;
  for (const expected_packet& line : kPackets) listed.insert(line.id);
  EXPECT_EQ(listed, in_file);
}

// The mini games' lines are their feature's family, declared by the feature and held by no
// core family.
TEST_F(FishLogicPackets, TheMiniGamesLinesAreTheirFeaturesOwnFamily) {
  std::vector<std::pair<std::string, int32_t>> core;
  for (const packet_line& line : fish_logic_packet_lines()) core.emplace_back(line.message, line.packet_id);
  std::vector<std::pair<std::string, int32_t>> family;
  for (const packet_line& line : mini_games_packet_lines()) family.emplace_back(line.message, line.packet_id);
  std::vector<std::pair<std::string, int32_t>> expected_core, expected_family;
  // kCoreLines splits the table: index 53 is the last core line and index 54 the first of the mini
  // games.
  for (std::size_t i = 0; i < std::size(kPackets); ++i) {
    (i < kCoreLines ? expected_core : expected_family).emplace_back(kPackets[i].message, kPackets[i].id);
  }
  EXPECT_EQ(core, expected_core);
  EXPECT_EQ(family, expected_family);
  for (const packet_line& line : mini_games_packet_lines()) {
    EXPECT_NE(line.when, packet_when::seated) << line.message << ": a lottery runs in the lobby too";
  }

  // The feature is found by the address of its packet function. The pointer is asserted before its
  // name is read.
  const feature* mini_games = nullptr;
  for (const feature* f : module_features()) {
    if (f->packets == &mini_games_packet_lines) mini_games = f;
  }
  ASSERT_NE(mini_games, nullptr);
  EXPECT_STREQ(mini_games->name, "mini_games");
}

// Files both families again and checks that each id is reported once, in order, while the registry
// keeps the factories it already had.
TEST_F(FishLogicPackets, ASecondRegistrationLogsEachDuplicateAndChangesNothing) {
  // Holding the factories by shared pointer keeps them alive, so a replacement could not reuse an
  // old address and pass the identity check below.
  std::vector<boost::shared_ptr<factory_base>> before;
  for (const expected_packet& line : kPackets) before.push_back(registry().find_factory(line.id));
  ErrorLines log;
  set_logger(&log);
  register_table_play();
  // The fill runs while errors are still captured. As the log must hold exactly the 71 duplicates,
  // the fill has to pass over ids already filed without logging them.
  const std::size_t catalogue_filed = fill_packet_registry(registry());
  // Detached before the first assertion: log is a local, and an ASSERT that leaves the test must
  // not leave the logger pointing at it.
  set_logger(nullptr);
  // Asserted because the loop below reads log.lines by the table's index.
  ASSERT_EQ(log.lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < std::size(kPackets); ++i) {
    EXPECT_EQ(log.lines[i], "enable_object_factory.regedit_object, " + std::to_string(kPackets[i].id) + " 已经存在");
    // The same pointer, not just an equal factory: the first registration wins.
    EXPECT_EQ(registry().find_factory(kPackets[i].id), before[i]) << kPackets[i].message;
  }
  // registered is a flag, so the sum counts the packets that have it set.
  std::size_t registered = 0;
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) registered += packet.registered;
  // Holds as long as, of the registered packets, just these 71 were in the registry before the
  // fill.
  EXPECT_EQ(catalogue_filed, registered - std::size(kPackets)) << "the catalogue fills only the rest";
}

// An unbound host player is not an error: dispatch answers true without running the handler and
// without sending anything.
TEST_F(FishLogicPackets, AHostPlayerWithoutALogicPlayerGetsNothingAndTrue) {
  auto host = boost::make_shared<host::host_player>(41, "unbound");
  for (const expected_packet& line : kPackets) {
    if (!line.handled) continue;
    boost::shared_ptr<factory_base> factory = registry().find_factory(line.id);
    // create() supplies an empty message of the line's own type, which is enough because no
    // handler body gets to read it.
    EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), host, factory->create())) << line.message;
  }
  // Checked once after the loop, so it covers all 19 handled lines.
  EXPECT_TRUE(host->sent().empty());
}

// A handler body that fails in the form the test asks for (the missing reply is one the
// registry never holds).
enum class failure { none, pointer, std_value, other_value, null_pointer, missing_reply, missing_sys };
// The body is a template argument and cannot carry state, so the test tells it how to fail through
// this global.
failure g_failure = failure::none;
// Counts runs of the body. One run per dispatch proves that a false answer comes from the failure
// and not from a skipped body.
int g_bodies = 0;

// Fails as g_failure says, otherwise returns true. The two missing cases depend on require_reply
// and require_sys throwing; if either returned, the body would reach its end and answer true.
bool failing_body(fish_space::logic_player& player, const boost::shared_ptr<i_game_player>&,
                  const boost::shared_ptr<fish_protocols::packetc2l_hit_fish>&) {
  ++g_bodies;
  switch (g_failure) {
    case failure::none: break;
    // Throws the address of a heap object, so a handler for std::exception by reference does not
    // match; it takes one for the pointer type.
    case failure::pointer: throw new std::runtime_error("logic_pos::clamp");
    case failure::std_value: throw std::invalid_argument("bad argument");
    case failure::other_value: throw 42;
    // The cast gives the null its type, so it reaches the same handler as a real exception
    // pointer. That handler has to test the pointer before asking for its text.
    case failure::null_pointer: throw static_cast<std::exception*>(nullptr);
    case failure::missing_reply: (void)require_reply<fish_protocols::packetl2c_get_airdrop_list_result>(); break;
    case failure::missing_sys: (void)require_sys<fish_medium_grade::MediumGradeSys>(*GlobalSysMgr::get_instance()); break;
  }
  (void)player;
  return true;
}
using failing_factory = fish_logic_factory<fish_protocols::packetc2l_hit_fish, &failing_body, packet_when::in_lobby>;

// One dispatch for each form of failure, each with a fresh record list. Whatever was thrown, the
// frame has to turn it into a single record with a fixed or carried text.
TEST_F(FishLogicPackets, AnExceptionOfAnyFormIsOneErrorRecordAndFalse) {
  auto host = boost::make_shared<host::host_player>(42, "bound");
  boost::shared_ptr<fish_space::logic_player> player = fish_space::logic_player::create();
  // Bound in both directions. Without this, dispatch would treat the host player as unbound and
  // answer true before the body ran.
  player->set_player(host);
  host->set_phandler(player);
  // Its column is in_lobby, so the body runs although this player sits at no table.
  failing_factory factory;
  struct failure_case {
    failure form;
    bool answer;
    const char* text;  // the record's text; null: no record
  };
  const std::string reply_id = std::to_string(fish_protocols::e_mst_l2c_get_airdrop_list_result);
  // Kept in a named string because the case table stores its c_str(), which must stay valid
  // through the loop.
  const std::string missing_reply = "reply " + reply_id + " cannot be created";
  const failure_case cases[] = {
      {failure::none, true, nullptr},
      {failure::pointer, false, "logic_pos::clamp"},
      {failure::std_value, false, "bad argument"},
      {failure::other_value, false, kServerLogUnknownException},
      {failure::null_pointer, false, "null exception"},
      {failure::missing_reply, false, missing_reply.c_str()},
      {failure::missing_sys, false, "system 29 is absent"},
  };
  for (const failure_case& c : cases) {
    ServerRecords records;
    g_failure = c.form;
    g_bodies = 0;
    auto msg = boost::make_shared<fish_protocols::packetc2l_hit_fish>();
    EXPECT_EQ(factory.dispatch(boost::shared_ptr<void>(), host, msg), c.answer) << static_cast<int>(c.form);
    EXPECT_EQ(g_bodies, 1);
    // The body that does not fail must leave no record, and there is then no text to compare.
    if (!c.text) {
      EXPECT_TRUE(records.records().empty());
      continue;
    }
    // Asserted, since the next lines read the first record.
    ASSERT_EQ(records.records().size(), 1u) << c.text;
    EXPECT_EQ(records.records()[0].severity, 3);
    EXPECT_EQ(records.records()[0].text, c.text);
  }
  // Cleared so that a later dispatch of this body would not fail by accident.
  g_failure = failure::none;
  EXPECT_TRUE(host->sent().empty());
}

int g_runs = 0;
// Does nothing but count, so the number of runs shows whether the frame let the call through.
bool counting_body(fish_space::logic_player&, const boost::shared_ptr<i_game_player>&,
                   const boost::shared_ptr<fish_protocols::packetc2l_hit_fish>&) {
  ++g_runs;
  return true;
}

// The frame checks a line's column once: a seated line runs only for a player at a
// table, an in-lobby line for any bound player; either answers true.
TEST_F(FishLogicPackets, TheFrameRunsALineOnlyWhenItsColumnAllows) {
  auto host = boost::make_shared<host::host_player>(44, "bound");
  boost::shared_ptr<fish_space::logic_player> player = fish_space::logic_player::create();
  player->set_player(host);
  host->set_phandler(player);
  // Stands in for a seat: the player is given its address, so it has to outlive his stay.
  module_test::PlayerTable table(1);
  // Both factories share message and body and differ in the column alone, so any difference in
  // runs comes from the column.
  const boost::shared_ptr<factory_base> seated =
      boost::make_shared<fish_logic_factory<fish_protocols::packetc2l_hit_fish, &counting_body, packet_when::seated>>();
  const boost::shared_ptr<factory_base> in_lobby =
      boost::make_shared<fish_logic_factory<fish_protocols::packetc2l_hit_fish, &counting_body, packet_when::in_lobby>>();
  struct column_case {
    const char* name;
    const boost::shared_ptr<factory_base>* factory;
    bool at_table;
    int runs;
  };
  const column_case cases[] = {
      {"seated line, at no table", &seated, false, 0},
      {"seated line, at a table", &seated, true, 1},
      {"in-lobby line, at no table", &in_lobby, false, 1},
      {"in-lobby line, at a table", &in_lobby, true, 1},
  };
  for (const column_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(player->enter_table(c.at_table ? &table : nullptr));
    g_runs = 0;
    // The answer is true even when the body is skipped; g_runs is what tells the two apart.
    EXPECT_TRUE((*c.factory)->dispatch(boost::shared_ptr<void>(), host, (*c.factory)->create()));
    EXPECT_EQ(g_runs, c.runs);
    // Leaves the table so that the next case starts unseated. It also matters at the end of the
    // test, where table is destroyed before player.
    ASSERT_TRUE(player->enter_table(nullptr));
  }

  // The module's seated lines: those whose handler wants the table.
  std::vector<std::string> seated_lines;
  // Collected in registration order, which the expected list follows. packetc2l_hit_fish is
  // handled but not in it, so a hit on one fish is not filed as seated while packetc2l_hit_fishs
  // is.
  for (const packet_line& line : fish_logic_packet_lines())
    if (line.when == packet_when::seated) seated_lines.push_back(line.message);
  EXPECT_EQ(seated_lines, (std::vector<std::string>{"packetc2l_get_scene_info", "packetc2l_hit_fishs",
                                                    "packetc2l_manual_fire", "packetc2l_change_rate",
                                                    "packetc2l_lock_fish", "packetc2l_sync_gold"}));
}

}  // namespace fish_logic_packets_test
