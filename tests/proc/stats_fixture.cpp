/*
 * Builds the world of a statistics test and offers the steps to drive it. Set-up empties the
 * statistics collections and subscribes to event 10, whose ints and second argument are copied
 * into stat_events_ until tear-down ends the subscription. A test brings a player into the lobby
 * with join, seats and unseats it through the packet handlers, which check the seat on the logic
 * side, and then reads the outcome from the recorded events or from stat_doc.
 */
#include "stats_fixture.h"

#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "proc_requests.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace stats_test {
namespace {

constexpr int kEventStatistics = 10;
constexpr int32_t kAttrCreateTime = 37;
constexpr int32_t kAttrIsNew = 39;
constexpr int32_t kAttrChannel = 40;

const char* const kStatCollections[] = {"pumpNewPlayerFireCountFishLevel", "pumpNewPlayerUpLevel",
                                        "pumpAllPlayerUpLevel", "pumpAllPlayerFireCountFishLevel",
                                        "pumpNewGuildLosePoint"};

}  // namespace

void StatsTest::SetUpTestSuite() {
  PlayTest::SetUpTestSuite();
  GlobalSysMgr::get_instance()->init();
}

void StatsTest::SetUp() {
  PlayTest::SetUp();
  for (const char* c : kStatCollections) world.clear_log(c);
  world.clear_game(tbl_brinemorUpLevelTime);
  stat_events_.clear();
  // The callback captures this, so the handle is kept for TearDown: a subscription outliving the
  // fixture would write into a destroyed object.
  stat_handle_ = host.get_event_manager()->subscribe(
      kEventStatistics, [this](CMemoryBuffer* buffer, CEvent*, void*, void* b, void*) {
        stat_event e;
        e.arg_b = b;
        if (buffer) {
          CMemoryBuffer copy(*buffer);
          copy.rewind();
          // The division counts whole 4-byte ints, so a size of 10 gives two reads. An event
          // without a buffer is still recorded, with no ints.
          for (int i = 0; i < copy.getSize() / 4; ++i) e.ints.push_back(copy.readInt());
        }
        stat_events_.push_back(e);
      });
}

void StatsTest::TearDown() {
  (void)host.get_event_manager()->unsubscribe(kEventStatistics, stat_handle_);
  PlayTest::TearDown();
}

boost::shared_ptr<host::host_player> StatsTest::join(int64_t id, const entrant& who) {
  auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
  // The attributes and the robot flag are set before add_player and player_enter, so they are
  // already in place when the lobby takes the player in.
  p->set_attribute(host::attr_gold, 100000);
  p->set_attribute(host::attr_diamond, 10);
  p->set_attribute(host::attr_turret_level, kTurretLevel);
  p->set_attribute(kAttrCreateTime, ToolHelper::get_instance()->getTime());
  p->set_attribute(kAttrIsNew, who.is_new ? 1 : 0);
  p->set_attribute(kAttrChannel, kChannel);
  p->set_robot(who.robot);
  host.add_player(p);
  EXPECT_TRUE(lobby->player_enter(p)) << id;
  return p;
}

void StatsTest::enter_table(const boost::shared_ptr<host::host_player>& p) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_enter_table>();
  msg->set_roomid(play_test::kPlayRoom);
  EXPECT_TRUE(proc_test::request(p, msg));
  EXPECT_NE(player(p->get_player_id())->get_table(), nullptr) << p->get_player_id();
}

void StatsTest::leave_table(const boost::shared_ptr<host::host_player>& p) {
  EXPECT_TRUE(proc_test::request(p, boost::make_shared<fish_protocols::packetc2l_leave_table>()));
  EXPECT_EQ(player(p->get_player_id())->get_table(), nullptr) << p->get_player_id();
}

bson_doc StatsTest::stat_doc(const std::string& collection, int64_t id) {
  const std::vector<bson_doc> docs = world.log_docs(
      collection, bson_doc().add("genTime", fish_space::log_day_stamp()).add("playerId", static_cast<int32_t>(id)));
  // No document is allowed and comes back as an empty one; two for the same player and day fail
  // the test.
  EXPECT_LE(docs.size(), 1u) << collection;
  return docs.empty() ? bson_doc() : docs.front();
}

}  // namespace stats_test
