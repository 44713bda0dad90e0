// The player's queue of robot requests: run through packet_manager in order, at most the
// limit per call; a failed or unknown request stops the run and the rest wait.
#include <stdexcept>
#include <vector>

#include "game_brinemor/robot/robot_requests.h"
#include "player_world.h"
#include "sshare/module/packet_manager.h"

namespace player_world {
namespace packet_queue_test {

using fish_protocols::packetc2l_req_lottery_mysterous_shell;

// Posts requests to a player's robot queue and checks which of them service() ran and what it
// answered. A posted index travels in the message through packet_manager to the recording factory,
// which notes it in g_seen and then succeeds, fails or throws according to that index. The factory
// must be registered before the first service() call. service() answers 0 when nothing failed, the
// packet id of a request that failed or was unknown, and -1 after a throw.
constexpr int32_t kQueuePlayer = 4001;
constexpr int kRecorded = fish_protocols::e_mst_c2l_req_lottery_mysterous_shell;
// No factory is registered here for this id, so such a request leaves no index in g_seen.
constexpr int kUnknown = 65000;
// The special indexes are negative so that they cannot be mistaken for the ordinary ones, which
// start at 0.
constexpr int kFails = -1;
constexpr int kThrowsPointer = -2;
constexpr int kThrowsValue = -3;

std::vector<int> g_seen;
// Kept for comparing addresses; the tests do not read through it.
const i_game_player* g_host = nullptr;

// Records each request's index; answers false for kFails and throws for the others.
class recording_factory : public client_packet_factory<packetc2l_req_lottery_mysterous_shell> {
 public:
  bool packet_process(boost::shared_ptr<peer_tcp> peer, boost::shared_ptr<i_game_player> host,
                      boost::shared_ptr<packetc2l_req_lottery_mysterous_shell> msg) override {
    EXPECT_FALSE(peer) << "queued requests come without a connection";
    g_host = host.get();
    // The index is noted before any throw, so a request that throws still shows up in g_seen.
    g_seen.push_back(msg->index());
    // This throws a pointer, which a catch of std::exception by reference does not match; the
    // queue has to handle it separately from the throw by value below.
    if (msg->index() == kThrowsPointer) throw new std::runtime_error("bad position");
    if (msg->index() == kThrowsValue) throw std::runtime_error("bad value");
    return msg->index() != kFails;
  }
};

class PacketQueueTest : public PlayerWorldTest {
 protected:
  static void SetUpTestSuite() {
    PlayerWorldTest::SetUpTestSuite();
    // Registered once for the suite, because packet_manager is one shared instance that outlives
    // the single test.
    packet_manager::get_instance()->regedit_object(kRecorded, boost::make_shared<recording_factory>());
  }
  void SetUp() override {
    PlayerWorldTest::SetUp();
    // g_seen is global and would otherwise still hold the indexes of the test before.
    g_seen.clear();
  }
  static void post(fish_space::logic_player& p, int index, int packet_id = kRecorded) {
    auto msg = boost::make_shared<packetc2l_req_lottery_mysterous_shell>();
    msg->set_index(index);
    p.robot_queue().post(packet_id, msg);
  }
};

TEST_F(PacketQueueTest, TwentyRequestsRunSixteenThenFourInOrder) {
  entered e = enter(kQueuePlayer);
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), 0) << "an empty queue";
  for (int i = 0; i < 20; ++i) post(*e.player, i);
  // The answer is 0 although four requests still wait, so 0 means that nothing failed, not that
  // the queue is empty. The next call picks up at index 16.
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), 0);
  std::vector<int> first(16);
  for (int i = 0; i < 16; ++i) first[i] = i;
  EXPECT_EQ(g_seen, first);
  EXPECT_EQ(g_host, e.host.get()) << "the player's own host player";
  g_seen.clear();
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), 0);
  EXPECT_EQ(g_seen, (std::vector<int>{16, 17, 18, 19}));
  g_seen.clear();
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 0), 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(PacketQueueTest, AFailedOrUnknownRequestStopsTheRunAndTheRestWait) {
  entered e = enter(kQueuePlayer);
  post(*e.player, 1);
  post(*e.player, kFails);
  post(*e.player, 2);
  post(*e.player, 9, kUnknown);
  post(*e.player, 3);
  post(*e.player, kThrowsPointer);
  post(*e.player, kThrowsValue);
  post(*e.player, 4);
  // The request that ends a run is used up with it, and the next call starts behind it. The runs
  // are 1 and kFails, then 2 and the unknown one, then 3 and the pointer throw, then the value
  // throw alone, and finally 4. g_seen is not cleared in between, so it grows from check to check.
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), kRecorded);
  EXPECT_EQ(g_seen, (std::vector<int>{1, kFails}));
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), kUnknown);
  EXPECT_EQ(g_seen, (std::vector<int>{1, kFails, 2}));
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), -1) << "a pointer throw";
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), -1) << "a throw by value";
  EXPECT_EQ(e.player->robot_queue().service(e.player->get_player(), 16), 0);
  EXPECT_EQ(g_seen, (std::vector<int>{1, kFails, 2, 3, kThrowsPointer, kThrowsValue, 4}));
}

}  // namespace packet_queue_test
}  // namespace player_world
