// game_host with the built module and the shipped tables: a client with the configured
// starting gold sits, gets the scene, fires (one shot taken, one refused) and sets its
// rates, each answered as the table and the player's rules say, and leaves with the
// shot's cost paid; the host keeps its players' gold across restarts; a client plays in
// the giant-shark room; the palace's first information after a start shows the day's
// stored records; a client's seat in the dragon palace shows its dimensity, and its record
// of the week and its entry count are stored after it goes; a palace fish's kill pays
// dimensity, which the seat, the palace's requests and the stored record show; a client
// plays the ticket room's golden turtles; a client reaches the senior, mythical-beasts and
// ticket rooms' requests from the lobby and the senior room; a client sits in the arena
// once its period opens, its seat shows no points and its shot before a join is refused; a
// client plays an arena round from its join to its end; a client plays the chip palace on
// the chips it bought; a client with entry items sits in the freedom match, and plays a
// run from its join to its settlement; a client kills a kun egg, and uses the
// legendary-kun palace's requests, in room 8.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml2.h>

#include "fish_logic.pb.h"
#include "fish_match.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "fish_armedshark_palace.pb.h"
#include "fish_dragon_palace.pb.h"
#include "fish_legendaryfish_palace.pb.h"
#include "fish_monkey_palace.pb.h"
#include "fish_mythical_palace.pb.h"
#include "fish_ticket_palace.pb.h"
#include "fish_type_def.pb.h"
#include "shipped_host.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_base.h"
#include "table_view.h"

namespace game_host_play_test {

using testsupport::GameClient;
constexpr std::chrono::seconds kPlayStopLimit{30};
constexpr int64_t kPlayStartGold = 100000;
constexpr int32_t kPlayPlayer = 601;

using host_test::edit_table;
using host_test::raise_turret;
using host_test::ShippedHost;
using host_test::shot;
using host_test::sit;
using host_test::sit_once_open;
using namespace std::chrono_literals;

TEST(GameHostPlay, AClientFiresAndSetsItsRatesAtATableOfTheShippedRooms) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = work + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_play\nstart_gold=" << kPlayStartGold << "\nstart_diamonds=10\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  GameClient diver(port);
  ASSERT_TRUE(diver.connected());
  ASSERT_EQ(diver.login(kPlayPlayer, "diver"), 1) << host_test::console_text(dir.path() + "/host.out");
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), 1);
  ASSERT_EQ(scene->scene_info().seat_info_size(), 1);
  EXPECT_EQ(scene->scene_info().seat_info(0).player_id(), kPlayPlayer);
  EXPECT_EQ(scene->scene_info().seat_info(0).player_gold(), kPlayStartGold);

  // The table's broadcast of each shot: the first costs rate 1, the second names a room
  // rate the player does not have.
  ASSERT_TRUE(diver.send_packet(shot(1, 1)));
  const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->player_id(), kPlayPlayer);
  EXPECT_EQ(fired->bullet_id(), 1);
  EXPECT_EQ(fired->bullet_angle(), 30);
  EXPECT_EQ(fired->result(), 1);
  EXPECT_EQ(fired->gold(), kPlayStartGold - 1);
  ASSERT_TRUE(diver.send_packet(shot(2, 2)));
  const auto refused = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), 2);
  EXPECT_EQ(refused->gold(), kPlayStartGold - 1);
  // A shot's message is parsed into again for the next shot: what the one before named
  // shows nowhere in the next (a shot at a fish, then one at none).
  fish_protocols::packetc2l_manual_fire aimed = shot(3, 1);
  aimed.mutable_exparam()->set_fishid(77);
  ASSERT_TRUE(diver.send_packet(aimed));
  const auto aimed_told = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(aimed_told);
  EXPECT_EQ(aimed_told->bullet_id(), 3);
  EXPECT_EQ(aimed_told->exparam().fishid(), 77);
  ASSERT_TRUE(diver.send_packet(shot(4, 1)));
  const auto plain_told = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(plain_told);
  EXPECT_EQ(plain_told->bullet_id(), 4);
  EXPECT_EQ(plain_told->exparam().fishid(), 0);
  const int64_t gold_played = plain_told->gold();
  EXPECT_LT(gold_played, kPlayStartGold - 1);

  // Room 1 keeps room rate and power at 1.
  fish_protocols::packetc2l_change_room_rate room_rate;
  room_rate.set_rate(5);
  ASSERT_TRUE(diver.send_packet(room_rate));
  const auto room_rate_answer = diver.wait_packet<fish_protocols::packetl2c_change_room_rate_result>();
  ASSERT_TRUE(room_rate_answer);
  EXPECT_EQ(room_rate_answer->result(), 2);
  EXPECT_EQ(room_rate_answer->rate(), 1);
  fish_protocols::packetc2l_change_bullet_power power;
  power.set_rate(4);
  ASSERT_TRUE(diver.send_packet(power));
  const auto power_answer = diver.wait_packet<fish_protocols::packetl2c_change_bullet_power_result>();
  ASSERT_TRUE(power_answer);
  EXPECT_EQ(power_answer->result(), 2);
  EXPECT_EQ(power_answer->rate(), 1);

  // The cannon rate in force is announced to the table.
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(1);
  ASSERT_TRUE(diver.send_packet(rate));
  const auto rate_told = diver.wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(rate_told);
  EXPECT_EQ(rate_told->player_id(), kPlayPlayer);
  EXPECT_EQ(rate_told->turret_rate(), 1);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->sync_gold(), gold_played);

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kPlayStopLimit), 0);
}

// One shot of rate 1; the gold after it, or -1.
int64_t fire(GameClient& client, int32_t bullet_id) {
  client.send_packet(shot(bullet_id, 1));
  const auto fired = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  return fired ? fired->gold() : -1;
}

// Leaves the table, which settles the play's gold with the host; the gold after it, or -1.
int64_t stand_up(GameClient& client) {
  client.send_packet(fish_protocols::packetc2l_leave_table());
  const auto left = client.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  return left ? left->sync_gold() : -1;
}

