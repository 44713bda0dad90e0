// game_host as the clients and an operator meet it over the shipped tables and texts: an
// attributes document edited while its player is offline is what the next login loads;
// the giant-shark room's notices reach every logged-in client as the host's notice frame,
// with the shipped texts; the module's mails are kept in host_mails with the shipped
// texts, and the day ranking's settlement at the host's midnight reaches a player still
// logged in as the host's mail frame; a torpedo ranking night left unfinished by the last
// run is settled at the start, and its mail reaches the player once, at his next login or
// at once when he is logged in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fish_armedshark_palace.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "game_db.h"
#include "host/attribute_store.h"
#include "host/host_server.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "robot_play.h"
#include "services.h"
#include "shipped_host.h"

namespace {

using namespace std::chrono_literals;
using host_test::eventually;
using host_test::ShippedHost;
using host_test::yesterday_ms;
using testsupport::GameClient;

constexpr int32_t kSharkRoom = 6;  // 1,000,000 gold and rate 100 to enter
constexpr int32_t kEnergyItem = 73;
constexpr int32_t kBagTorpedo = 1005;
constexpr int32_t kEnergyCall = 2;
constexpr int32_t kHeavyBomber = 2;  // 1000 energy; gold 50,000 to 500,000; 30 to 150 points
constexpr int32_t kNoticeType = 198;
constexpr int kMostBombs = 60;
constexpr int64_t kVip3Gold = 2 * 20000;  // the VIP items a first VIP 3 entry pays

// The shipped text of a key.
std::string shipped_text(const std::string& key) {
  std::ifstream in(testsupport::source_dir() + "/data/host_texts.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  return std::string();
}

// A pattern of the shipped table as a whole-text match: %1% and %2% are `vip` and
// `nickname`, every later value any text.
std::regex filled(const std::string& pattern, const std::string& vip, const std::string& nickname) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  std::string out = std::regex_replace(pattern, special, "\\$&");
  out = std::regex_replace(out, std::regex("%1%"), std::regex_replace(vip, special, "\\$&"));
  out = std::regex_replace(out, std::regex("%2%"), nickname);
  return std::regex(std::regex_replace(out, std::regex("%[0-9]+%"), ".+"));
}

// The notice frame's type and text.
struct notice {
  int32_t type = 0;
  std::string text;
};
std::optional<notice> read_notice(const GameClient::frame& frame) {
  if (frame.packet_id != host::kWorldNoticePacketId || frame.body.size() < 4) return std::nullopt;
  notice n;
  for (int i = 0; i < 4; ++i) n.type |= static_cast<int32_t>(static_cast<unsigned char>(frame.body[i])) << (8 * i);
  n.text = frame.body.substr(4);
  return n;
}

// The mail frame's fields.
struct mail_frame {
  int32_t kind = 0;
  std::vector<std::pair<int32_t, int32_t>> items;
  std::string title, sender, content, key;
};
std::optional<mail_frame> read_mail(const GameClient::frame& frame) {
  const std::string& b = frame.body;
  std::size_t at = 0;
  auto number = [&](uint32_t* value) {
    if (b.size() - at < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    at += 4;
    return true;
  };
  auto text = [&](std::string* out) {
    uint32_t size = 0;
    if (!number(&size) || b.size() - at < size) return false;
    *out = b.substr(at, size);
    at += size;
    return true;
  };
  mail_frame m;
  uint32_t kind = 0, count = 0;
  if (frame.packet_id != host::kMailPacketId || !number(&kind) || !number(&count)) return std::nullopt;
  m.kind = static_cast<int32_t>(kind);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0, n = 0;
    if (!number(&id) || !number(&n)) return std::nullopt;
    m.items.emplace_back(static_cast<int32_t>(id), static_cast<int32_t>(n));
  }
  if (!text(&m.title) || !text(&m.sender) || !text(&m.content) || !text(&m.key) || at != b.size()) return std::nullopt;
  return m;
}

// The player's attribute seat in the scene of the table it sits at.
std::optional<fish_protocols::msg_seat_info> own_seat(GameClient& client, int32_t player_id) {
  client.send_packet(fish_protocols::packetc2l_get_scene_info());
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  if (!scene) return std::nullopt;
  for (const auto& seat : scene->scene_info().seat_info())
    if (seat.player_id() == player_id) return seat;
  return std::nullopt;
}

// Logs the new player in once (the start gold does not open the giant-shark room), waits
// for the host's and the module's documents of it, then sets `attributes` (the fields of
// a $set) in the host's document and gives it `items` in the module's bag, as an operator
// does while the player is offline.
void edit_offline(const ShippedHost& host, host_test::game_db& db, int32_t player_id, const std::string& nickname,
                  const std::string& attributes, const std::vector<std::pair<int32_t, int32_t>>& items) {
  {
    GameClient diver(host.port());
    ASSERT_EQ(diver.login(player_id, nickname), 1);
    fish_protocols::packetc2l_enter_table enter;
    enter.set_roomid(kSharkRoom);
    ASSERT_TRUE(diver.send_packet(enter));
    const auto refused = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->result(), msg_type_def::e_rmt_success);
  }
  const std::string kept = "{\"_id\": {\"$numberLong\": \"" + std::to_string(player_id) + "\"}}";
  const std::string own = "{\"player_id\": " + std::to_string(player_id) + "}";
  ASSERT_TRUE(eventually([&] { return !db.find(host::kAttributeCollection, kept).empty(); }));
  ASSERT_TRUE(eventually([&] { return !db.find("brinemor_player", own).empty(); }))
      << "the module keeps its own player document";
  std::this_thread::sleep_for(500ms);  // the host's last write of the leave
  ASSERT_TRUE(db.update(host::kAttributeCollection, kept, "{\"$set\": " + attributes + "}"));
  std::string bag;
  for (const auto& [id, count] : items)
    bag += std::string(bag.empty() ? "" : ", ") + "{\"item_id\": " + std::to_string(id) + ", \"item_count\": " +
           std::to_string(count) + ", \"end_time\": {\"$date\": \"2100-01-01T00:00:00Z\"}}";
  ASSERT_TRUE(db.update("brinemor_player", own, "{\"$set\": {\"items\": [" + bag + "]}}"));
}

