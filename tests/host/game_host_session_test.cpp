// game_host with the built module, the MongoDB stand-in, a real Redis and the shipped
// tables, laid out and configured as scripts/run does: one client plays a short session of
// the main road (it sits in room 1, buys and uses each card, locks a fish, fires and hits
// until a kill, uses two torpedoes and a colour egg, raises its turret twice, changes its
// head and its cannon rate, moves to room 3 to change the room rate, and leaves), each step
// answered as the tables promise, and the host's log files hold no line of error level or
// above.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "table_view.h"

namespace game_host_session_test {

using host_test::table_view;
using testsupport::GameClient;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kStopLimit{30};
constexpr std::chrono::seconds kKillLimit{60};
constexpr int kShotLimit = 600;
constexpr int32_t kPlayer = 621;
constexpr int64_t kStartGold = 1000000;
constexpr int64_t kStartDiamonds = 1000;
// The shipped rows the session meets.
constexpr int32_t kLockCard = 5;
constexpr int32_t kFreezeCard = 8;
constexpr int32_t kCallUpCard = 9;
constexpr int32_t kViolentCard = 17;
constexpr int32_t kLockCardEntry = 1;  // Fish_ShopCFG: one lock card for 20 diamonds
constexpr int32_t kTableTorpedo = 1005;   // M_ItemCFG: bought for gold, strikes at the table
constexpr int32_t kBagTorpedo = 23;
constexpr int32_t kBagTorpedoEntry = 6;  // Fish_ShopCFG: one torpedo 23 for 100 diamonds
constexpr int32_t kUseInBag = 2;
constexpr int32_t kColourEgg = 18;
constexpr int32_t kHead = 1300;
constexpr int32_t kFrame = 1499;
constexpr int32_t kOpenRateOfLevel2 = 2;
constexpr int32_t kTunableRoom = 3;
constexpr int32_t kRoomRate = 5;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of an error log other than the caches' connection lines: the Redis client logs
// its successful connection at error level, once per connection.
std::vector<std::string> unexpected_errors(const std::string& log) {
  // The four caches' connections and the own writers of the task counters, the grand prix and
  // the rank cache.
  constexpr std::size_t kCaches = 7;
  std::vector<std::string> unexpected;
  std::size_t connections = 0;
  std::size_t at = 0;
  for (std::size_t end = log.find('\n'); end != std::string::npos; at = end + 1, end = log.find('\n', at)) {
    const std::string line = log.substr(at, end - at);
    if (line.find("ERROR > redis connect success[") != std::string::npos && connections < kCaches) {
      ++connections;
      continue;
    }
    unexpected.push_back(line);
  }
  if (at < log.size()) unexpected.push_back(log.substr(at));
  return unexpected;
}

fish_protocols::packetc2l_manual_fire shot(int32_t bullet_id, int32_t turret_rate, int32_t room_rate) {
  fish_protocols::packetc2l_manual_fire msg;
  msg.set_bullet_id(bullet_id);
  msg.set_bullet_angle(90);
  msg.set_bullet_rate(turret_rate);
  msg.set_room_rate(room_rate);
  msg.set_bullet_power(1);
  return msg;
}

class Session {
 public:
  explicit Session(int port) : client_(port) {}
  GameClient& client() { return client_; }
  table_view& sea() { return sea_; }

  void enter(int32_t room) {
    fish_protocols::packetc2l_enter_table enter;
    enter.set_roomid(room);
    ASSERT_TRUE(client_.send_packet(enter));
    const auto seated = client_.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    ASSERT_TRUE(seated) << "room " << room;
    ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success) << "room " << room;
    ASSERT_TRUE(client_.send_packet(fish_protocols::packetc2l_get_scene_info()));
    const auto scene = client_.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    ASSERT_TRUE(scene) << "room " << room;
    ASSERT_EQ(scene->scene_info().roomid(), room);
    sea_ = table_view{kPlayer};
    for (const auto& fish : scene->scene_info().fish_infos()) sea_.fish.push_back(fish.id());
    sea_.read = client_.skipped().size();
  }

  void leave() {
    ASSERT_TRUE(client_.send_packet(fish_protocols::packetc2l_leave_table()));
    ASSERT_TRUE(client_.wait_packet<fish_protocols::packetl2c_leave_table_result>());
  }