// Whether the stand-in got a write of the host's attributes whose gold is `gold`, within 10 s.
bool gold_written(testsupport::MongoStandin& mongo, int64_t gold) {
  const std::string wanted = "\"gold\": " + std::to_string(gold) + ",";
  for (int i = 0; i < 200; ++i) {
    for (const std::string& command : mongo.commands("update"))
      if (command.find("host_player_attributes") != std::string::npos && command.find(wanted) != std::string::npos)
        return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(GameHostPlay, ARestartKeepsThePlayersGold) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  constexpr int32_t kKeeper = 602;
  constexpr int32_t kNewcomer = 603;

  // First run: the player is new and gets the start gold. Its shot, settled as it leaves
  // the table, meets a database that refuses connections, is kept, and is written on the
  // timer once the database is back; the host is then killed, so nothing is written at an
  // exit.
  ASSERT_TRUE(host.start("start_gold=1000\nstart_diamonds=10\nattribute_write_ms=200\nhost_db_timeout_ms=300\n"));
  {
    GameClient keeper(host.port());
    ASSERT_EQ(sit(keeper, kKeeper), 1000);
    mongo.set_refuse(true);
    mongo.drop_connections();
    ASSERT_EQ(fire(keeper, 1), 999);
    ASSERT_EQ(stand_up(keeper), 999);
    bool refused = false;
    for (int i = 0; i < 200 && !refused; ++i) {
      refused = host.console().find("cannot write the attributes of 1 players, kept") != std::string::npos;
      if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(refused) << host.console();
    mongo.set_refuse(false);
    EXPECT_TRUE(gold_written(mongo, 999)) << "the kept change is written by a later write";
    ::kill(-host.proc().pid(), SIGKILL);
    host.proc().wait(std::chrono::seconds(10));
  }

  // Second run, with another start gold: it applies to the newcomer only. SIGTERM writes
  // the shot that waits for a write period far away.
  ASSERT_TRUE(host.start("start_gold=5000\nattribute_write_ms=600000\n"));
  {
    GameClient keeper(host.port());
    EXPECT_EQ(sit(keeper, kKeeper), 999) << "the gold before the restart";
    GameClient newcomer(host.port());
    EXPECT_EQ(sit(newcomer, kNewcomer), 5000);
    ASSERT_EQ(fire(keeper, 1), 998);
    ASSERT_EQ(stand_up(keeper), 998);
  }
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);

  ASSERT_TRUE(host.start(""));
  {
    GameClient keeper(host.port());
    EXPECT_EQ(sit(keeper, kKeeper), 998) << "the exit wrote what waited";
    GameClient newcomer(host.port());
    EXPECT_EQ(sit(newcomer, kNewcomer), 5000);
  }
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The giant-shark room of the shipped tables (RoomID 6: 1,000,000 gold and cannon rate 100
// to enter, rates 100 to 1000). A client is refused there until its turret opens rate 100,
// then sits at rate 100 and fires it at the fish until a kill, which pumps the room's
// jackpot by rate x FishPoints / "SharkJackPotPump" (10); the scene and the palace's
// lottery show that jackpot, the lottery refuses a key the client does not hold, the
// palace information answers the day's three thresholds without a place, and leaving
// settles the shots and the kill.
TEST(GameHostPlay, AClientPlaysInTheGiantSharkRoomOfTheShippedTables) {
  constexpr int32_t kSharkRoom = 6;
  constexpr int32_t kDiver = 604;
  constexpr int64_t kStartGold = 2000000;
  constexpr int32_t kRoomRate = 100;
  constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
  constexpr int32_t kSharkKind = 23;
  constexpr int32_t kJackpotPump = 10;
  constexpr int32_t kCopperKey = 151;
  constexpr int kShotLimit = 400;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\n"));
  GameClient diver(host.port());
  ASSERT_EQ(diver.login(kDiver, "shark diver"), 1);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSharkRoom);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto too_low = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(too_low);
  EXPECT_EQ(too_low->result(), 15) << "a new turret's rate 1 is below the room's";
  ASSERT_NO_FATAL_FAILURE(raise_turret(diver, kLevelsToRate100));
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);

  host_test::table_view view{kDiver};
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), kSharkRoom);
  ASSERT_EQ(scene->scene_info().seat_info_size(), 1) << "the room asks for no robots";
  // The levels raised paid their gold.
  const int64_t level_gold = host_test::turret_level_gold(kLevelsToRate100);
  EXPECT_EQ(scene->scene_info().seat_info(0).player_gold(), kStartGold + level_gold);
  EXPECT_EQ(scene->scene_info().seat_info(0).turret_rate(), kRoomRate);
  const int64_t jackpot_before = scene->scene_info().high_grade_jackpot();
  for (const auto& fish : scene->scene_info().fish_infos()) view.fish.push_back(fish.id());
  view.catch_up(diver);

  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    if (view.fish.empty()) {
      if (const auto created = diver.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(diver);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(kRoomRate);
    ASSERT_TRUE(diver.send_packet(fire));
    const auto fired = diver.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    // A kill of the last hit is sent before this shot's broadcast: no hit after it.
    view.catch_up(diver);
    if (view.kill || view.fish.empty()) continue;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(view.fish.back());
    ASSERT_TRUE(diver.send_packet(hit));
    if (const auto died = diver.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(diver);
  }
  ASSERT_TRUE(view.kill) << "no kill in " << shots << " shots";
  // The jackpot grows by the killed kind's FishPoints, whatever the kill paid: a kill that
  // drops a drill (fish 15, one in ten) pays its score through the drill instead. A
  // giant shark's hand pays its extra gold besides.
  const std::string kind_row = host_test::shipped_row("Fish_FishCFG.xml", view.kill->fishcfgid());
  ASSERT_FALSE(kind_row.empty()) << "fish kind " << view.kill->fishcfgid();
  const int64_t fish_points = std::atoll(host_test::row_attribute(kind_row, "FishPoints").c_str());
  const int64_t jackpot = jackpot_before + kRoomRate * fish_points / kJackpotPump;
  const int64_t extra_gold = view.kill->has_dailytopcardinfo() ? view.kill->fishscore() : 0;
  EXPECT_EQ(view.kill->has_dailytopcardinfo(), view.kill->fishcfgid() == kSharkKind);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto after = diver.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->scene_info().high_grade_jackpot(), jackpot) << "fish kind " << view.kill->fishcfgid();

  fish_protocols::packetc2l_armedshark_palace_lottery lottery;
  lottery.set_keyid(kCopperKey);
  ASSERT_TRUE(diver.send_packet(lottery));
  const auto drawn = diver.wait_packet<fish_protocols::packetl2c_armedshark_palace_lottery_result>();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->result(), msg_type_def::e_rmt_item_not_enough);
  EXPECT_EQ(drawn->keyid(), kCopperKey);
  EXPECT_EQ(drawn->curjackpot(), jackpot);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_armedshark_palace_info()));
  const auto palace = diver.wait_packet<fish_protocols::packetl2c_get_armedshark_palace_info_result>();
  ASSERT_TRUE(palace);
  EXPECT_EQ(palace->thresholdvalue_size(), 3);
  EXPECT_EQ(palace->myrank(), 0);

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->sync_gold(),
            kStartGold + level_gold - int64_t{kRoomRate} * shots + view.kill->score() + extra_gold);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The palace's records of the day (brinemorArmedSharkPlayer), stored before game_host
// starts: the first information request after the start answers the stored top three,
// thresholds (the points of places 6, 10 and the last listed) and the requester's own
// record and place, although nobody has scored since the start. A record of an older day
// is not today's list.
TEST(GameHostPlay, TheFirstPalaceInformationAfterAStartShowsTheStoredDay) {
  struct stored_record {
    int32_t player_id;
    int32_t base, extra, bomb;  // points; their sum is the day's total
  };
  // In rank order; 12 entries fill the three bands.
  const stored_record kDay[] = {
      {9101, 9000, 800, 700}, {9102, 8000, 600, 500}, {9103, 7000, 400, 300}, {9104, 6000, 0, 0},
      {9105, 5000, 0, 0},     {9106, 4000, 0, 0},     {9107, 3000, 0, 0},     {9108, 2500, 0, 0},
      {9109, 2000, 0, 0},     {9110, 1500, 0, 0},     {9111, 1000, 0, 0},     {9112, 500, 0, 0},
  };
  constexpr int32_t kAsking = 9102;
  constexpr int32_t kOlderDay = 9199;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);

  const time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  const int64_t midnight = static_cast<int64_t>(std::mktime(&local));
  if (now - midnight > 24 * 3600 - 60) GTEST_SKIP() << "too close to midnight";
  auto record = [](int32_t id, int64_t day, int32_t base, int32_t extra, int32_t bomb) {
    return bson_doc()
        .add("genTime", bson_date{day * 1000})
        .add("playerId", id)
        .add("nickName", "stored " + std::to_string(id))
        .add("dailyTopCards", id % 1000)
        .add("dailyTopCardType", 3)
        .add("dailyTopCardCount", 2)
        .add("dailyTopBomb", bomb)
        .add("dailyBasePoints", base)
        .add("dailyExPoints", extra)
        .add("dailyTotalPoints", base + extra + bomb)
        .add("pointModifyTime", bson_date{(day + 600) * 1000})
        .add("isRobot", false)
        .add("vip", 1)
        .add("headid", id % 100)
        .add("frameid", id % 10);
  };
  db_base store;
  store.init(mongo.host_port(), "host_keeps");
  for (const stored_record& r : kDay)
    ASSERT_EQ(store.insert("brinemorArmedSharkPlayer", record(r.player_id, midnight, r.base, r.extra, r.bomb)), "");
  ASSERT_EQ(store.insert("brinemorArmedSharkPlayer", record(kOlderDay, midnight - 2 * 24 * 3600, 50000, 0, 0)), "");

  ASSERT_TRUE(host.start(""));
  GameClient asking(host.port());
  ASSERT_EQ(asking.login(kAsking, "asking diver"), 1);
  ASSERT_TRUE(asking.send_packet(fish_protocols::packetc2l_get_armedshark_palace_info()));
  const auto palace = asking.wait_packet<fish_protocols::packetl2c_get_armedshark_palace_info_result>();
  ASSERT_TRUE(palace);

  ASSERT_EQ(palace->curranklist_size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const stored_record& r = kDay[i];
    const auto& row = palace->curranklist(i);
    EXPECT_EQ(row.playerid(), r.player_id);
    EXPECT_EQ(row.rank(), i + 1);
    EXPECT_EQ(row.nickname(), "stored " + std::to_string(r.player_id));
    EXPECT_EQ(row.headid(), r.player_id % 100);
    EXPECT_EQ(row.frameid(), r.player_id % 10);
    EXPECT_EQ(row.topscorebycard(), r.base + r.extra);
    EXPECT_EQ(row.topscorebybomb(), r.bomb);
  }
  ASSERT_EQ(palace->thresholdvalue_size(), 3);
  EXPECT_EQ(palace->thresholdvalue(0), 4000);
  EXPECT_EQ(palace->thresholdvalue(1), 1500);
  EXPECT_EQ(palace->thresholdvalue(2), 500);
  EXPECT_EQ(palace->myrank(), 2);
  const auto& best = palace->dailytopcardinfo();
  EXPECT_EQ(best.cards(), kAsking % 1000);
  EXPECT_EQ(best.cardtype(), 3);
  EXPECT_EQ(best.count(), 2);
  EXPECT_EQ(best.basepoints(), 8000);
  EXPECT_EQ(best.expoints(), 600);
  EXPECT_EQ(best.topbombpoints(), 500);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The legendary-fish room of the shipped tables (RoomID 8, entered as room 6 is): a client
