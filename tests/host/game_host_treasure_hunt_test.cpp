// game_host on the shipped tables and the south-sea treasure hunt's records: the host
// starts without an error of the hunt's tables; a client whose hunt record is stored logs
// in, stays past a save period and leaves with its record untouched, and a client without
// one leaves none behind; a client at the gate's limits hunts in rooms 1 and 2.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fish_bombfairyland.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "mongo_standin.h"
#include "services.h"
#include "shipped_host.h"
#include "host/attribute_store.h"

namespace game_host_treasure_hunt_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;

// How long stop() may take in both tests, each of which expects it to return 0.
constexpr std::chrono::seconds kStopLimit{30};

// Reads the whole file in one go. A file that cannot be opened gives an empty string, so a caller
// searching it for error text finds nothing.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GameHostTreasureHunt, AStoredRecordOutlivesAVisitAndAVisitorWithoutOneLeavesNone) {
  constexpr int32_t kHunter = 641;
  constexpr int32_t kNewcomer = 642;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  // Stored before the host starts, so the record is already there at the hunter's login. The
  // playerId in the text must stay equal to kHunter.
  ASSERT_TRUE(db.insert("treasureHuntPlayer", R"({"playerId": 641, "roomList": [{"roomId": 2, "curState": 1}],)"
                                              R"( "enterCount": 1})"));
  // Snapshot of the whole collection, taken before the host can touch it; the end of the test
  // compares against it.
  const std::vector<std::string> before = db.find("treasureHuntPlayer");
  ASSERT_EQ(before.size(), 1u);
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(""));
  {
    auto hunter = std::make_unique<GameClient>(host.port());
    ASSERT_EQ(hunter->login(kHunter, "hunter"), 1);
    auto newcomer = std::make_unique<GameClient>(host.port());
    ASSERT_EQ(newcomer->login(kNewcomer, "newcomer"), 1);
    std::this_thread::sleep_for(std::chrono::seconds(4));  // more than a save period
  }
  // Lets the host handle both leaves while it is still up, so the next check would notice a host
  // that died on them.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(host.proc().running());
  // Stopped before the collection and the logs are read, so that writes made during the exit are
  // covered too.
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);

  // Comparing the full list catches both cases: a changed field alters the hunter's text, and a
  // record for the newcomer makes the list longer.
  EXPECT_EQ(db.find("treasureHuntPlayer"), before) << "unchanged, and nothing written for the newcomer";
  const std::string errors = file_text(dir.path() + "/host/logs/game_host_Log4error.log");
  for (const char* part : {"SouthSeaTreasureHunt", "EnterSouthTreasureHunt", "FishMsgSouthSeaHunt"}) {
    EXPECT_EQ(errors.find(part), std::string::npos) << part << " in\n" << errors;
  }
  // Shows that logging worked at all; the searches above would also pass on an empty error log.
  EXPECT_NE(host.info_log(), "") << "the host wrote its log";
}

// The host's attribute writes of the player, oldest first: each one's value of `field`.
std::vector<int64_t> written(testsupport::MongoStandin& mongo, int32_t player_id, const std::string& field) {
  // Matches a plain integer only, as in "gold": 400 followed by a comma or a closing brace. The
  // field name goes into the pattern unescaped, so it must hold no regex characters.
  const std::regex value("\"" + field + "\": (-?[0-9]+)[,}]");
  const std::string id = std::to_string(player_id);
  std::vector<int64_t> values;
  for (const std::string& command : mongo.commands("update")) {
    // The id is looked up as bare text anywhere in the command, which is enough here because the
    // test has a single player.
    if (command.find(host::kAttributeCollection) == std::string::npos || command.find(id) == std::string::npos)
      continue;
    std::smatch match;
    // Commands that do not carry the field add nothing, and one that does adds its first match
    // only, so the result can be shorter than the list of updates.
    if (std::regex_search(command, match, value)) values.push_back(std::stoll(match[1].str()));
  }
  return values;
}

