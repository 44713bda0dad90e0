// The general messages' factories in packet_manager (the core's family and the medium-grade
// and lucky-wheel families): one line per message with its packet id and whether it has a
// handler; a second registration; the message left unregistered.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/proc_fish_protocol.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_packets.h"
#include "game_brinemor/systems/medium_grade/medium_grade_packets.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "host/host_support.h"
#include "packet_table_check.h"
#include "proc_test_logs.h"
#include "protocol/packet_catalogue.h"
#include "sshare/module/packet_manager.h"
#include "host/host_records.h"

namespace fish_protocol_packets_test {

// The 49 in registration order: the core's general family, then two features' families.
constexpr std::size_t kCoreLines = 43;
// Row order is part of the contract here. The duplicate-registration test matches log lines to
// rows by index, the family test slices the array at kCoreLines, and the closing test expects
// packetc2l_check_state to be the fourth handled row. A new core row therefore goes before the
// medium-grade block and raises kCoreLines as well as the counts 49 and 24. The last column is
// true for the c2l requests and false for the l2c replies.
const expected_packet kPackets[] = {
    {"packetc2l_get_room_info", 10001, true},
    {"packetl2c_get_room_info_result", 15001, false},
    {"packetc2l_enter_table", 10002, true},
    {"packetl2c_enter_table_result", 15002, false},
    {"packetc2l_leave_table", 10003, true},
    {"packetl2c_leave_table_result", 15003, false},
    {"packetc2l_check_state", 10004, true},
    {"packetl2c_check_state_result", 15004, false},
    {"packetc2l_buy_item", 10105, true},
    {"packetl2c_buy_item_result", 15210, false},
    {"packetc2l_use_item", 10106, true},
    {"packetc2l_change_turret", 10214, true},
    {"packetl2c_change_turret_result", 16217, false},
    {"packetc2l_auto_fire", 10209, true},
    {"packetl2c_use_item_result", 15211, false},
    {"packetc2l_get_shoplist", 10107, true},
    {"packetl2c_get_shoplist_result", 15212, false},
    {"packetc2l_change_table", 10113, true},
    {"packetl2c_change_table_result", 15105, false},
    {"packetl2c_give_item_result", 15109, false},
    {"packetl2c_player_auto_levelup", 15110, false},
    {"packetc2l_buy_func_item", 10124, true},
    {"packetl2c_buy_func_item_result", 16107, false},
    {"packetc2l_turret_levelup", 10111, true},
    {"packetl2c_turret_levelup_result", 15103, false},
    {"packetc2l_rand_turret_addition", 10226, true},
    {"packetl2c_rand_turret_addition_result", 16232, false},
    {"packetc2l_turret_addition_confirm", 10227, true},
    {"packetl2c_turret_addition_confirm_result", 16233, false},
    {"packetc2l_turret_addition_reset", 10228, true},
    {"packetl2c_turret_addition_reset_result", 16234, false},
    {"packetc2l_torpedo_exchange", 10127, true},
    {"packetl2c_torpedo_exchange_result", 15111, false},
    {"packetc2l_torpedo_compose", 10163, true},
    {"packetl2c_torpedo_compose_result", 16155, false},
    {"packetc2l_goldfish_lottery", 10169, true},
    {"packetl2c_goldfish_lottery_result", 16161, false},
    {"packetc2l_exchange_dimensity", 10170, true},
    {"packetl2c_exchange_dimensity_result", 16163, false},
    {"packetl2c_bc_table_finish_turntablefish_balance", 16149, false},
    {"packetc2l_syn_record_info", 10208, true},
    {"packetc2l_change_headid", 10225, true},
    {"packetl2c_change_headid_result", 16231, false},
    // The medium-grade room's family, then the lucky wheel's (feature-list order).
    {"packetc2l_get_points_rank", 10160, true},
    {"packetl2c_get_points_rank_result", 16151, false},
    {"packetc2l_medium_grade_exchange", 10161, true},
    {"packetl2c_medium_grade_exchange_result", 16152, false},
    {"packetc2l_lucky_lottery", 10207, true},
    {"packetl2c_lucky_lottery_result", 16206, false},
};

// The registry behind this fixture is a process-wide singleton and nothing here clears it between
// tests, so each test sees whatever the earlier ones left. Registration runs once per suite,
// before the first test, and that is why the test that closes the registry has to come last.
class FishProtocolPackets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { register_general(); }
  // As the start-up does: the core's family, then the features' that hold general messages.
  static void register_general() {
    // These three calls follow the order of kPackets. Swapping them would reorder the duplicate
    // messages that ASecondRegistrationLogsEachDuplicateInOrderAndChangesNothing compares row by
    // row.
    regedit_fish_protocol_packets();
    regedit_packet_lines(medium_grade_packet_lines(), registry());
    regedit_packet_lines(lucky_lottery_packet_lines(), registry());
  }
  static packet_manager& registry() { return *packet_manager::get_instance(); }
};