// that levels its turret to rate 100 is seated there; once it has gone, the room's records
// (brinemorLegendaryFishPlayer) hold its one document of today with its nickname, VIP
// level, head and frame. Back and seated again, it still has that one document, unchanged.
TEST(GameHostPlay, AClientOfTheLegendaryRoomLeavesItsRecordOfTodayOnce) {
  constexpr int32_t kLegendaryRoom = 8;
  constexpr int32_t kKun = 608;
  constexpr int kLevelsToRate100 = 7;
  constexpr int32_t kRateTooLow = 15;
  const std::string kNickname = "kun diver";
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  const time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  const int64_t midnight = static_cast<int64_t>(std::mktime(&local));
  if (now - midnight > 24 * 3600 - 120) GTEST_SKIP() << "too close to midnight";
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=20\nlogdb_url=" + mongo.host_port() +
                         "\nlogdb_name=host_keeps_log\n"));
  db_base store;
  store.init(mongo.host_port(), "host_keeps");
  auto records = [&] {
    std::vector<bson_doc> found;
    store.find(found, "brinemorLegendaryFishPlayer", bson_doc().add("playerId", kKun));
    return found;
  };
  // The record written after the client went (the leave's store goes through the worker).
  auto written_after = [&](std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<bson_doc> found = records();
    while (found.empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      found = records();
    }
    return found;
  };
  // Logs in and sits in room 8, levelling the turret to rate 100 when it is refused there.
  auto enter_room = [&](GameClient& kun) {
    ASSERT_EQ(kun.login(kKun, kNickname), 1);
    fish_protocols::packetc2l_enter_table enter;
    enter.set_roomid(kLegendaryRoom);
    ASSERT_TRUE(kun.send_packet(enter));
    auto seated = kun.wait_packet<fish_protocols::packetl2c_enter_table_result>();
    ASSERT_TRUE(seated);
    if (seated->result() == kRateTooLow) {
      ASSERT_NO_FATAL_FAILURE(raise_turret(kun, kLevelsToRate100));
      ASSERT_TRUE(kun.send_packet(enter));
      seated = kun.wait_packet<fish_protocols::packetl2c_enter_table_result>();
      ASSERT_TRUE(seated);
    }
    ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
    ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_scene_info()));
    const auto scene = kun.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->scene_info().roomid(), kLegendaryRoom);
  };
  {
    GameClient kun(host.port());
    enter_room(kun);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::vector<bson_doc> first = written_after(10s);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].get("genTime")->date_ms(), midnight * 1000);
  EXPECT_EQ(first[0].get("nickName")->utf8(), kNickname);
  EXPECT_EQ(first[0].get("viplv")->number_as_int32(), 0);
  EXPECT_EQ(first[0].get("headid")->number_as_int32(), 1300);
  EXPECT_EQ(first[0].get("frameid")->number_as_int32(), 1499);
  EXPECT_EQ(first[0].get("topHatchPoints")->number_as_int32(), 0);

  {
    GameClient kun(host.port());
    enter_room(kun);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0) << "the exit stores what is cached";
  const std::vector<bson_doc> again = records();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].to_json(), first[0].to_json());
}

// The dragon palace of the shipped tables: a client levels its turret to the room's rate
// and sits in room 5; the seats the scene shows carry its dimensity. After it disconnects
// the game database holds its record of the current week and the log database its entry.
TEST(GameHostPlay, AClientEntersTheDragonPalaceAndItsWeekRecordIsStoredWhenItGoes) {
  constexpr int32_t kPalaceRoom = 5;
  constexpr int32_t kVisitor = 605;
  constexpr int64_t kStartGold = 2000000;
  constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\nlogdb_url=" +
                         mongo.host_port() + "\nlogdb_name=host_logs\n"));
  // Whole weeks since the local Monday 1970-01-05, as the palace counts them.
  auto week_index = [] {
    std::tm monday{};
    monday.tm_year = 70;
    monday.tm_mon = 0;
    monday.tm_mday = 5;
    monday.tm_isdst = -1;
    const time_t first = std::mktime(&monday);
    return static_cast<int>((std::time(nullptr) - first) / (7 * 24 * 3600));
  };
  const int week = week_index();
  auto visitor = std::make_unique<GameClient>(host.port());
  ASSERT_EQ(visitor->login(kVisitor, "palace visitor"), 1);
  ASSERT_NO_FATAL_FAILURE(raise_turret(*visitor, kLevelsToRate100));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kPalaceRoom);
  ASSERT_TRUE(visitor->send_packet(enter));
  const auto seated = visitor->wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(visitor->send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = visitor->wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), kPalaceRoom);
  bool found = false;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() != kVisitor) continue;
    found = true;
    EXPECT_TRUE(seat.has_dimensity());
    EXPECT_EQ(seat.dimensity(), 0) << "a new record";
  }
  EXPECT_TRUE(found);
  visitor.reset();

  db_base game;
  game.init(mongo.host_port(), "host_keeps");
  db_base logs;
  logs.init(mongo.host_port(), "host_logs");
  std::vector<bson_doc> records;
  std::vector<bson_doc> entries;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    records.clear();
    entries.clear();
    game.find(records, "brinemorDragonPalacePlayer", bson_doc().add("playerId", kVisitor));
    logs.find(entries, "pumpDragonPalaceDistribute", bson_doc().add("playerId", kVisitor));
    if (!records.empty() && !entries.empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(records.size(), 1u) << "stored when the player goes";
  ASSERT_TRUE(records[0].get("weekCount"));
  EXPECT_EQ(records[0].get("weekCount")->number_as_int32(), week);
  EXPECT_EQ(records[0].get("nickName")->utf8(), "palace visitor");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].get("roomId")->number_as_int32(), kPalaceRoom);
  EXPECT_EQ(entries[0].get("enterCount")->number_as_int32(), 1);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The dragon palace of the shipped tables played through its requests: from the lobby a
