/*
 * Builds the state that the lottery tests share and gives them readers and writers for it. The
 * lobby and the task counters are made once per suite, while each test starts with cleared player
 * documents and logs, a held clock and a new table. enter() links a host player to a module
 * player, enters it into the lobby and keeps a reference, which TearDown uses to unseat it before
 * the table goes. The remaining helpers read results back from the lottery fields, the host's
 * changes, the log lines and the counters.
 */
#include "lottery_fixture.h"

#include <boost/make_shared.hpp>

#include <ostream>

#include "game_brinemor/base/player_document_fields.h"
#include "services.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace lottery_test {

std::unique_ptr<logic_lobby> LotteryTest::lobby_;
std::unique_ptr<module_test::TaskCounters> LotteryTest::tasks_;

std::ostream& operator<<(std::ostream& out, const counters& c) {
  return out << "{kills " << c.kills << ", pool " << c.pool << ", draws " << c.draws << ", value " << c.value_pool
             << "}";
}

void LotteryTest::SetUpTestSuite() {
  // The data directory is given here, ahead of the lobby, because init() takes its engine from
  // this world; the later get() calls pass no path.
  module_test::ModuleWorld& world = module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/lottery/");
  lobby_ = std::make_unique<logic_lobby>();
  lobby_->init(100, world.engine());
  tasks_ = std::make_unique<module_test::TaskCounters>();
}

void LotteryTest::TearDownTestSuite() {
  tasks_.reset();
  lobby_.reset();
}

void LotteryTest::SetUp() {
  world.clear_game(tbl_brinemor_player);
  world.clear_log("pumpGoldFishLottery");
  world.clear_log("pumpPlayerGoldFishLottery");
  tasks_->clear();
  ToolHelper::get_instance()->holdTime(true);  // a step lasts what the test sets
  ToolHelper::get_instance()->setTime(module_test::local_time(2026, 3, 10, 11));
  table_ = std::make_unique<module_test::PlayerTable>(kRoom);
  // Cleared last, so log lines from the setup itself do not reach draw_lines().
  world.log().clear();
}

void LotteryTest::TearDown() {
  for (entered& e : entered_) {
    // Seated players must leave while the table still exists; the check skips those entered
    // unseated or already gone.
    if (e.player->get_table()) e.player->leave_table(false);
  }
  entered_.clear();
  table_.reset();
  ToolHelper::get_instance()->holdTime(false);
  ToolHelper::get_instance()->setTime(0);
}

entered LotteryTest::enter(int64_t id, bool seated, int32_t vip, int32_t recharge) {
  entered e;
  e.host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  e.host->set_attribute(host::attr_gold, 5000);
  e.host->set_attribute(host::attr_turret_level, 1);
  e.host->set_attribute(host::attr_vip, vip);
  e.host->set_recharge(1, recharge);
  e.player = fish_space::logic_player::create();
  e.player->set_player(e.host);
  e.host->set_phandler(e.player);
  EXPECT_TRUE(e.player->on_enter(lobby_.get()));
  if (seated) {
    EXPECT_TRUE(e.player->enter_table(table_.get()));
  }
  // Entering and sitting down leave broadcasts and host changes behind; clearing them lets a test
  // see its own effects.
  table_->broadcasts.clear();
  e.host->clear_changes();
  entered_.push_back(e);
  return e;
}

PlayerLottery& LotteryTest::lottery(const entered& e) {
  const boost::shared_ptr<PlayerLottery> sys = e.player->get_sys<PlayerLottery>();
  // A fifth lottery field would fail here, a reminder that read() and put() cover exactly four.
  EXPECT_TRUE(sys && sys->field_count() == 4);
  return *sys;
}

counters LotteryTest::read(const entered& e) {
  PlayerLottery& l = lottery(e);
  using fish_space::field_int;
  return {field_int(l.field(PlayerLottery::goldfishkillcount)), field_int(l.field(PlayerLottery::lotteryPool)),
          field_int(l.field(PlayerLottery::m_lotteryCount)), field_int(l.field(PlayerLottery::lotteryValuePool))};
}

void LotteryTest::put(const entered& e, const counters& c) {
  PlayerLottery& l = lottery(e);
  using fish_space::set_field_int;
  set_field_int(l.field(PlayerLottery::goldfishkillcount), c.kills);
  set_field_int(l.field(PlayerLottery::lotteryPool), c.pool);
  set_field_int(l.field(PlayerLottery::m_lotteryCount), c.draws);
  set_field_int(l.field(PlayerLottery::lotteryValuePool), c.value_pool);
}

std::vector<host::host_change> LotteryTest::prizes(const entered& e) {
  std::vector<host::host_change> out;
  for (const host::host_change& c : e.host->changes()) {
    // Ticket changes count as prizes whatever their reason is.
    if (c.reason == kRewardReason || c.operation == "change_ticket") out.push_back(c);
  }
  return out;
}

std::vector<std::string> LotteryTest::draw_lines() const {
  std::vector<std::string> out;
  for (const std::string& line : module_test::ModuleWorld::get().log().info_lines()) {
    // rfind with position 0 is a prefix test: the text must open the line.
    if (line.rfind("黄金鱼抽奖", 0) == 0) out.push_back(line);
  }
  return out;
}

int64_t LotteryTest::task_51(uint32_t player_id) {
  const module_test::task_map counters = tasks_->counters(player_id);
  const auto it = counters.find({51, 0, 0});
  return it == counters.end() ? 0 : it->second;
}

}  // namespace lottery_test