TEST_F(FishProtocolPackets, EveryMessageIsFiledUnderItsIdWithItsOwnFactory) {
  int handled = 0;
  // check_filed returns a description of each mismatch and writes the number of handled rows into
  // its last argument, so one failure prints the whole list instead of stopping at the first bad
  // row.
  const std::vector<std::string> wrong = check_filed(kPackets, "a reply", handled);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  EXPECT_EQ(std::size(kPackets), 49u);
  // 21 handled rows in the core family, 2 in the medium-grade family and 1 in the lucky wheel's
  // make 24.
  EXPECT_EQ(handled, 24);

  // The table is the schema file's registered packets; the airdrop list stays out.
  std::set<int> in_file;
  // Both sides are collected as sets of ids, so the comparison works in both directions: a
  // registered message of the schema file without a row fails, and so does a row that the
  // catalogue does not mark as registered. Order plays no part in this check.
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) {
    if (packet.descriptor->file()->name() == "fish_protocol.proto" && packet.registered)
      in_file.insert(static_cast<int>(packet.id));
  }
  std::set<int> listed;
  for (const expected_packet& line : kPackets) listed.insert(line.id);
  EXPECT_EQ(listed, in_file);
  EXPECT_FALSE(registry().find_factory(fish_protocols::e_mst_l2c_get_airdrop_list_result));
  EXPECT_FALSE(registry().create_object(fish_protocols::e_mst_l2c_get_airdrop_list_result));
}

// The medium-grade and lucky-wheel lines are their features' own families, each declared
// by its feature and held by no core family.
TEST_F(FishProtocolPackets, TheGradeAndWheelLinesAreTheirFeaturesOwnFamilies) {
  // Reduces a family to pairs of name and id. Making the name a std::string has the comparison
  // look at the text and not at the pointer, and the handler flag is left out because the first
  // test already covers it.
  const auto rows = [](packet_lines lines) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const packet_line& line : lines) out.emplace_back(line.message, line.packet_id);
    return out;
  };
  std::vector<std::pair<std::string, int32_t>> expected;
  for (const expected_packet& line : kPackets) expected.emplace_back(line.message, line.id);
  using rows_t = std::vector<std::pair<std::string, int32_t>>;
  // With kCoreLines at 43 the slices are rows 0 to 42 for the core, 43 to 46 for the medium grade
  // and 47 to 48 for the wheel. The vectors are compared whole, so a line in the wrong family or
  // in the wrong order fails.
  const auto medium = expected.begin() + kCoreLines;
  const auto wheel = medium + 4;
  EXPECT_EQ(rows(fish_protocol_packet_lines()), rows_t(expected.begin(), medium));
  EXPECT_EQ(rows(medium_grade_packet_lines()), rows_t(medium, wheel));
  EXPECT_EQ(rows(lucky_lottery_packet_lines()), rows_t(wheel, expected.end()));

  std::vector<std::string> declaring;
  for (const feature* f : module_features()) {
    // A feature holds the function that yields its lines, so ownership is recognised by comparing
    // function addresses. The names are gathered in feature-list order, which makes the expected
    // vector check that order too, and a feature declaring the same family twice would show up as
    // an extra name.
    if (f->packets == &medium_grade_packet_lines || f->packets == &lucky_lottery_packet_lines) {
      declaring.push_back(f->name);
    }
  }
  EXPECT_EQ(declaring, (std::vector<std::string>{"medium_grade", "lucky_lottery"}));
}

TEST_F(FishProtocolPackets, ASecondRegistrationLogsEachDuplicateInOrderAndChangesNothing) {
  // The shared pointers are kept so that the later comparison is by identity: a second
  // registration that replaced a factory with an equal new one would still be caught.
  std::vector<boost::shared_ptr<factory_base>> before;
  for (const expected_packet& line : kPackets) before.push_back(registry().find_factory(line.id));
  ErrorLines log;
  // The logger points at a local object, so it is detached right after the registration and before
  // the first ASSERT, which could leave the function while log is going out of scope.
  set_logger(&log);
  register_general();
  set_logger(nullptr);
  ASSERT_EQ(log.lines.size(), std::size(kPackets));
  for (std::size_t i = 0; i < std::size(kPackets); ++i) {
    EXPECT_EQ(log.lines[i], "enable_object_factory.regedit_object, " + std::to_string(kPackets[i].id) + " 已经存在");
    EXPECT_EQ(registry().find_factory(kPackets[i].id), before[i]) << kPackets[i].message;
  }
}