// client gets each of the five palace replies once (three prices, both rankings, an
// exchange refused, no item 41 to add exchanges, the daily rewards); at rate 100 in room 5
// it shoots the palace's fish until one dies by its bullet: the die broadcast shows the
// dimensity and {28, amount}, the attribute change the amount, the scene's seat and the
// next palace information the record's dimensity. Item 41 bought by its id adds an
// exchange, as does the exchange stone; after the client goes the stored record holds the
// dimensity, today's gain, the week points and the two extra exchanges.
TEST(GameHostPlay, APalaceFishKillPaysDimensityWhichThePalaceRequestsShowAndTheRecordKeeps) {
  constexpr int32_t kPalaceRoom = 5;
  constexpr int32_t kHunter = 606;
  constexpr int64_t kStartGold = 2000000;
  constexpr int32_t kRoomRate = 100;
  constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
  constexpr int32_t kDimensityItem = 28;
  constexpr int32_t kExtraExchange = 41;
  constexpr int kShotLimit = 600;
  const std::vector<int32_t> palace_kinds = {521, 522};
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\nlogdb_url=" +
                         mongo.host_port() + "\nlogdb_name=host_logs\n"));
  auto hunter = std::make_unique<GameClient>(host.port());
  ASSERT_EQ(hunter->login(kHunter, "palace hunter"), 1);

  // The five requests from the lobby.
  ASSERT_TRUE(hunter->send_packet(fish_protocols::packetc2l_get_dragon_palace_info()));
  const auto info = hunter->wait_packet<fish_protocols::packetl2c_get_dragon_palace_info_result>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->priceinfolist_size(), 3);
  for (int32_t type : {0, 1}) {
    fish_protocols::packetc2l_get_dragon_palace_rank rank;
    rank.set_ranktype(type);
    ASSERT_TRUE(hunter->send_packet(rank));
    const auto ranked = hunter->wait_packet<fish_protocols::packetl2c_get_dragon_palace_rank_result>();
    ASSERT_TRUE(ranked);
    EXPECT_EQ(ranked->ranktype(), type);
  }
  // The prices made the record, whose stored document is read meanwhile: until the
  // answer the record's spending answers 0.
  fish_protocols::packetc2l_dragon_add_exchange_count add_count;
  add_count.set_addcount(1);
  std::optional<fish_protocols::packetl2c_dragon_add_exchange_count_result> no_item;
  for (const auto read_by = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < read_by;) {
    ASSERT_TRUE(hunter->send_packet(add_count));
    no_item = hunter->wait_packet<fish_protocols::packetl2c_dragon_add_exchange_count_result>();
    ASSERT_TRUE(no_item);
    if (no_item->result() != 0) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(no_item->addcount(), 1);
  EXPECT_EQ(no_item->result(), msg_type_def::e_rmt_item_not_enough) << "no item 41";
  fish_protocols::packetc2l_dragon_palace_exchange exchange;
  exchange.set_exchangeid(1);
  exchange.set_exchangecount(1);
  ASSERT_TRUE(hunter->send_packet(exchange));
  const auto refused = hunter->wait_packet<fish_protocols::packetl2c_dragon_palace_exchange_result>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), 19) << "VIP 0 has no exchanges of its own";
  EXPECT_EQ(refused->exchangeitems_size() + refused->priceinfolist_size(), 0);
  EXPECT_FALSE(refused->has_nextprice());
  ASSERT_TRUE(hunter->send_packet(fish_protocols::packetc2l_daily_dimensity_exchange()));
  const auto daily = hunter->wait_packet<fish_protocols::packetl2c_daily_dimensity_exchange_result>();
  ASSERT_TRUE(daily);
  EXPECT_EQ(daily->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(daily->exchangeinfo_size(), 0);

  ASSERT_NO_FATAL_FAILURE(raise_turret(*hunter, kLevelsToRate100));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kPalaceRoom);
  ASSERT_TRUE(hunter->send_packet(enter));
  const auto seated = hunter->wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(hunter->send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = hunter->wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);

  // The palace fish on the table, newest last, and what the client was told.
  std::vector<int32_t> palace_fish;
  std::optional<fish_protocols::packetl2c_bc_fish_die> kill;
  int32_t shown_change = 0;
  std::size_t read = 0;
  auto is_palace = [&](int32_t kind) {
    return std::find(palace_kinds.begin(), palace_kinds.end(), kind) != palace_kinds.end();
  };
  auto take = [&](const GameClient::frame& f) {
    if (f.packet_id == fish_protocols::e_mst_l2c_bc_create_fish) {
      fish_protocols::packetl2c_bc_create_fish created;
      if (created.ParseFromString(f.body) && is_palace(created.fish_info().fish_id())) {
        palace_fish.push_back(created.fish_info().id());
      }
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
      fish_protocols::packetl2c_bc_fish_die died;
      if (!died.ParseFromString(f.body)) return;
      std::erase(palace_fish, died.fish_id());
      if (died.kill_id() == kHunter && is_palace(died.fishcfgid()) && died.dimensity() > 0 && !kill) kill = died;
    } else if (f.packet_id == fish_protocols::e_mst_l2c_bc_change_attr) {
      fish_protocols::packetl2c_bc_change_attr changed;
      if (changed.ParseFromString(f.body) && changed.player_id() == kHunter) shown_change += changed.change_dimensity();
    }
  };
  auto catch_up = [&] {
    for (; read < hunter->skipped().size(); ++read) take(hunter->skipped()[read]);
  };
  for (const auto& fish : scene->scene_info().fish_infos()) {
    if (is_palace(fish.fish_id())) palace_fish.push_back(fish.id());
  }
  catch_up();
  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !kill && std::chrono::steady_clock::now() < deadline;) {
    if (palace_fish.empty()) {
      if (const auto created = hunter->wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) take(*created);
      catch_up();
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(kRoomRate);
    ASSERT_TRUE(hunter->send_packet(fire));
    const auto fired = hunter->wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    catch_up();
    if (palace_fish.empty()) continue;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(palace_fish.back());
    ASSERT_TRUE(hunter->send_packet(hit));
    if (const auto died = hunter->wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) take(*died);
    catch_up();
  }
  ASSERT_TRUE(kill) << "no palace fish killed in " << shots << " shots";
  const int32_t amount = kill->dimensity();
  bool shown = false;
  for (const auto& item : kill->items()) shown = shown || (item.item_id() == kDimensityItem && item.item_count() == amount);
  EXPECT_TRUE(shown) << "{28, amount} among the kill's items";

  ASSERT_TRUE(hunter->send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto after = hunter->wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(after);
  catch_up();
  EXPECT_EQ(shown_change, amount) << "the attribute change";
  bool seat_found = false;
  for (const auto& seat : after->scene_info().seat_info()) {
    if (seat.player_id() != kHunter) continue;
    seat_found = true;
    EXPECT_EQ(seat.dimensity(), amount);
  }
  EXPECT_TRUE(seat_found);
  ASSERT_TRUE(hunter->send_packet(fish_protocols::packetc2l_get_dragon_palace_info()));
  const auto held = hunter->wait_packet<fish_protocols::packetl2c_get_dragon_palace_info_result>();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->dimensitycount(), amount);

  // Item 41 bought by its id adds an exchange.
  fish_protocols::packetc2l_buy_item buy_extra;
  buy_extra.set_isshop(false);
  buy_extra.set_shop_id(kExtraExchange);
  buy_extra.set_shop_count(1);
  ASSERT_TRUE(hunter->send_packet(buy_extra));
  const auto extra_bought = hunter->wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(extra_bought);
  ASSERT_EQ(extra_bought->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(hunter->send_packet(add_count));
  const auto added = hunter->wait_packet<fish_protocols::packetl2c_dragon_add_exchange_count_result>();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->result(), msg_type_def::e_rmt_success);

  // The exchange stone, bought by its id and used: one more exchange on the record.
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kDimensityItem);
  buy.set_shop_count(1);
  ASSERT_TRUE(hunter->send_packet(buy));
  const auto bought = hunter->wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_use_item use;
  use.set_item_id(kDimensityItem);
  ASSERT_TRUE(hunter->send_packet(use));
  const auto used = hunter->wait_packet<fish_protocols::packetl2c_use_item_result>();
  ASSERT_TRUE(used);
  EXPECT_EQ(used->result(), msg_type_def::e_rmt_success);
  hunter.reset();

  db_base game;
  game.init(mongo.host_port(), "host_keeps");
  std::vector<bson_doc> records;
  const auto stored_by = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < stored_by) {
    records.clear();
    game.find(records, "brinemorDragonPalacePlayer", bson_doc().add("playerId", kHunter));
    if (!records.empty() && records[0].get("m_todayExchangeCountEx") &&
        records[0].get("m_todayExchangeCountEx")->number_as_int32() == 2) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].get("dimensity")->number_as_int32(), amount);
  EXPECT_EQ(records[0].get("todayDimensity")->number_as_int32(), amount);
  EXPECT_GE(records[0].get("weekDimensityHistory")->number_as_int32(), amount);
  EXPECT_EQ(records[0].get("m_todayExchangeCountEx")->number_as_int32(), 2);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The ticket room of the shipped tables (RoomID 10, rates 1 to 100, a VIP-0 play time of
// 60 s): a new client sees its time in the room list, sits there at rate 100 and fires
// only at golden turtles until one dies. The kill pays the drawn multiple and tombola of
// the kind's Fish_GoldenTurtleFishCFG rows (712: multiples 15 to 40, TelephoneScore 100
// or 150; 713: 20 to 50, 120 or 180; tombola = TelephoneScore x 0.0001 x r x rate, r of
// 5 to 15) and, for 713, the first sure gold ingot; the room list then shows less time,
// and the record is stored with the day's tombola once the client has gone.
TEST(GameHostPlay, AClientPlaysInTheTicketRoomOfTheShippedTables) {
  constexpr int32_t kTicketRoom = 10;
  constexpr int32_t kPlayer = 607;
  constexpr int64_t kStartGold = 2000000;
  constexpr int32_t kRate = 100;
  constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
  constexpr int kShotLimit = 600;
  struct turtle_rows {
    int low, high;
    std::vector<int> telephone;
  };
  const std::map<int32_t, turtle_rows> turtles = {{712, {15, 40, {100, 150}}}, {713, {20, 50, {120, 180}}}};
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\n"));
  auto client = std::make_unique<GameClient>(host.port());
  ASSERT_EQ(client->login(kPlayer, "turtle hunter"), 1);

  auto left_seconds = [&]() -> int {
    if (!client->send_packet(fish_protocols::packetc2l_get_room_info())) return -1;
    const auto rooms = client->wait_packet<fish_protocols::packetl2c_get_room_info_result>();
    if (!rooms) return -1;
    for (const auto& room : rooms->rooms()) {
      if (room.roomid() == kTicketRoom) return room.has_leftsecond() ? room.leftsecond() : -2;
    }
    return -3;
  };
  EXPECT_EQ(left_seconds(), 60) << "VIP 0's GoldenTurtleTime";

  ASSERT_NO_FATAL_FAILURE(raise_turret(*client, kLevelsToRate100));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kTicketRoom);
  ASSERT_TRUE(client->send_packet(enter));
  const auto seated = client->wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  fish_protocols::packetc2l_change_rate rate;
  rate.set_turret_rate(kRate);
  ASSERT_TRUE(client->send_packet(rate));
  const auto told = client->wait_packet<fish_protocols::packetl2c_bc_change_rate>();
  ASSERT_TRUE(told);
  ASSERT_EQ(told->turret_rate(), kRate);

  host_test::table_view view{kPlayer};
  for (const auto& [kind, rows] : turtles) view.wanted.insert(kind);
  ASSERT_TRUE(client->send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = client->wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->scene_info().roomid(), kTicketRoom);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  view.catch_up(*client);

  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 50s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = client->wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(*client);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(kRate);
    ASSERT_TRUE(client->send_packet(fire));
    const auto fired = client->wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(target);
    ASSERT_TRUE(client->send_packet(hit));
    if (const auto died = client->wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(*client);
  }
  ASSERT_TRUE(view.kill) << "no golden turtle killed in " << shots << " shots";
  const auto& kill = *view.kill;
  const turtle_rows& rows = turtles.at(kill.fishcfgid());
  EXPECT_GE(kill.fishscore(), rows.low);
  EXPECT_LE(kill.fishscore(), rows.high);
  EXPECT_EQ(kill.score(), int64_t{kRate} * kill.fishscore());
  std::set<int> counts;
  for (int telephone : rows.telephone) {
    for (int r = 5; r <= 15; ++r) counts.insert(static_cast<int>(telephone * 0.0001 * r * kRate));
  }
  std::map<int32_t, int32_t> items;
  for (const auto& item : kill.items()) items[item.item_id()] += item.item_count();
  ASSERT_EQ(items.count(202), 1u) << "kind " << kill.fishcfgid();
  EXPECT_EQ(counts.count(items[202]), 1u) << items[202];
  if (kill.fishcfgid() == 713) {
    EXPECT_EQ(items[203], 1) << "the first ingot is sure";
  } else {
    EXPECT_EQ(items.count(203), 0u);
  }
  const int left = left_seconds();
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 60) << "counted down while seated";

  client.reset();
  db_base game;
  game.init(mongo.host_port(), host_test::kShippedGameDb);
  std::vector<bson_doc> records;
  const auto stored_by = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < stored_by) {
    records.clear();
    game.find(records, "brinemorTicketPlayer", bson_doc().add("playerId", kPlayer));
    if (!records.empty() && records[0].get("dailyTicket") &&
        records[0].get("dailyTicket")->number_as_int32() == items[202] && records[0].get("leftPlayTime") &&
        records[0].get("leftPlayTime")->dbl() < 60.0) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].get("dailyTicket")->number_as_int32(), items[202]);
  EXPECT_LT(records[0].get("leftPlayTime")->dbl(), 60.0);
  EXPECT_EQ(records[0].get("nickName")->utf8(), "turtle hunter");
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// Room 3's timed group brings its monkey on the scene's first tick, and a call while it
// lives is refused with 2 whatever the diamonds; the copy of the tables goes without that
// row, so that the seated call below meets no monkey.
TEST(GameHostPlay, AClientReachesTheSeniorMythicalAndTicketRoomsRequests) {
  constexpr int32_t kPlayer = 613;
  constexpr int32_t kSeniorRoom = 3;
  constexpr int64_t kStartGold = 2000000;  // room 3's GoldCondition and five eggs
  constexpr int32_t kEgg = 18;
  constexpr int32_t kEggRow = 1;  // Fish_SeniorItemExchangeCFG: five eggs for gold or diamonds
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_NormalOutFish_Room3.xml", "", R"(<Data ID="23" Name="大圣" Type="6" ParamID="703" )"
               R"(OutWeight="1" OutMaxCount="1" RouteGroup="2" FishTime="30,50" FishNotice="0" GroupID="3" )"
               R"(GroupMaxFish="1" />)", "");
  });
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=10\n"));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kPlayer, "palace visitor"), 1);
  auto asked = [&client](const auto& request) { return client.send_packet(request); };

  // The senior room from the lobby.
  ASSERT_TRUE(asked(fish_protocols::packetc2l_get_monkey_info()));
  const auto info = client.wait_packet<fish_protocols::packetl2c_get_monkey_info_result>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->result(), 1);
  EXPECT_EQ(info->bosscountdown(), -1);
  EXPECT_TRUE(info->has_jackpot());
  ASSERT_TRUE(asked(fish_protocols::packetc2l_get_kill_monkey_history()));
  const auto history = client.wait_packet<fish_protocols::packetl2c_get_kill_monkey_history_result>();
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->has_jackpot());
  EXPECT_EQ(history->jackpot(), info->jackpot());
  ASSERT_TRUE(asked(fish_protocols::packetc2l_get_monkey_rank()));
  const auto ranks = client.wait_packet<fish_protocols::packetl2c_get_monkey_rank_result>();
  ASSERT_TRUE(ranks);
  EXPECT_EQ(ranks->mydailyrank().playerid(), kPlayer);
  EXPECT_EQ(ranks->mydailyrank().nickname(), "palace visitor");
  EXPECT_EQ(ranks->mydailyrank().rank(), 0);
  EXPECT_EQ(ranks->myweeklyrank().playerid(), kPlayer);
  EXPECT_EQ(ranks->myweeklyrank().rank(), 0);
  ASSERT_TRUE(asked(fish_protocols::packetc2l_call_monkey()));
  const auto call_outside = client.wait_packet<fish_protocols::packetl2c_call_monkey_result>();
  ASSERT_TRUE(call_outside);
  EXPECT_EQ(call_outside->result(), 2) << "outside room 3";

  auto exchange = [&](int32_t row) {
    fish_protocols::packetc2l_monkey_exchange msg;
    msg.set_exchangeall(false);
    msg.set_exchangeindex(row);
    EXPECT_TRUE(client.send_packet(msg));
    return client.wait_packet<fish_protocols::packetl2c_monkey_exchange_result>();
  };
  const auto unknown = exchange(99);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->result(), 2);
  EXPECT_EQ(unknown->items_size(), 0);
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kEgg);
  buy.set_shop_count(5);
  ASSERT_TRUE(asked(buy));
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
  const auto exchanged = exchange(kEggRow);
  ASSERT_TRUE(exchanged);
  EXPECT_EQ(exchanged->result(), 1);
  EXPECT_EQ(std::vector<int32_t>(exchanged->exchangeindex().begin(), exchanged->exchangeindex().end()),
            std::vector<int32_t>{kEggRow});
  ASSERT_EQ(exchanged->items_size(), 1);
  EXPECT_TRUE(exchanged->items(0).itemid() == 1 || exchanged->items(0).itemid() == 2) << exchanged->items(0).itemid();
  const auto again = exchange(kEggRow);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result(), 86) << "the five eggs were taken";

  // The mythical-beasts and ticket rooms from the lobby.
  ASSERT_TRUE(asked(fish_protocols::packetc2l_get_mythical_palace_info()));
  const auto panel = client.wait_packet<fish_protocols::packetl2c_get_mythical_palace_info_result>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->result(), 1);
  EXPECT_EQ(panel->thresholdvalue_size(), 4);
  ASSERT_TRUE(asked(fish_protocols::packetc2l_receive_mythical_points_award()));
  const auto award = client.wait_packet<fish_protocols::packetl2c_receive_mythical_points_award_result>();
  ASSERT_TRUE(award);
  EXPECT_EQ(award->result(), 86) << "no points yet";
  ASSERT_TRUE(asked(fish_protocols::packetc2l_get_ticket_palace_info()));
  const auto tickets = client.wait_packet<fish_protocols::packetl2c_get_ticket_palace_info_result>();
  ASSERT_TRUE(tickets);
  EXPECT_EQ(tickets->received_size(), 0);
  ASSERT_TRUE(asked(fish_protocols::packetc2l_recv_ticket_palace_reward()));
  const auto reward = client.wait_packet<fish_protocols::packetl2c_recv_ticket_palace_reward_result>();
  ASSERT_TRUE(reward);
  EXPECT_EQ(reward->index_size(), 0);

  // Seated in room 3 with fewer diamonds than "Senior7".
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kSeniorRoom);
  ASSERT_TRUE(asked(enter));
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(asked(fish_protocols::packetc2l_call_monkey()));
  const auto call_poor = client.wait_packet<fish_protocols::packetl2c_call_monkey_result>();
  ASSERT_TRUE(call_poor);
  EXPECT_EQ(call_poor->result(), 118);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The arena (room 11) open all day on a copy of the shipped tables: a client whose turret