TEST(GameHostWorld, AnOfflineEditIsWhatTheNextLoginLoadsTheNoticesReachTheClientsAndTheMailsAreKept) {
  constexpr int32_t kDiver = 821;
  constexpr int32_t kWatcher = 822;
  const std::string nickname = "鲨鱼猎人";
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  ASSERT_TRUE(host.start("start_gold=1000\nstart_diamonds=10\nattribute_write_ms=100\n"));

  // The operator's edit while the player is offline: VIP 3, 5,000,000 gold and turret
  // level 7 (rate 100) in the host's attributes; energy and a torpedo in the game's bag.
  ASSERT_NO_FATAL_FAILURE(edit_offline(host, db, kDiver, nickname, R"({"vip": 3, "gold": 5000000, "turret_level": 7})",
                                       {{kEnergyItem, 100000}, {kBagTorpedo, 1}}));

  auto diving = std::make_unique<GameClient>(host.port());
  GameClient& diver = *diving;
  ASSERT_EQ(diver.login(kDiver, nickname), 1);
  GameClient watcher(host.port());
  ASSERT_EQ(watcher.login(kWatcher, "watcher"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSharkRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success) << "the edited gold and rate open the room";
  const auto seat = own_seat(diver, kDiver);
  ASSERT_TRUE(seat);
  EXPECT_EQ(seat->player_gold(), 5000000 + kVip3Gold) << "the edited gold and the VIP level's gifts";
  EXPECT_EQ(seat->vip(), 3);

  // Heavy bombers paid with energy until one raises the bomb notice (500,000 gold at most,
  // 300,000 for the notice) or the day ranking's rise notice (points past the rank limit).
  const std::regex rise = filled(shipped_text("BCSharkGradeRank"), "[Vip3]", nickname);
  const std::regex bomb = filled(shipped_text("BCSharkBomb"), "[Vip3]", nickname);
  std::optional<notice> seen;
  for (int call = 0; call < kMostBombs && !seen; ++call) {
    fish_protocols::packetc2l_armedshark_palace_call_bomb_aircraft bomber;
    bomber.set_calltype(kEnergyCall);
    bomber.set_bombtype(kHeavyBomber);
    ASSERT_TRUE(diver.send_packet(bomber));
    const auto called = diver.wait_packet<fish_protocols::packetl2c_armedshark_palace_call_bomb_aircraft_result>();
    ASSERT_TRUE(called);
    ASSERT_EQ(called->result(), msg_type_def::e_rmt_success) << "call " << call;
    if (const auto frame = watcher.wait_frame(host::kWorldNoticePacketId, 300ms)) seen = read_notice(*frame);
  }
  if (!seen)
    if (const auto late = watcher.wait_frame(host::kWorldNoticePacketId, 3s)) seen = read_notice(*late);
  if (!seen) {
    std::this_thread::sleep_for(3500ms);  // the log files are written every 3 s
    const std::string log = host.info_log();
    std::string points;
    for (std::size_t at = 0; (at = log.find("巨鲨场最终积分", at)) != std::string::npos; at += 10)
      points += log.substr(at, log.find('\n', at) - at) + "\n";
    FAIL() << "no notice in " << kMostBombs << " bombers:\n" << points;
  }
  EXPECT_EQ(seen->type, kNoticeType);
  EXPECT_TRUE(std::regex_match(seen->text, rise) || std::regex_match(seen->text, bomb)) << seen->text;

  // The player's leave settles the bag's torpedo and mails its gold: kept with the shipped
  // texts, and sent to nobody else.
  diver.send_packet(fish_protocols::packetc2l_leave_table());
  ASSERT_TRUE(diver.wait_packet<fish_protocols::packetl2c_leave_table_result>());
  EXPECT_FALSE(diver.wait_frame(host::kMailPacketId, 200ms)) << "the bag is settled at the player's leave";
  diving.reset();
  std::vector<std::string> kept_mails;
  ASSERT_TRUE(eventually([&] { return !(kept_mails = db.find(host::kMailCollection, "{\"player_id\": 821}")).empty(); }));
  ASSERT_EQ(kept_mails.size(), 1u);
  EXPECT_NE(kept_mails[0].find("\"title\" : \"" + shipped_text("xsyj1") + "\""), std::string::npos) << kept_mails[0];
  EXPECT_NE(kept_mails[0].find("\"sender\" : \"" + shipped_text("Mail_From") + "\""), std::string::npos);
  const std::string content = shipped_text("xsyj2");
  EXPECT_NE(kept_mails[0].find(content.substr(0, content.find("%1%"))), std::string::npos) << kept_mails[0];
  EXPECT_FALSE(watcher.wait_frame(host::kMailPacketId, 200ms)) << "a mail goes to its recipient only";
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
  EXPECT_EQ(host.console().find("no text for key"), std::string::npos) << "every key asked is in the shipped table";
}

TEST(GameHostWorld, TheDayRankingsSettlementMailsAreKeptWithTheShippedTexts) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  // Yesterday's giant-shark records: places 1 and 2.
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  for (const auto& [id, points] : {std::pair{1001, 5000}, std::pair{1002, 4000}}) {
    ASSERT_TRUE(db.insert("brinemorArmedSharkPlayer",
                          "{\"genTime\": " + day + ", \"playerId\": " + std::to_string(id) +
                              ", \"dailyTopCards\": 7, \"dailyTopBomb\": 5, \"dailyBasePoints\": " +
                              std::to_string(points - 15) + ", \"dailyExPoints\": 10, \"dailyTotalPoints\": " +
                              std::to_string(points) + ", \"pointModifyTime\": " + day +
                              ", \"isRobot\": false, \"vip\": 2, \"headid\": 11, \"frameid\": 12, \"nickName\": \"p" +
                              std::to_string(id) + "\"}"));
  }
  ASSERT_TRUE(host.start("isDefaultServer=1\nattribute_write_ms=100\n"));

  std::vector<std::string> kept;
  ASSERT_TRUE(eventually([&] { return (kept = db.find(host::kMailCollection)).size() == 2; }, 15s)) << kept.size();
  const std::string title = shipped_text("SendGiftPacksTitle5");
  const std::string sender = shipped_text("Mail_From");
  const std::string content = shipped_text("SendGiftPacksContent5");
  ASSERT_FALSE(title.empty());
  for (const auto& [id, points, place, gold] : {std::tuple{1001, 5000, 1, 200000}, std::tuple{1002, 4000, 2, 50000}}) {
    const auto doc = db.find(host::kMailCollection, "{\"player_id\": " + std::to_string(id) + "}");
    ASSERT_EQ(doc.size(), 1u) << id;
    std::string filled_content = content;
    filled_content.replace(filled_content.find("%1%"), 3, std::to_string(points));
    filled_content.replace(filled_content.find("%2%"), 3, std::to_string(place));
    EXPECT_NE(doc[0].find("\"title\" : \"" + title + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"sender\" : \"" + sender + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"content\" : \"" + filled_content + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"items\" : [ { \"item_id\" : 1, \"count\" : " + std::to_string(gold) + " } ]"),
              std::string::npos)
        << doc[0];
    EXPECT_NE(doc[0].find("\"key\" : \"room_6_rank_" + std::to_string(place) + "\""), std::string::npos) << doc[0];
    EXPECT_NE(doc[0].find("\"sent_at\" : { \"$date\""), std::string::npos) << doc[0];
  }
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
}