// The points rank needs no logic_player: it answers any host player.
TEST_F(FishProtocolPackets, AHostPlayerWithoutALogicPlayerGetsNothingAndTrueButThePointsRank) {
  auto host = boost::make_shared<host::host_player>(43, "unbound");
  // The id is read from the default instance of the generated message, so it follows the schema's
  // default and is not repeated here as a number.
  const int points_rank = fish_protocols::packetc2l_get_points_rank::default_instance().packet_id();
  for (const expected_packet& line : kPackets) {
    if (!line.handled || line.id == points_rank) continue;
    boost::shared_ptr<factory_base> factory = registry().find_factory(line.id);
    // Each handler gets an empty first argument and a freshly created, unfilled message. It has to
    // cope with the absent logic_player by itself and still return true.
    EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), host, factory->create())) << line.message;
  }
  EXPECT_TRUE(host->sent().empty());
  EXPECT_TRUE(host->room_calls().empty());

  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  // The system manager is shared by the whole process, so the test remembers whether the grade
  // system was already there and at the end removes it only if it was added here.
  const bool had_grades = static_cast<bool>(systems.find_sys(fish_medium_grade::MediumGradeSys::sys_type()));
  if (!had_grades) systems.regedit_sys(boost::make_shared<fish_medium_grade::MediumGradeSys>());
  boost::shared_ptr<factory_base> factory = registry().find_factory(points_rank);
  EXPECT_TRUE(factory->dispatch(boost::shared_ptr<void>(), host, factory->create()));
  std::vector<int32_t> sent;
  for (const host::sent_packet& packet : host->sent()) sent.push_back(packet.packet_id);
  // The host had sent nothing up to this point, so the vector must hold exactly the one
  // points-rank reply.
  EXPECT_EQ(sent, std::vector<int32_t>{fish_protocols::packetl2c_get_points_rank_result::default_instance().packet_id()});
  if (!had_grades) systems.remove_sys(systems.find_sys(fish_medium_grade::MediumGradeSys::sys_type()));
}

// Last in this suite: the registry is closed for good.
TEST_F(FishProtocolPackets, AClosedRegistryLeavesEveryHandlerStandingAndSendsNothing) {
  auto host = boost::make_shared<host::host_player>(44, "bound");
  boost::shared_ptr<fish_space::logic_player> player = fish_space::logic_player::create();
  // The link is made in both directions, since handlers start from the host player and the logic
  // player answers through it. The last line of the test takes the host's side off again.
  player->set_player(host);
  host->set_phandler(player);
  std::vector<std::pair<const expected_packet*, boost::shared_ptr<factory_base>>> requests;
  // The factories are fetched before close(), so the loop below can still call the handlers
  // without asking the closed registry for them.
  for (const expected_packet& line : kPackets)
    if (line.handled) requests.emplace_back(&line, registry().find_factory(line.id));
  registry().close();
  ServerRecords records;
  for (const auto& [line, factory] : requests) {
    ASSERT_TRUE(factory) << line->message;
    (void)factory->dispatch(boost::shared_ptr<void>(), host, factory->create());
  }
  // Only the turret manager's own answers to the addition confirm and reset, which it
  // builds itself, still leave.
  std::vector<int32_t> sent;
  for (const host::sent_packet& packet : host->sent()) sent.push_back(packet.packet_id);
  // The order follows the rows of kPackets, where the confirm request 10227 stands before the
  // reset request 10228.
  EXPECT_EQ(sent, (std::vector<int32_t>{fish_protocols::packetl2c_turret_addition_confirm_result::default_instance().packet_id(),
                                        fish_protocols::packetl2c_turret_addition_reset_result::default_instance().packet_id()}));
  EXPECT_TRUE(host->room_calls().empty());
  // The state check needs its reply first: one record, false.
  const std::size_t before = records.records().size();
  boost::shared_ptr<factory_base> check = requests[3].second;
  ASSERT_STREQ(requests[3].first->message, "packetc2l_check_state");
  EXPECT_FALSE(check->dispatch(boost::shared_ptr<void>(), host, check->create()));
  ASSERT_EQ(records.records().size(), before + 1);
  EXPECT_EQ(records.records().back().severity, 3);
  EXPECT_EQ(records.records().back().text, "reply 15004 cannot be created");
  host->set_phandler(boost::shared_ptr<i_game_phandler>());
}

}  // namespace fish_protocol_packets_test