// reaches the entry level sits there once the match has opened (3 s after the start), its
// seat shows 0 points, its shot before a join is refused, and it leaves with its gold.
TEST(GameHostPlay, AClientSitsInTheArenaAndItsShotBeforeAJoinIsRefused) {
  constexpr int32_t kArenaRoom = 11;
  constexpr int32_t kFighter = 611;
  constexpr int64_t kStartGold = 50000;
  constexpr int kEntryLevel = 4;  // "ArenaListReward5"
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"11\"", "OpenTime=\"12,14,20,22\"", "OpenTime=\"0,24\"");
  });
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\n"));
  GameClient fighter(host.port());
  ASSERT_EQ(fighter.login(kFighter, "arena fighter"), 1);
  ASSERT_NO_FATAL_FAILURE(raise_turret(fighter, kEntryLevel));

  // The match opens after 3 s of heartbeats; until then the room refuses with 2.
  ASSERT_EQ(sit_once_open(fighter, kArenaRoom), msg_type_def::e_rmt_success);

  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = fighter.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), kArenaRoom);
  const fish_protocols::msg_seat_info* mine = nullptr;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kFighter) mine = &seat;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->has_point());
  EXPECT_EQ(mine->point(), 0);
  // The levels raised paid their gold.
  const int64_t level_gold = host_test::turret_level_gold(kEntryLevel);
  EXPECT_EQ(mine->player_gold(), kStartGold + level_gold);

  fish_protocols::packetc2l_manual_fire fire = shot(1, 1);
  fire.set_bullet_rate(mine->turret_rate());
  ASSERT_TRUE(fighter.send_packet(fire));
  const auto fired = fighter.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(fired);
  EXPECT_NE(fired->result(), 1) << "no arena bullets before a join";

  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = fighter.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->sync_gold(), kStartGold + level_gold);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The arena's main road on a copy of the shipped tables with room 11 open all day and
