// What the host stand-in records and applies of the module's calls.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <vector>

#include "fish_bombfairyland.pb.h"
#include "host/host_support.h"
#include "host/host_records.h"
#include "host/robot_names.h"
#include "services.h"

namespace {

using fish_protocols::packetl2c_enter_southsea_treasurehunt_result;

// Follows one message through the three ways out: directly to a player, to a list of ids, and as a
// table batch.
TEST(HostSupport, SendsRecordIdAndBodyAndReachTheListedPlayers) {
  host::host_ehandler host;
  auto a = boost::make_shared<host::host_player>(1, "a");
  auto b = boost::make_shared<host::host_player>(2, "b");
  host.add_player(a);
  host.add_player(b);

  auto reply = boost::make_shared<packetl2c_enter_southsea_treasurehunt_result>();
  reply->set_result(3);
  a->send_msg(reply);
  ASSERT_EQ(a->sent().size(), 1u);
  EXPECT_EQ(a->sent()[0].packet_id, fish_protocols::e_mst_l2c_enter_southsea_treasurehunt_result)
      << "send_msg uses the message's own packet id";
  // Parsing the recorded body back shows that it holds the serialized message alone, with the id
  // kept beside it in packet_id.
  packetl2c_enter_southsea_treasurehunt_result parsed;
  ASSERT_TRUE(parsed.ParseFromString(a->sent()[0].body));
  EXPECT_EQ(parsed.result(), 3);

  std::vector<int32_t> ids{2, 99};
  // The result counts the players reached: of 2 and 99 only 2 was added to the host, hence 1.
  EXPECT_EQ(host.send_to_players(&ids, 500, reply), 1) << "unknown ids are skipped";
  std::vector<msg_packet_one> batch{{501, reply}, {502, reply}};
  host.send_table_msgs(&ids, &batch);
  ASSERT_EQ(host.table_batches().size(), 1u);
  EXPECT_EQ(host.table_batches()[0].first, ids);
  EXPECT_EQ(host.table_batches()[0].second.size(), 2u);
  // Player b holds packet 500 from the list send and then 501 and 502 from the batch, in sending
  // order, so index 2 is 502.
  ASSERT_EQ(b->sent().size(), 3u);
  EXPECT_EQ(b->sent()[2].packet_id, 502);
}

TEST(HostSupport, EveryKindReadsBackWhatWasSetAndChangedAsTheListHoldsIt) {
  host::host_player player(6, "q");
  // Kinds on both sides of those kept by index, the edges and the unset.
  const int32_t kinds[] = {-1, 0, host::attr_gold, host::attr_vip, 63, 64, host::attr_redpacket, host::attr_vip_exp};
  int64_t value = 11;
  // The values run upward from 11 in the order of the list: -1 gets 11, 0 gets 12, gold 13, and so
  // on up to 18 for VIP experience. The sums checked at the end start from these.
  for (const int32_t kind : kinds) player.set_attribute(kind, value++);
  player.change_gold(-5, 1);
  player.add_vip_exp(7);
  player.change_redpacket(3);
  player.add_player_level(2);
  // Setting replaces the earlier 15 instead of adding to it, and a negative value has to survive.
  player.set_attribute(63, -4);
  // Compares the direct read with the attribute list for kinds that were set and others that were
  // not. A kind absent from the list must read as 0, so both views have to be kept in step by
  // every setter and changer.
  for (const int32_t kind : {-1, 0, 1, 8, 42, 62, 63, 64, 106, 10001, 10002}) {
    const auto found = player.attributes().find(kind);
    EXPECT_EQ(player.get_attribute(kind), found == player.attributes().end() ? 0 : found->second) << kind;
  }
  EXPECT_EQ(player.get_attribute(host::attr_gold), 13 - 5);
  // The level was never set, so adding 2 counts from 0.
  EXPECT_EQ(player.get_attribute(host::attr_player_level), 2);
  EXPECT_EQ(player.get_attribute(63), -4);
  EXPECT_EQ(player.get_attribute(host::attr_vip_exp), 18 + 7);
}

TEST(HostSupport, AttributesMailsTextsAndRequests) {
  host::host_ehandler host;
  auto player = boost::make_shared<host::host_player>(5, "p");
  player->set_attribute(host::attr_gold, 100);
  // The first argument is a signed difference, so 100 becomes 70.
  player->change_gold(-30, 7);
  player->change_diamond(4);
  player->add_player_level(1);
  EXPECT_EQ(player->get_attribute(host::attr_gold), 70);
  EXPECT_EQ(player->get_attribute(host::attr_diamond), 4);
  EXPECT_EQ(player->get_attribute(host::attr_player_level), 1);
  EXPECT_EQ(player->get_attribute(host::attr_vip), 0);

  EXPECT_EQ(host.get_text("Mail_From"), nullptr) << "no text: null";
  host.set_text("Mail_From", "system");
  EXPECT_STREQ(host.get_text("Mail_From"), "system");
  // Both lookups are recorded, including the first one, which found no text.
  EXPECT_EQ(host.text_requests().size(), 2u);

  std::vector<mail_item> items{{10, 2}};
  host.send_mail("title", "system", "body", 0, 5, 0, &items, 140, "room_11_rank_3");
  ASSERT_EQ(host.mails().size(), 1u);
  EXPECT_EQ(host.mails()[0].items[0].item_id, 10);
  EXPECT_EQ(host.mails()[0].key, "room_11_rank_3");

  // No hook is set on this host, so the request is merely recorded.
  host.request3(1203, 4, 5, 1);
  host.remove_player(5);
  EXPECT_EQ(host.requests3()[0].code, 1203);
  EXPECT_EQ(host.removed_players(), std::vector<int64_t>{5});

  // These events exist as soon as the host is constructed, before any module has run. Id 20 must
  // stay free for the module to register.
  for (int id : host::kHostEventIds) EXPECT_TRUE(host.get_event_manager()->getEvent(id)) << id;
  EXPECT_FALSE(host.get_event_manager()->getEvent(20)) << "the module registers its own ids";
}

// An engine that records the host's entries of robot players.
struct entry_engine : i_game_engine {
  bool init(host_config*) override { return true; }
  void heartbeat(double) override {}
  void exit() override {}
  bool player_enter(boost::shared_ptr<i_game_player> player) override {
    // The player is recorded before the verdict is returned, so a refused robot appears in entered
    // too. Tests of a refusal should therefore look at seated.
    entered.push_back(player);
    return admit;
  }
  void player_notify(boost::shared_ptr<i_game_player>) override {}
  void player_leave(int64_t, int32_t) override {}
  void player_event(int32_t, int32_t, int32_t, int32_t) override {}
  int player_follow(boost::shared_ptr<i_game_player>, int32_t) override { return 0; }
  bool is_ready() override { return true; }
  // Keeps the pair of player id and code, which shows which request a robot was seated for.
  void player_enter_by_code(int32_t player_id, int32_t code) override { seated.emplace_back(player_id, code); }