  // The use's answer, which a seated player's table broadcasts.
  std::optional<fish_protocols::packetl2c_use_item_result> use(int32_t item, int32_t where = 0) {
    fish_protocols::packetc2l_use_item msg;
    msg.set_item_id(item);
    msg.set_whereuse(where);
    if (!client_.send_packet(msg)) return std::nullopt;
    return client_.wait_packet<fish_protocols::packetl2c_use_item_result>();
  }

  // A fish in sight, waiting for the spawner when there is none.
  std::optional<int32_t> some_fish() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (sea_.catch_up(client_); sea_.fish.empty() && std::chrono::steady_clock::now() < deadline;
         sea_.catch_up(client_)) {
      if (const auto created = client_.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) sea_.take(*created);
    }
    if (sea_.fish.empty()) return std::nullopt;
    return sea_.fish.back();
  }

  // One shot, answered 1 by the table's broadcast; false otherwise.
  bool fire(int32_t turret_rate, int32_t room_rate) {
    if (!client_.send_packet(shot(next_bullet_, turret_rate, room_rate))) return false;
    const auto fired = client_.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    if (!fired || fired->bullet_id() != next_bullet_ || fired->result() != 1) return false;
    ++next_bullet_;
    return true;
  }
  int32_t last_bullet() const { return next_bullet_ - 1; }

 private:
  GameClient client_;
  table_view sea_{kPlayer};
  int32_t next_bullet_ = 1;
};