// yesterday's daily list stored before the start: a client raises its turret to the entry
// level, its information shows the period and no join, its first join away from a table
// starts a round of "ArenaBullet" bullets, it sits in room 11 and syncs them, fires every
// bullet (with those a task adds) each with a hit on a fish of the scene until the round's
// end shows the points of its kills, joins again at the table for 20 diamonds and reads
// yesterday's list in its stored order.
TEST(GameHostPlay, AClientPlaysAnArenaRoundFromItsJoinToItsEndAndReadsYesterdaysList) {
  constexpr int32_t kArenaRoom = 11;
  constexpr int32_t kFighter = 612;
  constexpr int kEntryLevel = 4;        // "ArenaListReward5"
  constexpr int32_t kArenaBullets = 500;  // "ArenaBullet"
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"11\"", "OpenTime=\"12,14,20,22\"", "OpenTime=\"0,24\"");
  });
  const time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  local.tm_isdst = -1;
  const int64_t midnight = std::mktime(&local);
  if (now - midnight > 24 * 3600 - 120) GTEST_SKIP() << "too close to midnight";
  const std::vector<int32_t> yesterday_ids = {7301, 7302, 7303};
  {
    db_base game;
    game.init(mongo.host_port(), host_test::kShippedGameDb);
    for (std::size_t i = 0; i < yesterday_ids.size(); ++i) {
      const bson_doc row = bson_doc()
                               .add("genTime", bson_date{(midnight - 86400) * 1000})
                               .add("player_id", yesterday_ids[i])
                               .add("nickName", "y" + std::to_string(yesterday_ids[i]))
                               .add("rank", static_cast<int32_t>(i) + 1)
                               .add("viplv", 1)
                               .add("headid", 2)
                               .add("frameid", 3)
                               .add("score", 3000 - 1000 * static_cast<int32_t>(i));
      ASSERT_EQ(game.insert("arenaMatchDayRank", row), "");
    }
  }
  ASSERT_TRUE(host.start("start_gold=50000\nstart_diamonds=200\n"));
  GameClient fighter(host.port());
  ASSERT_EQ(fighter.login(kFighter, "arena road"), 1);
  ASSERT_NO_FATAL_FAILURE(raise_turret(fighter, kEntryLevel));

  // The information once the record is read and the period has opened (3 s after the start).
  std::optional<fish_protocols::packetl2c_get_arena_match_info_result> info;
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_get_arena_match_info()));
    info = fighter.wait_packet<fish_protocols::packetl2c_get_arena_match_info_result>(500ms);
    if (info && info->starttime() != 0) break;
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(info);
  EXPECT_EQ(info->starttime(), midnight);
  EXPECT_EQ(info->endtime(), midnight + 24 * 3600);
  EXPECT_EQ(info->joincount(), 0);

  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_join_arena_match()));
  const auto joined = fighter.wait_packet<fish_protocols::packetl2c_join_arena_match_result>();
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(joined->playerid(), kFighter);
  EXPECT_EQ(joined->joincount(), 1);
  EXPECT_EQ(joined->bulletcount(), kArenaBullets);
  EXPECT_GE(joined->questgroup(), 1);
  EXPECT_LE(joined->questgroup(), 3);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kArenaRoom);
  ASSERT_TRUE(fighter.send_packet(enter));
  const auto seated = fighter.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_syn_arena_match_bullet()));
  const auto synced = fighter.wait_packet<fish_protocols::packetl2c_syn_arena_match_bullet_result>();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->bulletcount(), kArenaBullets);

  host_test::table_view view{kFighter};
  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = fighter.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  int32_t rate = 0;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kFighter) rate = seat.turret_rate();
  }
  ASSERT_GT(rate, 0);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());

  // Every frame read once: the fish, the kills' points, the added bullets and the end.
  std::size_t read = 0;
  int64_t kill_points = 0;
  int32_t added = 0;
  std::optional<fish_protocols::packetl2c_arena_match_end_notify> end;
  auto catch_up = [&] {
    for (; read < fighter.skipped().size(); ++read) {
      const GameClient::frame& f = fighter.skipped()[read];
      view.take(f);
      if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die) {
        fish_protocols::packetl2c_bc_fish_die died;
        if (died.ParseFromString(f.body) && died.kill_id() == kFighter) kill_points += died.point() + died.addpoint();
      } else if (f.packet_id == fish_protocols::e_mst_l2c_notify_arena_match_add_bullet) {
        fish_protocols::packetl2c_notify_arena_match_add_bullet more;
        if (more.ParseFromString(f.body) && more.playerid() == kFighter) added += more.addcount();
      } else if (f.packet_id == fish_protocols::e_mst_l2c_arena_match_end_notify) {
        fish_protocols::packetl2c_arena_match_end_notify over;
        if (over.ParseFromString(f.body)) end = over;
      }
    }
  };
  int fired_shots = 0;
  int32_t bullet = 1;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!end && std::chrono::steady_clock::now() < deadline) {
    catch_up();
    if (end || fired_shots >= kArenaBullets + added) break;
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = fighter.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(rate);
    ASSERT_TRUE(fighter.send_packet(fire));
    const auto fired = fighter.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++fired_shots;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(target);
    ASSERT_TRUE(fighter.send_packet(hit));
  }
  for (auto until = std::chrono::steady_clock::now() + 10s; !end && std::chrono::steady_clock::now() < until;) {
    if (const auto over = fighter.wait_frame(fish_protocols::e_mst_l2c_arena_match_end_notify, 200ms)) {
      fish_protocols::packetl2c_arena_match_end_notify parsed;
      if (parsed.ParseFromString(over->body)) end = parsed;
    }
    catch_up();
  }
  ASSERT_TRUE(end) << fired_shots << " shots, " << added << " added";
  EXPECT_EQ(fired_shots, kArenaBullets + added);
  EXPECT_EQ(end->reason(), 1);
  EXPECT_EQ(end->bufflist_size(), 5);
  EXPECT_EQ(end->curbasescore(), kill_points);
  EXPECT_EQ(end->topscore(), end->curbasescore() + end->curaddscore());

  // The second join, at the table, for 20 diamonds.
  ASSERT_TRUE(fighter.send_packet(fish_protocols::packetc2l_join_arena_match()));
  const auto again = fighter.wait_packet<fish_protocols::packetl2c_join_arena_match_result>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(again->joincount(), 2);
  std::optional<fish_protocols::packetl2c_bc_change_attr> paid;
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    paid = fighter.wait_packet<fish_protocols::packetl2c_bc_change_attr>(500ms);
    if (paid && paid->has_change_diamond()) break;
  }
  ASSERT_TRUE(paid && paid->has_change_diamond());
  EXPECT_EQ(paid->change_diamond(), -20);

  fish_protocols::packetc2l_get_arena_match_history_rank history;
  history.set_type(2);
  ASSERT_TRUE(fighter.send_packet(history));
  const auto listed = fighter.wait_packet<fish_protocols::packetl2c_get_arena_match_history_rank_result>();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->type(), 2);
  std::vector<int32_t> ids;
  for (const auto& row : listed->ranklist()) {
    ids.push_back(row.playerid());
    EXPECT_EQ(row.nickname(), "y" + std::to_string(row.playerid()));
  }
  EXPECT_EQ(ids, yesterday_ids);
  EXPECT_FALSE(listed->has_selfrank());
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The chip palace (room 4) on the shipped tables: a client buys 100 chips (item 30) by
// their id in the lobby for gold (1100 each), sits in room 4, whose seat shows the chips as its gold,
// fires a few shots with hits and leaves with its gold untouched; the host keeps the chips
// less the shots' cost and plus what its kills paid.
TEST(GameHostPlay, AClientPlaysTheChipPalaceOnTheChipsItBought) {
  constexpr int32_t kChipPalace = 4;
  constexpr int32_t kChipItem = 30;
  constexpr int32_t kPlayer = 613;
  constexpr int32_t kChips = 100;
  constexpr int64_t kStartGold = 200000;  // 100 chips cost 110000
  constexpr int kShots = 5;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=10\n"));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kPlayer, "chip player"), 1);

  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kChipItem);
  buy.set_shop_count(kChips);
  ASSERT_TRUE(client.send_packet(buy));
  const auto bought = client.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kChipPalace);
  ASSERT_TRUE(client.send_packet(enter));
  const auto seated = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), kChipPalace);
  const fish_protocols::msg_seat_info* mine = nullptr;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kPlayer) mine = &seat;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->player_gold(), kChips) << "the chips are the palace's gold";
  const int32_t rate = mine->turret_rate();
  ASSERT_GT(rate, 0);
  ASSERT_LE(rate * kShots, kChips);

  host_test::table_view view{kPlayer};
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  std::size_t read = 0;
  int64_t won = 0;
  auto catch_up = [&] {
    for (; read < client.skipped().size(); ++read) {
      const GameClient::frame& f = client.skipped()[read];
      view.take(f);
      fish_protocols::packetl2c_bc_fish_die died;
      if (f.packet_id == fish_protocols::e_mst_l2c_bc_fish_die && died.ParseFromString(f.body) && died.kill_id() == kPlayer) {
        won += died.score();
      }
    }
  };
  int fired = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (int32_t bullet = 1; fired < kShots && std::chrono::steady_clock::now() < deadline;) {
    catch_up();
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = client.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(rate);
    ASSERT_TRUE(client.send_packet(fire));
    const auto answer = client.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->result(), 1) << "shot " << fire.bullet_id();
    ++fired;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(target);
    ASSERT_TRUE(client.send_packet(hit));
  }
  ASSERT_EQ(fired, kShots);
  // Every hit answered before the leave: a fish's death reaches the table at its next flush.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(client.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = client.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  catch_up();
  EXPECT_EQ(left->sync_gold(), kStartGold - 110000) << "the leave reports the gold, which the shots left alone";
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
  // The chips the host keeps for the player.
  db_base game;
  game.init(mongo.host_port(), host_test::kShippedGameDb);
  const bson_doc attributes = game.findone("host_player_attributes", bson_doc().add("_id", int64_t{kPlayer}));
  ASSERT_TRUE(attributes.get("chip")) << "no chips kept";
  EXPECT_EQ(attributes.get("chip")->number_as_int32(), kChips - int64_t{rate} * kShots + won);
}