// Mails sent while their player is away wait for his next login: they come after its
// answer, each once, in the order the host sent them; a second login and a login after a
// restart get none again, also when the marks could not be written before the exit, nor
// does a mail kept before the host marked deliveries.
TEST(GameHostWorld, MailsSentWhileThePlayerIsAwayReachHisNextLoginOnceInTheirOrder) {
  constexpr int32_t kAway = 1001;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  // First yesterday in the giant-shark, mythical and senior rooms: three mails at the start.
  const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_ms()) + "\"}}";
  const std::string player = "\"playerId\": 1001, \"isRobot\": false, \"headid\": 11, \"frameid\": 12, "
                             "\"nickName\": \"p1001\", \"genTime\": " + day;
  ASSERT_TRUE(db.insert("brinemorArmedSharkPlayer",
                        "{" + player + ", \"dailyTopCards\": 7, \"dailyTopBomb\": 5, \"dailyBasePoints\": 4985, "
                        "\"dailyExPoints\": 10, \"dailyTotalPoints\": 5000, \"pointModifyTime\": " + day +
                        ", \"vip\": 2}"));
  ASSERT_TRUE(db.insert("brinemorMythicalPlayer",
                        "{" + player + ", \"pointModifyTime\": " + day + ", \"zhuQuePoints\": 180, "
                        "\"caiShenPoints\": 0, \"baiHuPoints\": 0, \"totalPoints\": 180, "
                        "\"receivedPointsAwardCount\": 0, \"viplv\": 2}"));
  ASSERT_TRUE(db.insert("brinemorAdvancedDailyPlayer",
                        "{" + player + ", \"modifyTime\": " + day + ", \"fishScore\": 90, \"monkeyScore\": 0, "
                        "\"rankScore\": 90, \"viplv\": 2}"));
  // A mail kept by a host that did not mark deliveries yet.
  ASSERT_TRUE(db.insert(host::kMailCollection,
                        "{\"_id\": \"old\", \"player_id\": 1001, \"title\": \"old\", \"sender\": \"s\", "
                        "\"content\": \"c\", \"items\": [], \"kind\": 1, \"key\": \"\", \"sent_at\": " + day + "}"));
  ASSERT_TRUE(host.start("isDefaultServer=1\nattribute_write_ms=100\n"));
  const std::string mine = "{\"player_id\": 1001, \"delivered\": false}";
  ASSERT_TRUE(eventually([&] { return db.find(host::kMailCollection, mine).size() == 3; }, 20s))
      << db.find(host::kMailCollection).size();

  // The order the host sent them in, from its log lines.
  std::vector<std::string> sent;
  ASSERT_TRUE(eventually([&] {
    sent.clear();
    const std::regex line("mail \"[^\"]*\" \\(kind [0-9]+, key ([^)]*)\\) to player 1001");
    const std::string log = host.info_log();
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) sent.push_back((*it)[1]);
    return sent.size() == 3;
  })) << sent.size();

  // The deliveries' marks are refused until the host's exit: the mail journal keeps them.
  mongo.refuse_writes_with("\"delivered\": true");
  auto client = std::make_unique<GameClient>(host.port());
  ASSERT_EQ(client->login(kAway, "p1001"), 1);
  std::vector<std::string> received;
  while (const auto frame = client->wait_frame(host::kMailPacketId, received.size() < 3 ? 5s : 1s)) {
    const auto mail = read_mail(*frame);
    ASSERT_TRUE(mail);
    received.push_back(mail->key);
  }
  EXPECT_EQ(received, sent);

  auto login_again = [&] {
    return eventually([&] {
      client = std::make_unique<GameClient>(host.port());
      return client->login(kAway, "p1001") == 1;
    });
  };
  client.reset();
  ASSERT_TRUE(login_again());
  EXPECT_FALSE(client->wait_frame(host::kMailPacketId, 1s)) << "a second login while the marks wait";
  client.reset();
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
  EXPECT_EQ(db.find(host::kMailCollection, mine).size(), 3u) << "no mark written";

  mongo.refuse_writes_with("");
  ASSERT_TRUE(host.start("isDefaultServer=1\nattribute_write_ms=100\n"));
  EXPECT_EQ(db.find(host::kMailCollection, "{\"player_id\": 1001, \"delivered\": true}").size(), 3u)
      << "the journal's marks are written before the host serves";
  ASSERT_TRUE(login_again());
  EXPECT_FALSE(client->wait_frame(host::kMailPacketId, 1s)) << "a login after a restart";
  EXPECT_EQ(db.find(host::kMailCollection, "{\"player_id\": 1001}").size(), 4u);
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
}