TEST(GameHostTreasureHunt, AClientHuntsTreasureOnTheShippedTables) {
  constexpr int32_t kHunter = 643;
  const std::string nickname = "treasure diver";
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ShippedHost host(dir, mongo);
  // The 400 diamonds are the base of the balance checked at the end. The short write period makes
  // attribute changes show up in the recorded updates soon after they happen.
  ASSERT_TRUE(host.start("start_diamonds=400\nattribute_write_ms=100\n"));
  {
    GameClient first(host.port());
    ASSERT_EQ(first.login(kHunter, nickname), 1);
  }
  // VIP 1 set while he is offline.
  const std::string kept = "{\"_id\": {\"$numberLong\": \"" + std::to_string(kHunter) + "\"}}";
  // The update below needs an existing document, and the first visit is what makes the host create
  // it.
  ASSERT_TRUE(host_test::eventually([&] { return !db.find(host::kAttributeCollection, kept).empty(); }));
  std::this_thread::sleep_for(500ms);  // the host's last write of the leave
  ASSERT_TRUE(db.update(host::kAttributeCollection, kept, R"({"$set": {"vip": 1}})"));

  // Held by pointer so that the test can end the session itself near the end; the reference is
  // valid only until that reset.
  auto hunting = std::make_unique<GameClient>(host.port());
  GameClient& hunter = *hunting;
  ASSERT_EQ(hunter.login(kHunter, nickname), 1);
  // EXPECT is used inside these lambdas because ASSERT needs a void function; each caller asserts
  // that the reply arrived.
  const auto check = [&hunter] {
    EXPECT_TRUE(hunter.send_packet(fish_protocols::packetc2l_enter_southsea_treasurehunt()));
    return hunter.wait_packet<fish_protocols::packetl2c_enter_southsea_treasurehunt_result>();
  };
  // Way 1 pays with the entry item, way 2 with diamonds.
  const auto enter = [&hunter](int32_t room, int32_t way) {
    fish_protocols::packetc2l_southsea_treasurehunt_enter msg;
    msg.set_roomid(room);
    msg.set_enterway(way);
    EXPECT_TRUE(hunter.send_packet(msg));
    return hunter.wait_packet<fish_protocols::packetl2c_southsea_treasurehunt_enter_result>();
  };
  const auto draw = [&hunter](int32_t room, int32_t way) {
    fish_protocols::packetc2l_southsea_treasurehunt_lottery msg;
    msg.set_roomid(room);
    msg.set_enterway(way);
    EXPECT_TRUE(hunter.send_packet(msg));
    return hunter.wait_packet<fish_protocols::packetl2c_southsea_treasurehunt_lottery_result>();
  };

  const auto low = check();
  ASSERT_TRUE(low);
  EXPECT_EQ(low->result(), 15) << "turret level 0";
  // Has to come between the two checks: the first needs the level still at 0. Its cost of 72
  // diamonds enters the final balance.
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(hunter, 10));
  const auto passed = check();
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->result(), 1);
  EXPECT_EQ(passed->sendcoppercount(), 1) << "the copper entry item";

  const auto in_one = enter(1, 1);
  ASSERT_TRUE(in_one);
  EXPECT_EQ(in_one->result(), 1) << "paid with the gift";
  EXPECT_EQ(in_one->roomid(), 1);
  EXPECT_EQ(in_one->enterway(), 1);
  ASSERT_TRUE(hunter.send_packet(fish_protocols::packetc2l_southsea_treasurehunt_get_info()));
  const auto states = hunter.wait_packet<fish_protocols::packetl2c_southsea_treasurehunt_get_info_result>();
  ASSERT_TRUE(states);
  // Only the room just entered is listed; room 2 is not entered until later.
  ASSERT_EQ(states->roomlist_size(), 1);
  EXPECT_EQ(states->roomlist(0).roomid(), 1);
  EXPECT_EQ(states->roomlist(0).state(), 1);

  // The gold before the draw: the host's writes once they stop changing.
  int64_t gold_before = -1;
  // Settled means two polls in a row saw the same last write. Starting from -1 keeps the first
  // poll from passing, and the 400 ms between polls spans several 100 ms write periods.
  ASSERT_TRUE(host_test::eventually([&] {
    const std::vector<int64_t> golds = written(mongo, kHunter, "gold");
    if (golds.empty()) return false;
    const bool settled = golds.back() == gold_before;
    gold_before = golds.back();
    return settled;
  }, 15s, 400ms));
  const auto found = draw(1, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->result(), 1);
  EXPECT_TRUE(found->rewardid() == 1 || found->rewardid() == 2) << "the first-draw table: " << found->rewardid();
  ASSERT_EQ(found->rewardlist_size(), 1);
  EXPECT_EQ(found->rewardlist(0).item_id(), 1);
  const int64_t gold_after = gold_before + found->rewardlist(0).item_count();
  // The write can lag behind the reply, so this polls until the newest value equals the baseline
  // plus the reward.
  EXPECT_TRUE(host_test::eventually([&] {
    const std::vector<int64_t> golds = written(mongo, kHunter, "gold");
    return !golds.empty() && golds.back() == gold_after;
  })) << "gold " << gold_before << " + " << found->rewardlist(0).item_count();

  fish_protocols::packetc2l_get_southsea_treasurehunt_notice ask;
  ask.set_roomid(1);
  ask.set_lastid(9);
  ASSERT_TRUE(hunter.send_packet(ask));
  const auto notices = hunter.wait_packet<fish_protocols::packetl2c_get_southsea_treasurehunt_notice_result>();
  ASSERT_TRUE(notices);
  EXPECT_EQ(notices->lastid(), 9);
  EXPECT_EQ(notices->roomid(), 1);
  ASSERT_GT(notices->noticelist_size(), 0);
  // The hunter's own draw is expected as the last entry of the list, with the same count as the
  // draw's reply.
  const auto& last = notices->noticelist(notices->noticelist_size() - 1);
  EXPECT_EQ(last.nickname(), nickname);
  EXPECT_EQ(last.itemid(), 1);
  EXPECT_EQ(last.count(), found->rewardlist(0).item_count());

  // Room 2 by diamonds, written to the host by the flush of his leaving: 400 less the
  // turret's 72 and the room's 200.
  const auto in_two = enter(2, 2);
  ASSERT_TRUE(in_two);
  EXPECT_EQ(in_two->result(), 1);
  const auto second = draw(2, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->result(), 1);
  EXPECT_TRUE(second->rewardid() == 5 || second->rewardid() == 6) << second->rewardid();

  // Each request answered once.
  std::vector<GameClient::frame> later(hunter.skipped());
  while (const auto frame = hunter.next_frame(300ms)) later.push_back(*frame);
  // Covers frames passed over while waiting for other packets and those still arriving until 300
  // ms of silence. Replies already taken by wait_packet are not among them, so a reply id found
  // here is an extra one.
  for (const GameClient::frame& f : later) {
    for (int reply : {16169, 16166, 16167, 16165, 16168}) EXPECT_NE(f.packet_id, reply) << "a second reply";
  }
  // Ends the session, which triggers the flush; hunter must not be used after this.
  hunting.reset();
  // 400 - 72 - 200 = 128 has to be the last diamond value written.
  EXPECT_TRUE(host_test::eventually([&] {
    const std::vector<int64_t> diamonds = written(mongo, kHunter, "diamond");
    return !diamonds.empty() && diamonds.back() == 128;
  })) << ::testing::PrintToString(written(mongo, kHunter, "diamond"));
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace game_host_treasure_hunt_test