// The freedom match (room 12) open all day on a copy of the shipped tables: a client buys
// 10 entry items (243) for gold in the lobby, raises its turret to "FreeTurret" and sits in
// room 12 once a stage has opened; its seat shows 0 points and 0 gold (the match's
// bullets, none before a join) and its shot before a join is refused.
TEST(GameHostPlay, AClientWithEntryItemsSitsInTheFreedomMatchAndItsShotBeforeAJoinIsRefused) {
  constexpr int32_t kFreedomRoom = 12;
  constexpr int32_t kRunner = 612;
  constexpr int32_t kEntryItem = 243;
  constexpr int64_t kStartGold = 50000;
  constexpr int64_t kEntryPrice = 1000;  // its DiamondValue, in gold
  constexpr int kEntryLevel = 4;         // "FreeTurret"
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"12\"", "OpenTime=\"10,12,20,22\"", "OpenTime=\"0,24\"");
  });
  ASSERT_TRUE(host.start("start_gold=" + std::to_string(kStartGold) + "\nstart_diamonds=20\n"));
  GameClient runner(host.port());
  ASSERT_EQ(runner.login(kRunner, "freedom runner"), 1);

  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kEntryItem);
  buy.set_shop_count(10);
  ASSERT_TRUE(runner.send_packet(buy));
  const auto bought = runner.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->result(), msg_type_def::e_rmt_success);
  ASSERT_NO_FATAL_FAILURE(raise_turret(runner, kEntryLevel));

  // The stage opens after 3 s of heartbeats; until then the room refuses with 2.
  ASSERT_EQ(sit_once_open(runner, kFreedomRoom), msg_type_def::e_rmt_success);

  ASSERT_TRUE(runner.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = runner.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->scene_info().roomid(), kFreedomRoom);
  const fish_protocols::msg_seat_info* mine = nullptr;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kRunner) mine = &seat;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(mine->has_point());
  EXPECT_EQ(mine->point(), 0);
  EXPECT_EQ(mine->player_gold(), 0) << "no match bullets before a join";

  fish_protocols::packetc2l_manual_fire fire = shot(1, 1);
  fire.set_bullet_rate(mine->turret_rate());
  ASSERT_TRUE(runner.send_packet(fire));
  const auto fired = runner.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
  ASSERT_TRUE(fired);
  EXPECT_NE(fired->result(), 1) << "no match bullets before a join";

  ASSERT_TRUE(runner.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = runner.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->sync_gold(), kStartGold + host_test::turret_level_gold(kEntryLevel) - 10 * kEntryPrice)
      << "the levels' gold less the items' price, nothing for the refused shot";
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The freedom match's main road as a client plays it, room 12 open all day on a copy of the
// shipped tables: it buys 10 entry items in the lobby, sits in room 12 and joins (the
// first join is free); its shots with hits kill a fish whose death shows no gold and the
// fish's score as points; the bullet sync shows the bullets left; its settlement request
// ends the run with reason 3 and the run's points; the information lists its row; a second
// join costs the 10 items ("FreeIncreasing").
TEST(GameHostPlay, AClientPlaysAFreedomRunFromItsJoinToItsSettlementAndJoinsAgainWithItsItems) {
  constexpr int32_t kFreedomRoom = 12;
  constexpr int32_t kRunner = 613;
  constexpr int32_t kEntryItem = 243;
  constexpr int kEntryLevel = 4;     // "FreeTurret"
  constexpr int32_t kBullets = 500;  // "FreeBullet"
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo, [](const std::string& config) {
    edit_table(config, "Fish_RoomCFG.xml", "RoomID=\"12\"", "OpenTime=\"10,12,20,22\"", "OpenTime=\"0,24\"");
  });
  ASSERT_TRUE(host.start("start_gold=50000\nstart_diamonds=20\nlogdb_url=" + mongo.host_port() +
                         "\nlogdb_name=host_logs\n"));
  GameClient runner(host.port());
  ASSERT_EQ(runner.login(kRunner, "freedom runner"), 1);
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kEntryItem);
  buy.set_shop_count(10);
  ASSERT_TRUE(runner.send_packet(buy));
  const auto bought = runner.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
  ASSERT_NO_FATAL_FAILURE(raise_turret(runner, kEntryLevel));
  ASSERT_EQ(sit_once_open(runner, kFreedomRoom), msg_type_def::e_rmt_success);

  fish_protocols::packetc2l_join_freedom_match join;
  join.set_roomid(kFreedomRoom);
  ASSERT_TRUE(runner.send_packet(join));
  const auto joined = runner.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->result(), 1);
  EXPECT_EQ(joined->joincount(), 1);
  EXPECT_EQ(joined->bulletcount(), kBullets);
  EXPECT_EQ(joined->leftsecond(), 300);

  host_test::table_view view{kRunner};
  ASSERT_TRUE(runner.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = runner.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  int32_t rate = 0;
  for (const auto& seat : scene->scene_info().seat_info()) {
    if (seat.player_id() == kRunner) rate = seat.turret_rate();
  }
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  view.catch_up(runner);
  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 50s;
  for (int32_t bullet = 1; shots < kBullets - 1 && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = runner.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(runner);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(rate);
    ASSERT_TRUE(runner.send_packet(fire));
    const auto fired = runner.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(target);
    ASSERT_TRUE(runner.send_packet(hit));
    if (const auto died = runner.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 100ms)) view.take(*died);
    view.catch_up(runner);
  }
  ASSERT_TRUE(view.kill) << "no kill in " << shots << " shots";
  EXPECT_EQ(view.kill->score(), 0) << "kills in the match pay no gold";
  EXPECT_GT(view.kill->point(), 0);
  EXPECT_EQ(view.kill->point(), view.kill->fishscore());
  std::this_thread::sleep_for(300ms);  // the last hits settled

  fish_protocols::packetc2l_syn_freedom_match_bullet sync;
  sync.set_roomid(kFreedomRoom);
  ASSERT_TRUE(runner.send_packet(sync));
  const auto synced = runner.wait_packet<fish_protocols::packetl2c_syn_freedom_match_bullet_result>();
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->roomid(), kFreedomRoom);
  EXPECT_EQ(synced->bulletcount(), kBullets - shots);

  fish_protocols::packetc2l_freedom_match_do_balance balance;
  balance.set_roomid(kFreedomRoom);
  ASSERT_TRUE(runner.send_packet(balance));
  const auto ended = runner.wait_packet<fish_protocols::packetl2c_freedom_match_end_notify>();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->reason(), 3);
  EXPECT_GE(ended->curbasescore(), view.kill->point() + view.kill->addpoint());
  EXPECT_EQ(ended->curaddscore(), 0) << "the first join's bonus is 0";

  fish_protocols::packetc2l_get_freedom_match_info info;
  info.set_roomid(kFreedomRoom);
  ASSERT_TRUE(runner.send_packet(info));
  const auto shown = runner.wait_packet<fish_protocols::packetl2c_get_freedom_match_info_result>();
  ASSERT_TRUE(shown);
  bool listed = false;
  for (const auto& row : shown->dailyranklist()) listed = listed || (row.playerid() == kRunner && row.score() == ended->topscore());
  EXPECT_TRUE(listed) << "its row in the room's list";
  EXPECT_EQ(shown->selfdayrank().rank(), ended->rank());

  ASSERT_TRUE(runner.send_packet(join));
  const auto again = runner.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result(), 1);
  EXPECT_EQ(again->joincount(), 2);
  ASSERT_TRUE(runner.send_packet(join));
  const auto kept = runner.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->joincount(), 2) << "a running join continues";
  // The fee taken is the fee logged: 10 items at the second join.
  db_base logs;
  logs.init(mongo.host_port(), "host_logs");
  std::vector<bson_doc> entries;
  const auto logged_by = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < logged_by) {
    entries.clear();
    logs.find(entries, "pumpFreedomMatchEnterDetail", bson_doc().add("playerId", kRunner));
    if (!entries.empty() && entries[0].get("count") && entries[0].get("count")->number_as_int32() == 2) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].get("count")->number_as_int32(), 2);
  EXPECT_EQ(entries[0].get("cost")->number_as_int32(), 10) << "the second join took the 10 items";
  ASSERT_TRUE(runner.send_packet(join));
  const auto refused = runner.wait_packet<fish_protocols::packetl2c_join_freedom_match_result>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), 1) << "bullets left: the running join continues";
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// A client without gold (the host's default) in room 1: its drop-rate request starts the
// alms wait of "almsWaitTime" and may offer a gift of the shipped gift rows; its alms
// asked at once are refused as too early.
TEST(GameHostPlay, ABankruptClientsDropRateStartsTheAlmsWaitAndItsAlmsComeNotYet) {
  constexpr int32_t kBroke = 611;
  constexpr int32_t kAlmsWait = 60;
  constexpr int32_t kTooEarly = 20;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start(""));
  GameClient broke(host.port());
  ASSERT_EQ(broke.login(kBroke, "broke"), 1);
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(broke.send_packet(enter));
  const auto seated = broke.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);

  ASSERT_TRUE(broke.send_packet(fish_protocols::packetc2l_req_drop_rate()));
  const auto rate = broke.wait_packet<fish_protocols::packetl2c_req_drop_rate_result>();
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->curgold(), 0);
  EXPECT_EQ(rate->recvbenefittime(), kAlmsWait);
  const std::set<int32_t> gifts = {0, 1, 2, 3};  // none, or a row of M_BankGiftCFG
  EXPECT_TRUE(gifts.count(rate->triggergiftid())) << rate->triggergiftid();

  ASSERT_TRUE(broke.send_packet(fish_protocols::packet_c2l_benefits()));
  const auto alms = broke.wait_packet<fish_protocols::packet_l2c_benefits_result>();
  ASSERT_TRUE(alms);
  EXPECT_EQ(alms->result(), kTooEarly);
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The legendary-fish room of the shipped tables: a client raises its turret to rate 100,
// sits in room 8 and fires only at the kun egg (kind 707) its boss group brings until it
// dies; the kill pays kun coins a Type 2 egg row allows at the rate, in tens, and a score
// of the rate times a multiple of those rows.
TEST(GameHostPlay, AClientKillsAKunEggInTheLegendaryRoomOfTheShippedTables) {
  constexpr int32_t kLegendaryRoom = 8;
  constexpr int32_t kKun = 612;
  constexpr int32_t kKunEgg = 707;
  constexpr int32_t kRate = 100;
  constexpr int kLevelsToRate100 = 7;
  constexpr int kShotLimit = 1000;
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=20\n"));
  GameClient kun(host.port());
  ASSERT_EQ(kun.login(kKun, "kun egg diver"), 1);
  ASSERT_NO_FATAL_FAILURE(raise_turret(kun, kLevelsToRate100));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kLegendaryRoom);
  ASSERT_TRUE(kun.send_packet(enter));
  const auto seated = kun.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  host_test::table_view view{kKun};
  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = kun.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->scene_info().roomid(), kLegendaryRoom);
  view.wanted = {kKunEgg};
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
  view.catch_up(kun);

  int shots = 0;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  for (int32_t bullet = 1; bullet <= kShotLimit && !view.kill && std::chrono::steady_clock::now() < deadline;) {
    const int32_t egg = view.target();
    if (egg == 0) {
      if (const auto created = kun.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(kun);
      continue;
    }
    fish_protocols::packetc2l_manual_fire fire = shot(bullet++, 1);
    fire.set_bullet_rate(kRate);
    ASSERT_TRUE(kun.send_packet(fire));
    const auto fired = kun.wait_packet<fish_protocols::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    view.catch_up(kun);
    fish_protocols::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(egg);
    ASSERT_TRUE(kun.send_packet(hit));
    if (const auto died = kun.wait_frame(fish_protocols::e_mst_l2c_bc_fish_die, 20ms)) view.take(*died);
    view.catch_up(kun);
  }
  ASSERT_TRUE(view.kill) << "no kill in " << shots << " shots";
  ASSERT_EQ(view.kill->fishcfgid(), kKunEgg);

  // What the shipped Type 2 egg rows allow at the rate.
  std::set<int32_t> coins;
  std::set<int32_t> scores;
  tinyxml2::XMLDocument eggs;
  ASSERT_EQ(eggs.LoadFile((testsupport::source_dir() + "/data/Config/Fish_JuKunEggCFG.xml").c_str()), tinyxml2::XML_SUCCESS);
  for (const tinyxml2::XMLElement* row = eggs.RootElement()->FirstChildElement("Data"); row;
       row = row->NextSiblingElement("Data")) {
    if (row->IntAttribute("Type") != 2 || row->IntAttribute("weight") <= 0) continue;
    for (int multiple = row->IntAttribute("MinimumScore"); multiple <= row->IntAttribute("MaximumScore"); ++multiple) {
      scores.insert(kRate * multiple);
    }
    for (int percent = row->IntAttribute("RandomMinimum"); percent <= row->IntAttribute("RandomMaximum"); ++percent) {
      coins.insert(static_cast<int32_t>(kRate * (percent * 0.01)) / 10 * 10);
    }
  }
  ASSERT_EQ(view.kill->legendarycoin_size(), 1);
  EXPECT_EQ(view.kill->legendarycoin(0).playerid(), kKun);
  EXPECT_TRUE(coins.count(view.kill->legendarycoin(0).count())) << view.kill->legendarycoin(0).count();
  EXPECT_EQ(view.kill->legendarycoin(0).count() % 10, 0);
  EXPECT_TRUE(scores.count(view.kill->score())) << view.kill->score();
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

// The value of `attribute` on the row of a shipped table whose `key` attribute is `value`;
// 0 without such a row.
int64_t shipped_value(const std::string& table, const char* key, const char* value, const char* attribute) {
  tinyxml2::XMLDocument doc;
  if (doc.LoadFile((testsupport::source_dir() + "/data/Config/" + table + ".xml").c_str()) != tinyxml2::XML_SUCCESS) {
    return 0;
  }
  for (const tinyxml2::XMLElement* row = doc.RootElement()->FirstChildElement("Data"); row;
       row = row->NextSiblingElement("Data")) {
    const char* found = row->Attribute(key);
    if (found && std::string(found) == value) return row->Int64Attribute(attribute);
  }
  return 0;
}

// The palace's requests of a client seated in room 8, each answered once: the
// information of a new player, the boss information, the shop's first filling, its
// refusals and a token refresh with item 191 bought by id (for gold), a buy of no slot,
// and the legendary fish's call, which a kun egg in view refuses and otherwise takes its
// diamonds. The diamonds left after the call tell which: a refresh for 20 diamonds then
// succeeds or answers 118.
TEST(GameHostPlay, AClientUsesTheLegendaryPalaceOnTheShippedTables) {
  constexpr int32_t kLegendaryRoom = 8;
  constexpr int32_t kKun = 614;
  constexpr int32_t kKunEgg = 707;
  constexpr int32_t kKunCoin = 93;
  constexpr int32_t kToken = 191;
  constexpr int kLevelsToRate100 = 7;
  constexpr int64_t kSpare = 5;  // below a paid refresh's 20
  int64_t level_cost = 0;
  for (int level = 0; level < kLevelsToRate100; ++level) {
    level_cost += shipped_value("Fish_TurretLevelCFG", "ID", std::to_string(level).c_str(), "NeedCount");
  }
  const int64_t call_cost = shipped_value("Fish_BaseInfo", "Key", "JuKunFuHua6", "Value");
  const int64_t call_gift = shipped_value("Fish_BaseInfo", "Key", "JuKunFuHua7", "Value");
  ASSERT_GT(call_cost, 20);
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=" +
                         std::to_string(level_cost + call_cost + kSpare) + "\n"));
  GameClient kun(host.port());
  ASSERT_EQ(kun.login(kKun, "palace kun"), 1);
  ASSERT_NO_FATAL_FAILURE(raise_turret(kun, kLevelsToRate100));
  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(kLegendaryRoom);
  ASSERT_TRUE(kun.send_packet(enter));
  const auto seated = kun.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  host_test::table_view view{kKun};
  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_scene_info()));
  const auto scene = kun.wait_packet<fish_protocols::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->scene_info().roomid(), kLegendaryRoom);
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());

  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_legendaryfish_palace_info()));
  const auto info = kun.wait_packet<fish_protocols::packetl2c_get_legendaryfish_palace_info_result>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->result(), 1);
  ASSERT_EQ(info->shopinfo_size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(info->shopinfo(i).itemid(), i + 1);
    EXPECT_EQ(info->shopinfo(i).shopid(), 0);
  }
  EXPECT_TRUE(info->has_bosscountdown());
  EXPECT_TRUE(info->has_bossscoretransrate());

  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_boss_info()));
  const auto boss = kun.wait_packet<fish_protocols::packetl2c_get_boss_info_result>();
  ASSERT_TRUE(boss);
  EXPECT_TRUE(boss->has_bossscoretransrate());
  EXPECT_EQ(boss->bossscoretransrate(), info->bossscoretransrate());

  // A refresh's answer, which echoes the type and lists both slots.
  auto flush = [&kun](int32_t type) {
    fish_protocols::packetc2l_flush_shop msg;
    msg.set_type(type);
    EXPECT_TRUE(kun.send_packet(msg));
    auto reply = kun.wait_packet<fish_protocols::packetl2c_flush_shop_result>();
    EXPECT_TRUE(reply);
    if (reply) {
      EXPECT_EQ(reply->type(), type);
      EXPECT_EQ(reply->shopinfo_size(), 2);
    }
    return reply.value_or(fish_protocols::packetl2c_flush_shop_result());
  };
  auto refresh = [&flush](int32_t type) { return flush(type).result(); };
  const auto filled = flush(0);
  EXPECT_EQ(filled.result(), 1);
  ASSERT_EQ(filled.shopinfo_size(), 2);
  EXPECT_NE(filled.shopinfo(0).shopid(), 0);
  EXPECT_NE(filled.shopinfo(1).shopid(), 0);
  EXPECT_EQ(refresh(0), 2) << "filled already";
  EXPECT_EQ(refresh(3), 86) << "no item 191";
  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(false);
  buy.set_shop_id(kToken);
  buy.set_shop_count(1);
  ASSERT_TRUE(kun.send_packet(buy));
  const auto bought = kun.wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  ASSERT_EQ(bought->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(refresh(3), 1);

  fish_protocols::packetc2l_buy_shop_item no_slot;
  no_slot.set_itemid(3);
  ASSERT_TRUE(kun.send_packet(no_slot));
  const auto refused = kun.wait_packet<fish_protocols::packetl2c_buy_shop_item_result>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->result(), 2);
  EXPECT_EQ(refused->itemid(), 3);
  EXPECT_EQ(refused->shopinfo_size(), 2);

  // The call: the frames before its answer are what the client saw when it was made.
  auto egg_in_view = [&view] {
    for (const auto& [id, kind] : view.kind_of) {
      if (kind == kKunEgg) return true;
    }
    return false;
  };
  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_call_legendaryfish()));
  const auto called = kun.wait_packet<fish_protocols::packetl2c_call_legendaryfish_result>();
  ASSERT_TRUE(called);
  view.catch_up(kun);
  ASSERT_TRUE(called->result() == 1 || called->result() == 2) << called->result();
  if (called->result() == 2) {
    // A kun egg the table had spawned and not yet shown comes with its next flush.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!egg_in_view() && std::chrono::steady_clock::now() < deadline) {
      if (const auto created = kun.wait_frame(fish_protocols::e_mst_l2c_bc_create_fish, 200ms)) view.take(*created);
      view.catch_up(kun);
    }
    EXPECT_TRUE(egg_in_view()) << "refused without a kun egg";
    EXPECT_EQ(refresh(2), 1) << "the call took nothing";
  } else {
    EXPECT_EQ(refresh(2), 118) << "the call took its " << call_cost << " diamonds";
    ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_check_state()));
    const auto state = kun.wait_packet<fish_protocols::packetl2c_check_state_result>();
    ASSERT_TRUE(state);
    int64_t coins = 0;
    for (const auto& item : state->itemlist()) {
      if (item.item_id() == kKunCoin) coins += item.item_count();
    }
    EXPECT_EQ(coins, call_gift);
  }

  // Each answer came once: none was left over among the frames skipped since.
  ASSERT_TRUE(kun.send_packet(fish_protocols::packetc2l_get_boss_info()));
  ASSERT_TRUE(kun.wait_packet<fish_protocols::packetl2c_get_boss_info_result>());
  for (const auto& f : kun.skipped()) {
    for (const int id : {fish_protocols::e_mst_l2c_get_legendaryfish_palace_info_result,
                         fish_protocols::e_mst_l2c_flush_shop_result, fish_protocols::e_mst_l2c_buy_shop_item_result,
                         fish_protocols::e_mst_l2c_call_legendaryfish_result,
                         fish_protocols::e_mst_l2c_get_boss_info_result}) {
      EXPECT_NE(f.packet_id, id) << "a second answer";
    }
  }
  EXPECT_EQ(host.proc().stop(kPlayStopLimit), 0);
}

}  // namespace game_host_play_test