TEST(GameHostSession, TheShippedTablesPlayTheMainRoadWithoutAnErrorLine) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  const std::filesystem::path work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = (work / "host.conf").string();
  {
    std::ofstream out(config);
    out << "host_address=127.0.0.1\nhost_port = 0\nisDefaultServer=1\nserverId=1\nmax_player=20000\n"
        << "heartbeat_ms=20\nlog_dir=" << (work / "logs").string() << "\n";
    for (const char* db : {"gamedb", "logdb", "configdb"})
      out << db << "_url=" << mongo.host_port() << "\n" << db << "_name=session_" << db << "\n";
    for (const char* cache : {"globalCache", "grandPrixCache", "rankCache", "taskCache"})
      out << cache << "_url=" << redis.host() << "\n" << cache << "_port=" << redis.port() << "\n"
          << cache << "_pwd=" << redis.password() << "\n";
    out << "start_gold=" << kStartGold << "\nstart_diamonds=" << kStartDiamonds << "\n";
  }
  testsupport::ChildProcess host;
  const int port =
      host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work.string());
  ASSERT_NE(port, 0);

  Session session(port);
  GameClient& client = session.client();
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.login(kPlayer, "diver"), 1) << host_test::console_text(dir.path() + "/host.out");
  session.enter(1);
  if (HasFatalFailure()) return;

  // A card bought in the shop, then each card used: the lock card from the bag, the others
  // bought with diamonds on the spot. The lock takes a fish in sight.
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(true);
  buy.set_shop_id(kLockCardEntry);
  ASSERT_TRUE(client.send_packet(buy));
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->result(), msg_type_def::e_rmt_success);
  for (int32_t card : {kLockCard, kFreezeCard, kCallUpCard, kViolentCard}) {
    const auto used = session.use(card);
    ASSERT_TRUE(used) << "card " << card;
    EXPECT_EQ(used->item_id(), card);
    EXPECT_EQ(used->result(), msg_type_def::e_rmt_success) << "card " << card;
  }
  const std::optional<int32_t> target = session.some_fish();
  ASSERT_TRUE(target) << "no fish in sight";
  fish_protocols::packetc2l_lock_fish lock;
  lock.set_fish_id(*target);
  ASSERT_TRUE(client.send_packet(lock));
  const auto locked = client.wait_packet<fish_protocols::packetl2c_bc_lock_fish>();
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->result(), 1);
  EXPECT_EQ(locked->fish_id(), *target);

  // Shots of rate 1, each hitting the newest fish, until the table reports a kill of ours.
  const auto deadline = std::chrono::steady_clock::now() + kKillLimit;
  for (int shots = 0; shots < kShotLimit && !session.sea().kill && std::chrono::steady_clock::now() < deadline;
       ++shots) {
    const std::optional<int32_t> fish = session.some_fish();
    ASSERT_TRUE(fish) << "no fish in sight";
    ASSERT_TRUE(session.fire(1, 1)) << "shot " << shots;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(session.last_bullet());
    hit.set_fish_id(*fish);
    ASSERT_TRUE(client.send_packet(hit));
    if (const auto died = client.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) session.sea().take(*died);
    session.sea().catch_up(client);
  }
  ASSERT_TRUE(session.sea().kill) << "no kill";

  // Torpedoes: one bought with gold strikes at the table, one bought in the shop is opened
  // in the bag; each pays what its bullet-head row draws.
  fish_protocols::packetc2l_buy_item by_id;
  by_id.set_isshop(false);
  by_id.set_shop_id(kTableTorpedo);
  ASSERT_TRUE(client.send_packet(by_id));
  const auto torpedo_bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(torpedo_bought);
  EXPECT_EQ(torpedo_bought->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(session.some_fish());
  const auto struck = session.use(kTableTorpedo);
  ASSERT_TRUE(struck);
  EXPECT_EQ(struck->result(), msg_type_def::e_rmt_success);
  buy.set_shop_id(kBagTorpedoEntry);
  ASSERT_TRUE(client.send_packet(buy));
  const auto bag_torpedo = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bag_torpedo);
  EXPECT_EQ(bag_torpedo->result(), msg_type_def::e_rmt_success);
  const auto opened = session.use(kBagTorpedo, kUseInBag);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->result(), msg_type_def::e_rmt_success);
  EXPECT_GT(opened->score(), 0);

  // A colour egg bought with gold pays gold when used.
  by_id.set_shop_id(kColourEgg);
  ASSERT_TRUE(client.send_packet(by_id));
  const auto egg_bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(egg_bought);
  EXPECT_EQ(egg_bought->result(), msg_type_def::e_rmt_success);
  const auto egg = session.use(kColourEgg);
  ASSERT_TRUE(egg);
  EXPECT_EQ(egg->result(), msg_type_def::e_rmt_success);

  // Two turret levels, each step paid with its row's item.
  for (int32_t level : {1, 2}) {
    ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_turret_levelup()));
    const auto raised = client.wait_packet<fish_protocols::packetl2c_turret_levelup_result>();
    ASSERT_TRUE(raised) << "level " << level;
    EXPECT_EQ(raised->result(), msg_type_def::e_rmt_success) << "level " << level;
    EXPECT_TRUE(raised->usediamond()) << "level " << level << ": the step costs its row's item";
  }

  fish_protocols::packetc2l_change_headid look;
  look.set_headid(kHead);
  look.set_frameid(kFrame);
  ASSERT_TRUE(client.send_packet(look));
  const auto looked = client.wait_packet<fish_protocols::packetl2c_change_headid_result>();
  ASSERT_TRUE(looked);
  EXPECT_EQ(looked->result(), msg_type_def::e_rmt_success);

  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kOpenRateOfLevel2);
  ASSERT_TRUE(client.send_packet(rate));
  const auto rate_told = client.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(rate_told);
  EXPECT_EQ(rate_told->turret_rate(), kOpenRateOfLevel2);

  fish_protocols::packetc2l_auto_fire auto_fire;
  auto_fire.set_type(1);
  ASSERT_TRUE(client.send_packet(auto_fire));
  auto_fire.set_type(0);
  ASSERT_TRUE(client.send_packet(auto_fire));
  session.leave();
  if (HasFatalFailure()) return;

  // Room 3 lets the player pick the room rate; a shot then costs it.
  session.enter(kTunableRoom);
  if (HasFatalFailure()) return;
  fish_protocols::packetc2l_change_room_rate room_rate;
  room_rate.set_rate(kRoomRate);
  ASSERT_TRUE(client.send_packet(room_rate));
  const auto room_rate_answer = client.wait_packet<fish_protocols::packetl2c_change_room_rate_result>();
  ASSERT_TRUE(room_rate_answer);
  EXPECT_EQ(room_rate_answer->result(), 1);
  EXPECT_EQ(room_rate_answer->rate(), kRoomRate);
  EXPECT_TRUE(session.fire(1, kRoomRate));
  session.leave();
  if (HasFatalFailure()) return;

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);

  ASSERT_NE(file_text(work / "logs" / "game_host_Log4info.log"), "") << "the host wrote its log files there";
  EXPECT_EQ(file_text(work / "logs" / "game_host_Log4crit.log"), "");
  EXPECT_EQ(unexpected_errors(file_text(work / "logs" / "game_host_Log4error.log")), std::vector<std::string>{});
}

}  // namespace game_host_session_test