// A time zone (POSIX form) in which local midnight comes `seconds` from now.
std::string zone_with_midnight_in(int seconds) {
  const std::time_t now = std::time(nullptr);
  const long of_day = static_cast<long>(now % 86400);
  long ahead = (86400 - seconds - of_day + 2 * 86400) % 86400;  // local = UTC + ahead
  if (ahead > 43200) ahead -= 86400;
  const long size = ahead < 0 ? -ahead : ahead;
  char zone[64];
  // POSIX offsets count west of UTC: a zone ahead of UTC has a negative one.
  std::snprintf(zone, sizeof zone, "TZ=TST%c%02ld:%02ld:%02ld", ahead >= 0 ? '-' : '+', size / 3600, size / 60 % 60,
                size % 60);
  return zone;
}

// The day ranking's settlement at the host's midnight mails a player who is still logged
// in: the mail frame carries the shipped texts, the reward and the rank key.
TEST(GameHostWorld, TheSettlementAtMidnightMailsALoggedInPlayerItsReward) {
  constexpr int32_t kDiver = 831;
  constexpr int kMidnightIn = 25;  // seconds after the host's start
  constexpr int32_t kRankLimit = 100;  // Fish_GiantSharkRanking's first "Limit"
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
  const auto midnight = std::chrono::steady_clock::now() + std::chrono::seconds(kMidnightIn);
  ASSERT_TRUE(host.start("isDefaultServer=1\nstart_gold=1000\nattribute_write_ms=100\n",
                         {zone_with_midnight_in(kMidnightIn)}));
  ASSERT_NO_FATAL_FAILURE(
      edit_offline(host, db, kDiver, "diver", R"({"gold": 5000000, "turret_level": 7})", {{kEnergyItem, 100000}}));

  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "diver"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSharkRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  // Bombers until one's points reach the ranking's limit: the player is ranked today.
  int32_t points = 0;
  for (int call = 0; call < kMostBombs && points < kRankLimit; ++call) {
    fish_protocols::packetc2l_armedshark_palace_call_bomb_aircraft bomber;
    bomber.set_calltype(kEnergyCall);
    bomber.set_bombtype(kHeavyBomber);
    ASSERT_TRUE(diver.send_packet(bomber));
    const auto called = diver.wait_packet<fish_protocols::packetl2c_armedshark_palace_call_bomb_aircraft_result>();
    ASSERT_TRUE(called);
    ASSERT_EQ(called->result(), msg_type_def::e_rmt_success) << "call " << call;
    points = std::max(points, called->points());
  }
  ASSERT_GE(points, kRankLimit);
  ASSERT_LT(std::chrono::steady_clock::now(), midnight - 3s) << "the play took until midnight";

  std::optional<GameClient::frame> frame;
  for (const auto& skipped : diver.skipped())
    if (skipped.packet_id == host::kMailPacketId) frame = skipped;
  if (!frame) frame = diver.wait_frame(host::kMailPacketId, std::chrono::seconds(kMidnightIn + 15));
  ASSERT_TRUE(frame) << "no mail after midnight";
  EXPECT_GE(std::chrono::steady_clock::now(), midnight - 2s) << "the mail comes with the new day";
  const auto mail = read_mail(*frame);
  ASSERT_TRUE(mail);
  std::string content = shipped_text("SendGiftPacksContent5");
  content.replace(content.find("%1%"), 3, std::to_string(points));
  content.replace(content.find("%2%"), 3, "1");
  EXPECT_EQ(mail->title, shipped_text("SendGiftPacksTitle5"));
  EXPECT_EQ(mail->sender, shipped_text("Mail_From"));
  EXPECT_EQ(mail->content, content);
  EXPECT_EQ(mail->items, (std::vector<std::pair<int32_t, int32_t>>{{1, 200000}}));
  EXPECT_EQ(mail->key, "room_6_rank_1");
  EXPECT_EQ(mail->kind, 137);
  EXPECT_TRUE(eventually([&] { return db.find(host::kMailCollection, "{\"player_id\": 831}").size() == 1; }));
  EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
}