  bool admit = true;
  std::vector<boost::shared_ptr<i_game_player>> entered;
  std::vector<std::pair<int32_t, int32_t>> seated;
};

TEST(HostSupport, ARobotRequestEntersARobotAndEchoesItsCode) {
  host::host_ehandler host;
  entry_engine engine;
  // 500 is the id of the first robot; each later one takes the next id.
  host.set_request3_hook(host::robot_request_hook(host, engine, 500));
  // The first three arguments come back in the checks below: 102 as the code the robot is seated
  // with, 1500 as its gold and 2 as its VIP level.
  EXPECT_EQ(host.request3(102, 1500, 2, 1), 0);
  EXPECT_EQ(host.request3(305, 900, 0, 1), 0);
  ASSERT_EQ(engine.entered.size(), 2u);
  auto first = host.find_player(500);
  ASSERT_TRUE(first) << "the robot is one of the host's players";
  EXPECT_TRUE(first->is_robot());
  EXPECT_EQ(first->get_attribute(host::attr_gold), 1500);
  EXPECT_EQ(first->get_attribute(host::attr_vip), 2);
  EXPECT_EQ(engine.entered[1]->get_player_id(), 501);
  // Each robot is seated with the code of its own request: 500 with 102 and 501 with 305.
  EXPECT_EQ(engine.seated, (std::vector<std::pair<int32_t, int32_t>>{{500, 102}, {501, 305}}));
  ASSERT_EQ(host.requests3().size(), 2u);

  // From here the engine turns robots away, so the request for 103 must leave the two earlier
  // seatings as they are.
  engine.admit = false;
  (void)host.request3(103, 1, 1, 1);
  EXPECT_EQ(engine.seated.size(), 2u) << "a robot the module refuses is not seated";
  // Clearing drops the recorded requests, so a test can count afresh on the same host.
  host.clear_records();
  EXPECT_TRUE(host.requests3().empty());
}

// The shipped robot-name table names the robots in row order and round again; a table
// that cannot be read leaves the host's own names.
TEST(HostSupport, RobotsAreNamedFromTheRobotNameTableInTurn) {
  const host::robot_namer names =
      host::robot_namer_from_table(testsupport::source_dir() + "/data/Config/M_RobotNameCFG.xml");
  ASSERT_TRUE(names);
  host::host_ehandler host;
  entry_engine engine;
  host.set_request3_hook(host::robot_request_hook(host, engine, 500, names));
  // Eleven requests make the robots 500 to 510. The table has ten rows, so 509 takes the last name
  // and 510 starts again at the first.
  for (int i = 0; i < 11; ++i) (void)host.request3(102, 1500, 0, 1);
  EXPECT_EQ(host.find_player(500)->get_nickname(), "海上飞鱼");
  EXPECT_EQ(host.find_player(501)->get_nickname(), "捕鱼达人");
  EXPECT_EQ(host.find_player(509)->get_nickname(), "追风渔郎");
  EXPECT_EQ(host.find_player(510)->get_nickname(), "海上飞鱼") << "round again after the last row";

  // A namer that could not be loaded tests as false, which lets a caller detect the failure before
  // using it.
  EXPECT_FALSE(host::robot_namer_from_table(testsupport::source_dir() + "/data/Config/missing.xml"));
  host::host_ehandler plain;
  plain.set_request3_hook(host::robot_request_hook(plain, engine, 700));
  (void)plain.request3(102, 1500, 0, 1);
  // With no namer passed to the hook, the name is "robot" followed by the id.
  EXPECT_EQ(plain.find_player(700)->get_nickname(), "robot700");
}

// A player's leaving reaches the subscribers of event 3 with the player's id.
TEST(HostSupport, APlayerLeavingFiresEventThreeWithItsId) {
  host::host_ehandler host;
  std::vector<int32_t> left;
  // The handler reads the id as the first integer of the event's buffer. A positive handle means
  // that the subscription was accepted.
  const int handle = host.get_event_manager()->subscribe(
      3, [&left](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) { left.push_back(buffer->readInt()); });
  ASSERT_GT(handle, 0);
  host.fire_player_left(5201);
  host.fire_player_left(7);
  // Each firing has reached the handler once, in the order of the calls.
  EXPECT_EQ(left, (std::vector<int32_t>{5201, 7}));
}

// Without the records (the program's way), the module's calls still take effect and reach
// the sinks, and nothing is kept. A table batch reaches each recipient's sink in one call,
// every recipient sharing the packets serialized once.
TEST(HostSupport, WithoutRecordsNothingIsKeptAndABroadcastIsSerializedOnce) {
  // The switch belongs to no single host, so it has to be turned back on before the test ends or
  // later tests would find their records empty.
  host::keep_records(false);
  host::host_ehandler host;
  auto a = boost::make_shared<host::host_player>(1, "a");
  auto b = boost::make_shared<host::host_player>(2, "b");
  host.add_player(a);
  host.add_player(b);
  std::vector<std::vector<host::shared_packet>> a_calls, b_calls;
  // Every sink call becomes its own inner vector, so the checks can tell one call with two packets
  // from two calls with one. Keeping the shared packets also allows their addresses to be compared
  // afterwards.
  a->set_sink([&](const host::shared_packet* p, std::size_t n) { a_calls.emplace_back(p, p + n); });
  b->set_sink([&](const host::shared_packet* p, std::size_t n) { b_calls.emplace_back(p, p + n); });

  auto reply = boost::make_shared<packetl2c_enter_southsea_treasurehunt_result>();
  reply->set_result(3);
  std::vector<int32_t> ids{1, 2};
  std::vector<msg_packet_one> batch{{501, reply}, {502, reply}};
  // The batch goes first and the single packet 500 second, which fixes what call 0 and call 1 mean
  // below.
  host.send_table_msgs(&ids, &batch);
  EXPECT_EQ(host.send_to_players(&ids, 500, reply), 2);
  a->change_gold(40, 1);
  // A mail without items passes a null list.
  host.send_mail("title", "system", "body", 0, 1, 0, nullptr, 140, "");
  (void)host.get_text("Mail_From");
  host.request3(1203, 4, 5, 1);
  host.remove_player(1);
  a->set_in_table(1);
  a->on_room_enter(3);
  a->send_world_notice("n", 1);
  // Restored ahead of the first ASSERT, because a failing ASSERT leaves the test at once and would
  // skip this line.
  host::keep_records(true);

  ASSERT_EQ(a_calls.size(), 2u);
  ASSERT_EQ(b_calls.size(), 2u);
  ASSERT_EQ(a_calls[0].size(), 2u) << "the batch in one call";
  EXPECT_EQ(a_calls[0][1]->packet_id, 502);
  // Equal addresses, not just equal contents, prove that both players received the same packet
  // object, for the batch and for the list send alike.
  for (std::size_t call = 0; call < 2; ++call)
    for (std::size_t i = 0; i < a_calls[call].size(); ++i)
      EXPECT_EQ(a_calls[call][i].get(), b_calls[call][i].get()) << "one body for every recipient";
  packetl2c_enter_southsea_treasurehunt_result parsed;
  // Call 1 is the list send, so this is the body of packet 500.
  ASSERT_TRUE(parsed.ParseFromString(b_calls[1][0]->body));
  EXPECT_EQ(parsed.result(), 3);
  // The gold and the table state have changed although the lists of changes and calls stay empty:
  // state and records are separate.
  EXPECT_EQ(a->get_attribute(host::attr_gold), 40);
  EXPECT_EQ(a->in_table(), 1);
  EXPECT_TRUE(a->sent().empty());
  EXPECT_TRUE(a->changes().empty());
  EXPECT_TRUE(a->in_table_calls().empty());
  EXPECT_TRUE(a->room_calls().empty());
  EXPECT_TRUE(a->notices().empty());
  EXPECT_TRUE(host.table_batches().empty());
  EXPECT_TRUE(host.mails().empty());
  EXPECT_TRUE(host.text_requests().empty());
  EXPECT_TRUE(host.requests3().empty());
  EXPECT_TRUE(host.removed_players().empty());
}

// A table batch reaches a frames sink as one buffer of its frames, serialized once and
// shared by every recipient; its packets, and the packet sink of a player without a frames
// sink, see the same ids and bodies. A 16-bit id above 32767 and an empty body keep their form.
TEST(HostSupport, ATableBatchIsOneBufferOfItsFramesSharedByItsRecipients) {
  host::keep_records(false);
  host::host_ehandler host;
  auto a = boost::make_shared<host::host_player>(1, "a");
  auto b = boost::make_shared<host::host_player>(2, "b");
  auto c = boost::make_shared<host::host_player>(3, "c");
  for (const auto& p : {a, b, c}) host.add_player(p);
  std::vector<host::shared_frames> a_frames, b_frames;
  std::vector<std::vector<host::shared_packet>> c_calls;
  // Players a and b take whole buffers while c takes packets, so one batch has to serve both kinds
  // of sink.
  a->set_frames_sink([&](const host::shared_frames& f) { a_frames.push_back(f); });
  b->set_frames_sink([&](const host::shared_frames& f) { b_frames.push_back(f); });
  c->set_sink([&](const host::shared_packet* p, std::size_t n) { c_calls.emplace_back(p, p + n); });

  auto reply = boost::make_shared<packetl2c_enter_southsea_treasurehunt_result>();
  reply->set_result(3);
  const std::string body = reply->SerializeAsString();
  // With no field set, this message serializes to zero bytes, which gives the frame without a
  // body.
  auto empty = boost::make_shared<packetl2c_enter_southsea_treasurehunt_result>();
  // Id 9 belongs to no player and must not disturb delivery to the other three.
  std::vector<int32_t> ids{1, 2, 3, 9};
  // 40000 does not fit a signed 16-bit integer, where it would turn into -25536. Both the frame
  // and the packet record have to keep it as 40000.
  std::vector<msg_packet_one> batch{{501, reply}, {40000, empty}, {502, reply}};
  host.send_table_msgs(&ids, &batch);
  std::vector<msg_packet_one> none;
  host.send_table_msgs(&ids, &none);
  host::keep_records(true);

  ASSERT_EQ(a_frames.size(), 1u) << "one call per batch, none for an empty one";
  ASSERT_EQ(b_frames.size(), 1u);
  EXPECT_EQ(a_frames[0].get(), b_frames[0].get()) << "one buffer for every recipient";
  // Builds the expected frame independently of the host: a four-byte length, a two-byte id, then
  // the body, both numbers with the low byte first. For 40000 with an empty body the bytes are 02
  // 00 00 00 40 9C.
  auto frame = [](uint16_t id, const std::string& bytes) {
    // The length counts the two id bytes and the body but not its own four bytes.
    const uint32_t length = static_cast<uint32_t>(bytes.size() + 2);
    std::string out{static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                    static_cast<char>((length >> 16) & 0xff), static_cast<char>(length >> 24),
                    static_cast<char>(id & 0xff), static_cast<char>(id >> 8)};
    return out + bytes;
  };
  // The frames follow each other in batch order with nothing between them, so the lengths alone
  // mark where each one ends.
  EXPECT_EQ(a_frames[0]->bytes(), frame(501, body) + frame(40000, "") + frame(502, body));
  EXPECT_EQ(a_frames[0]->count(), 3u);
  ASSERT_EQ(c_calls.size(), 1u);
  ASSERT_EQ(c_calls[0].size(), 3u) << "the batch in one call";
  const std::vector<std::pair<int32_t, std::string>> expected{{501, body}, {40000, ""}, {502, body}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(c_calls[0][i]->packet_id, expected[i].first);
    EXPECT_EQ(c_calls[0][i]->body, expected[i].second);
    // Player c's packets are the very objects listed in the buffer given to a and b, so the two
    // kinds of sink don't cause a second serialization.
    EXPECT_EQ(c_calls[0][i].get(), a_frames[0]->packets()[i].get()) << "the packets are made once";
  }
}

}  // namespace