// The torpedo ranking's night of yesterday, cut off by the last run before its end: the
// start settles it, and its mail reaches the player once as its frame: at the next login of
// a player away at the settlement, also while the mail's write is still refused, and at
// once for one logged in then (the copper list's reads are dropped until he has logged in,
// so the chain asks again at its next check). The player's login after that gets no mail
// again.
TEST(GameHostWorld, ATorpedoNightLeftUnfinishedIsSettledAtTheStartAndItsMailReachesThePlayer) {
  constexpr int32_t kDiver = 841;
  constexpr int32_t kCopperFirstGold = 100000;  // Fish_TorpedoRankRewardCFG: list 1, rank 1
  enum class when { away, away_unwritten, logged_in };
  for (const when at_settlement : {when::away, when::away_unwritten, when::logged_in}) {
    const bool away = at_settlement != when::logged_in;
    SCOPED_TRACE(at_settlement == when::away             ? "away at the settlement"
                 : at_settlement == when::away_unwritten ? "away, the mail not written at the login"
                                                         : "logged in at the settlement");
    testsupport::TempDir dir;
    testsupport::MongoStandin mongo;
    ShippedHost host(dir, mongo);
    host_test::game_db db(mongo.host_port(), host_test::kShippedGameDb);
    const int64_t yesterday_at = yesterday_ms();
    const std::string day = "{\"$date\": {\"$numberLong\": \"" + std::to_string(yesterday_at) + "\"}}";
    ASSERT_TRUE(db.insert("torpedo_settlement", "{\"day\": " + day + ", \"done\": []}"));
    // No week coin: the night before a Monday pays the week's lists as well, which would
    // mail him a second time; without it the case is the same on every day.
    ASSERT_TRUE(db.insert("torpedo_activity", "{\"playerId\": " + std::to_string(kDiver) +
                                                  ", \"nickName\": \"t841\", \"vipLevel\": 1, "
                                                  "\"copperTorpedoMaxCoin\": {\"$numberLong\": \"120000\"}, "
                                                  "\"copperTorpedoUseCount\": 3}"));
    if (!away) mongo.drop_commands_with("copperTorpedoMaxCoin");
    if (at_settlement == when::away_unwritten) mongo.refuse_writes_with("\"player_id\": " + std::to_string(kDiver));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(host.start("isDefaultServer=1\nattribute_write_ms=100\n"));
    const std::string mine = "{\"player_id\": " + std::to_string(kDiver) + "}";
    auto diver = std::make_unique<GameClient>(host.port());
    std::optional<GameClient::frame> frame;
    if (at_settlement == when::away) {
      ASSERT_TRUE(eventually([&] { return db.find(host::kMailCollection, mine).size() == 1; }, 30s))
          << "no mail kept";
      EXPECT_NE(db.find(host::kMailCollection, mine)[0].find("\"delivered\" : false"), std::string::npos);
      ASSERT_EQ(diver->login(kDiver, "t841"), 1);
      frame = diver->wait_frame(host::kMailPacketId, 5s);
    } else if (at_settlement == when::away_unwritten) {
      // The mail waits in the host's queue: its logged sending is the sign it was sent.
      ASSERT_TRUE(eventually([&] { return host.info_log().find("to player 841") != std::string::npos; }, 30s));
      EXPECT_TRUE(db.find(host::kMailCollection, mine).empty());
      ASSERT_EQ(diver->login(kDiver, "t841"), 1);
      frame = diver->wait_frame(host::kMailPacketId, 5s);
      mongo.refuse_writes_with("");
    } else {
      ASSERT_EQ(diver->login(kDiver, "t841"), 1);
      EXPECT_FALSE(diver->wait_frame(host::kMailPacketId, 1s)) << "the copper list is not read yet";
      mongo.drop_commands_with("");
      frame = diver->wait_frame(host::kMailPacketId, 30s);
    }
    ASSERT_TRUE(frame) << "no mail frame";
    EXPECT_LE(std::chrono::steady_clock::now() - started, 30s);
    const auto mail = read_mail(*frame);
    ASSERT_TRUE(mail);

    // Yesterday's rank type in the shipped Fish_TorpedoRankType: 1 on Monday, Wednesday,
    // Friday and Sunday, else 0; its day's name fills the title and the content.
    std::tm yesterday{};
    const std::time_t at = static_cast<std::time_t>(yesterday_at / 1000);
    localtime_r(&at, &yesterday);
    const bool type_one = yesterday.tm_wday % 2 == 1 || yesterday.tm_wday == 0;
    const std::string name = shipped_text(type_one ? "BH.ShuaiShen" : "BH.HuanLe");
    std::string title = shipped_text("CuTurretRewardTitle");
    title.replace(title.find("%1%"), 3, name);
    std::string content = shipped_text("CuTurretRewardContent");
    content.replace(content.find("%1%"), 3, name);
    content.replace(content.find("%2%"), 3, "1");
    EXPECT_EQ(mail->kind, 118);
    EXPECT_EQ(mail->title, title);
    EXPECT_EQ(mail->content, content);
    EXPECT_EQ(mail->sender, shipped_text("Mail_From"));
    EXPECT_EQ(mail->key, "");
    EXPECT_EQ(mail->items, (std::vector<std::pair<int32_t, int32_t>>{{1, kCopperFirstGold}}));

    EXPECT_TRUE(eventually([&] {
      const auto kept = db.find("torpedo_settlement", "{\"day\": " + day + "}");
      return kept.size() == 1 &&
             (kept[0].find("\"reset\"") != std::string::npos || kept[0].find("\"wipe\"") != std::string::npos);
    }, 30s))
        << "the night is finished";
    EXPECT_TRUE(eventually([&] {
      const auto kept = db.find(host::kMailCollection, mine);
      return kept.size() == 1 && kept[0].find("\"delivered\" : true") != std::string::npos;
    })) << "the mail is kept delivered; kept: " << testing::PrintToString(db.find(host::kMailCollection, mine));
    EXPECT_EQ(db.find("TorpedoRank", "{\"playerId\": " + std::to_string(kDiver) + ", \"rankType\": 1, \"rank\": 1}")
                  .size(),
              1u);
    for (const std::string& record : db.find("torpedo_activity", "{\"playerId\": " + std::to_string(kDiver) + "}")) {
      EXPECT_EQ(record.find("copperTorpedoMaxCoin"), std::string::npos) << record;
    }
    diver.reset();
    std::unique_ptr<GameClient> again;
    ASSERT_TRUE(eventually([&] {
      again = std::make_unique<GameClient>(host.port());
      return again->login(kDiver, "t841") == 1;
    })) << "the leave is taken";
    EXPECT_FALSE(again->wait_frame(host::kMailPacketId, 1s)) << "the mail reached the player already";
    EXPECT_EQ(host.proc().stop(std::chrono::seconds(30)), 0);
  }
}

}  // namespace
