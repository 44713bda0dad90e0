// game_host with the built module: clients over TCP, login, a garbage frame or a
// packet the module does not handle, which closes only its own client, frames however
// the writes cut them, table messages to a client that does not read for a while, the
// limits before and at login, and one client's road from the room list to its seat and back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <thread>

#include "fish_activity.pb.h"
#include "fish_protocol.pb.h"
#include "msg_type_def.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "process_memory.h"
#include "shipped_host.h"
#include "services.h"

namespace game_host_test {

using testsupport::GameClient;
using fish_protocols::packetl2c_start_Sd_Lottery_result;
// A clean exit includes the leak check of a sanitized build, which scans the whole heap.
constexpr std::chrono::seconds kStopLimit{30};

// The host's working folder in dir, beside a Config link to the shipped tables.
std::string host_folder(const testsupport::TempDir& dir) {
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  return work;
}

TEST(GameHost, LoginEntersThePlayerAndGarbageClosesOnlyItsClient) {
  testsupport::TempDir dir;
  const std::string work = host_folder(dir);
  // Players enter with their saved document, so the module needs its game database.
  testsupport::MongoStandin mongo;
  const std::string config = dir.path() + "/host.conf";
  {
    std::ofstream out(config);
    out << "# host stand-in\nhost_port = 0\nheartbeat_ms=20\nlog_dir=" << dir.path()
        << "/logs\nmax_player=100\ngame_ver=2.3.4\ngamedb_url=" << mongo.host_port() << "\ngamedb_name=host_game\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  GameClient alice(port);
  ASSERT_TRUE(alice.connected());
  EXPECT_EQ(alice.login(77, "alice"), 1) << "the module's player enter took the player\n"
                                        << host_test::console_text(dir.path() + "/host.out");

  GameClient garbage(port);
  ASSERT_TRUE(garbage.connected());
  ASSERT_TRUE(garbage.send_raw(std::string("\xff\xff\xff\x7f", 4) + "not a frame"));
  EXPECT_TRUE(garbage.closed_by_host());

  GameClient unknown(port);
  ASSERT_EQ(unknown.login(78, "bob"), 1);
  ASSERT_TRUE(unknown.send_frame(65000, ""));
  EXPECT_TRUE(unknown.closed_by_host()) << "an unknown packet id closes the client";

  GameClient unhandled(port);
  ASSERT_EQ(unhandled.login(79, "carol"), 1);
  // A reply the module sends, sent by the client: its factory has no handler.
  ASSERT_TRUE(unhandled.send_packet(packetl2c_start_Sd_Lottery_result()));
  EXPECT_TRUE(unhandled.closed_by_host()) << "a client packet without a handler closes the client";

  // Alice is still in the lobby: a second login with her id is refused.
  GameClient again(port);
  EXPECT_EQ(again.login(77, "alice"), 0);
  EXPECT_TRUE(again.closed_by_host());

  // Bob left when his connection closed: his id can enter again.
  GameClient bob(port);
  EXPECT_EQ(bob.login(78, "bob"), 1);

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0) << "SIGTERM exits the engine and unloads cleanly";

  // A line per closed client goes to the log files only; the console keeps warnings and errors.
  std::ifstream info(dir.path() + "/logs/game_host_Log4info.log");
  std::string closes((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_NE(closes.find("malformed frame length"), std::string::npos);
  EXPECT_NE(closes.find("unknown packet id"), std::string::npos);
  EXPECT_NE(closes.find("packet without a handler"), std::string::npos);
  std::ifstream console(dir.path() + "/host.out");
  std::string shown((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  EXPECT_EQ(shown.find("closed:"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("INFO"), std::string::npos) << shown;
}

// The seating road of one client, as scripts/run starts the host: its own working folder
// beside a Config link to the shipped tables.
TEST(GameHost, AClientTakesASeatChecksItsStateAndLeavesOnTheShippedTables) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = work + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_road\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  GameClient diver(port);
  ASSERT_TRUE(diver.connected());
  ASSERT_EQ(diver.login(501, "diver"), 1) << host_test::console_text(dir.path() + "/host.out");

  // The shipped rows: shown = players x 1 + a draw in [50, 200]; nobody sits yet.
  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_get_room_info()));
  const auto rooms = diver.wait_packet<fish_protocols::packetl2c_get_room_info_result>();
  ASSERT_TRUE(rooms);
  ASSERT_GT(rooms->rooms_size(), 0);
  int32_t previous = 0;
  for (const auto& room : rooms->rooms()) {
    EXPECT_GT(room.roomid(), previous) << "ascending ids";
    previous = room.roomid();
    EXPECT_GE(room.player_count(), 50) << room.roomid();
    EXPECT_LE(room.player_count(), 200) << room.roomid();
    EXPECT_EQ(room.has_leftsecond(), room.roomid() == 10) << room.roomid() << ": only the ticket room's play time";
  }
  EXPECT_EQ(rooms->rooms(0).roomid(), 1);

  fish_protocols::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(diver.send_packet(enter));
  const auto seated = diver.wait_packet<fish_protocols::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  EXPECT_EQ(seated->result(), msg_type_def::e_rmt_success);
  EXPECT_EQ(seated->roomid(), 1);
  EXPECT_FALSE(seated->isrecvgemreward());

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_check_state()));
  const auto state = diver.wait_packet<fish_protocols::packetl2c_check_state_result>();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->is_intable());
  EXPECT_EQ(state->roomid(), 1);
  EXPECT_FALSE(state->has_dimensity());
  EXPECT_TRUE(state->has_turret_id());

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_leave_table()));
  const auto left = diver.wait_packet<fish_protocols::packetl2c_leave_table_result>();
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->has_sync_gold());
  EXPECT_TRUE(left->has_syncdbchip());
  EXPECT_TRUE(left->has_playerexp());

  ASSERT_TRUE(diver.send_packet(fish_protocols::packetc2l_check_state()));
  const auto after = diver.wait_packet<fish_protocols::packetl2c_check_state_result>();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->is_intable());
  EXPECT_FALSE(after->has_roomid());

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);
}

// The frames a client sends are taken whatever the writes that carry them: several in one
// write, one cut into single bytes, one far larger than a usual read.
TEST(GameHost, FramesAreTakenWhateverTheWritesThatCarryThem) {
  testsupport::TempDir dir;
  const std::string work = host_folder(dir);
  testsupport::MongoStandin mongo;
  const std::string config = dir.path() + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << dir.path() << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_frames\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  auto frame = [](const google::protobuf::Message& msg, const std::string& extra) {
    const std::string body = msg.SerializeAsString() + extra;
    const uint32_t length = static_cast<uint32_t>(2 + body.size());
    const auto id = static_cast<uint16_t>(fish_protocols::e_mst_c2l_check_state);
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
    out.push_back(static_cast<char>(id & 0xff));
    out.push_back(static_cast<char>(id >> 8));
    return out + body;
  };
  const std::string check = frame(fish_protocols::packetc2l_check_state(), "");
  // The same request with an unknown bytes field (number 1000) of 200 KiB, which it parses past.
  std::string large_extra = "\xc2\x3e";  // the key of field 1000, length-delimited
  for (uint32_t n = 200 * 1024; n != 0; n >>= 7) large_extra.push_back(static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0)));
  large_extra += std::string(200 * 1024, 'x');
  const std::string large = frame(fish_protocols::packetc2l_check_state(), large_extra);

  struct Case {
    const char* name;
    std::vector<std::string> writes;
    int answers;
  };
  const Case cases[] = {
      {"three frames in one write", {check + check + check}, 3},
      {"a frame in single bytes", [&] {
         std::vector<std::string> bytes;
         for (char c : check) bytes.emplace_back(1, c);
         return bytes;
       }(), 1},
      {"a frame's end and the next one in one write", {check.substr(0, 3), check.substr(3) + check}, 2},
      {"a large frame, then a small one in the same write", {large + check}, 2},
      {"a large frame in two halves", {large.substr(0, large.size() / 2), large.substr(large.size() / 2)}, 1},
  };
  int64_t player_id = 601;
  for (const Case& c : cases) {
    GameClient client(port);
    ASSERT_EQ(client.login(player_id++, "framer"), 1)
        << c.name << "\n" << host_test::console_text(dir.path() + "/host.out");
    for (const std::string& bytes : c.writes) {
      ASSERT_TRUE(client.send_raw(bytes)) << c.name;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < c.answers; ++i)
      EXPECT_TRUE(client.wait_packet<fish_protocols::packetl2c_check_state_result>()) << c.name << ", answer " << i;
    EXPECT_FALSE(client.wait_packet<fish_protocols::packetl2c_check_state_result>(std::chrono::milliseconds(100)))
        << c.name << ": one answer per frame";
    EXPECT_FALSE(client.closed_by_host(std::chrono::milliseconds(0))) << c.name;
  }
  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);
}

// A table's messages reach a client that reads nothing for a while whole and in their
// order: the host's writes to it meet a full socket, and what it does not take is written
// as it drains, before what came after. A seat whose client has gone with bytes unread
// (its socket reset) closes that client alone. The beat's writes in one submission and
// each on its own behave alike.
TEST(GameHost, TableMessagesReachASlowReaderWholeInOrderAndAGonePeerClosesAlone) {
  struct Case {
    const char* name;
    const char* setting;
  };
  const Case cases[] = {{"one submission a beat", "send_ring=1"}, {"a write per recipient", "send_ring=0"}};
  constexpr int kShots = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string work = host_folder(dir);
    testsupport::MongoStandin mongo;
    const std::string config = dir.path() + "/host.conf";
    {
      std::ofstream out(config);
      out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << dir.path() << "/logs\nmax_player=100\ngamedb_url="
          << mongo.host_port() << "\ngamedb_name=host_slow\nstart_gold=100000000\nclient_send_buffer=4096\n"
          << c.setting << "\n";
    }
    testsupport::ChildProcess host;
    const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
    ASSERT_NE(port, 0);

    auto seat = [](GameClient& client) {
      fish_protocols::packetc2l_enter_table enter;
      enter.set_roomid(1);
      if (!client.send_packet(enter)) return false;
      const auto entered = client.wait_packet<fish_protocols::packetl2c_enter_table_result>();
      return entered && entered->result() == msg_type_def::e_rmt_success;
    };
    auto fire = [](GameClient& client, int32_t bullet) { return client.send_packet(host_test::shot(bullet, 1)); };
    constexpr int64_t kSlow = 701, kGone = 702;
    GameClient slow(port, 2048);
    ASSERT_EQ(slow.login(kSlow, "slow"), 1) << host_test::console_text(dir.path() + "/host.out");
    ASSERT_TRUE(seat(slow));
    auto gone = std::make_unique<GameClient>(port, 2048);
    ASSERT_EQ(gone->login(kGone, "gone"), 1);
    ASSERT_TRUE(seat(*gone));

    // Both fire without reading; the one leaves with the table's messages unread.
    for (int32_t bullet = 1; bullet <= kShots; ++bullet) {
      ASSERT_TRUE(fire(slow, bullet)) << bullet;
      if (bullet <= kShots / 2) {
        ASSERT_TRUE(fire(*gone, bullet)) << bullet;
      }
      if (bullet % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    gone.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::vector<int32_t> own;
    int others = 0;
    const auto fired_id = static_cast<uint16_t>(fish_protocols::packetl2c_bc_manual_fire().packet_id());
    while (static_cast<int>(own.size()) < kShots) {
      const auto frame = slow.next_frame();
      if (!frame) break;
      fish_protocols::packetl2c_bc_manual_fire fired;
      if (frame->packet_id != fired_id) continue;
      ASSERT_TRUE(fired.ParseFromString(frame->body));
      if (fired.player_id() == kSlow) own.push_back(fired.bullet_id());
      else if (fired.player_id() == kGone) ++others;
    }
    ASSERT_EQ(own.size(), static_cast<std::size_t>(kShots)) << "every shot's broadcast came";
    for (std::size_t i = 0; i < own.size(); ++i) {
      ASSERT_EQ(own[i], static_cast<int32_t>(i + 1)) << "in order, at " << i;
    }
    EXPECT_GT(others, 0) << "the other client sat at the same table";

    // The slow client is served still, and the host took the other's leave.
    ASSERT_TRUE(slow.send_packet(fish_protocols::packetc2l_check_state()));
    EXPECT_TRUE(slow.wait_packet<fish_protocols::packetl2c_check_state_result>());
    GameClient again(port);
    EXPECT_EQ(again.login(kGone, "gone"), 1) << "the gone client's player left";
    EXPECT_TRUE(host.running());
    EXPECT_EQ(host.stop(kStopLimit), 0);
  }
}

TEST(GameHost, LimitsBeforeAndAtLogin) {
  testsupport::TempDir dir;
  const std::string work = host_folder(dir);
  testsupport::MongoStandin mongo;
  const std::string config = dir.path() + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nlog_dir=" << dir.path() << "/logs\nmax_player=100\n"
        << "login_timeout_ms = 500\nmax_nickname_bytes = 16\ngamedb_url=" << mongo.host_port()
        << "\ngamedb_name=host_limits\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);
  const int64_t big_id = (int64_t{1} << 32) + 5;

  struct Case {
    const char* name;
    std::function<int(GameClient&)> send;  // the login answer, or -1 for none
    int answer;
    bool closed;     // the host closes the connection
  };
  const Case cases[] = {
      {"frame over the login's size before login", [](GameClient& c) { c.send_raw(std::string("\0\0\x10\0\0\0", 6)); return -1; },
       -1, true},
      {"no login within the time-out", [](GameClient&) { return -1; }, -1, true},
      {"nickname over the limit", [](GameClient& c) { return c.login(90, std::string(17, 'n')); }, -1, true},
      {"nickname at the limit", [](GameClient& c) { return c.login(91, std::string(16, 'n')); }, 1, false},
      {"id above 31 bits, which the module cannot keep", [&](GameClient& c) { return c.login(big_id, "big"); }, 0, true},
      {"its low 32 bits as an id of its own", [](GameClient& c) { return c.login(5, "small"); }, 1, false},
      {"the largest id kept", [](GameClient& c) { return c.login(2147483647, "largest"); }, 1, false},
      {"one above it", [](GameClient& c) { return c.login(2147483648, "above"); }, 0, true},
  };
  std::vector<std::unique_ptr<GameClient>> kept;  // logged-in clients stay connected
  for (const auto& c : cases) {
    auto one = std::make_unique<GameClient>(port);
    ASSERT_TRUE(one->connected()) << c.name;
    const int answer = c.send(*one);
    if (c.answer >= 0) { EXPECT_EQ(answer, c.answer) << c.name; }
    if (c.closed) { EXPECT_TRUE(one->closed_by_host()) << c.name; }
    if (!c.closed) kept.push_back(std::move(one));
  }

  // Two hundred clients announcing 1 MiB frames before their login cost the host nothing.
  const long before = host_test::resident_kib(host.pid());
  std::vector<std::unique_ptr<GameClient>> flood;
  for (int i = 0; i < 200; ++i) {
    flood.push_back(std::make_unique<GameClient>(port));
    flood.back()->send_raw(std::string("\0\0\x10\0\0\0", 6));
  }
  for (auto& c : flood) EXPECT_TRUE(c->closed_by_host());
  EXPECT_LT(host_test::resident_kib(host.pid()) - before, 32 * 1024) << "KiB grown";

  GameClient later(port);
  EXPECT_EQ(later.login(92, "later"), 1) << "the host still serves others";
  // Past the time-out of those who logged in at once, a login kept them connected.
  GameClient waiting(port);
  EXPECT_TRUE(waiting.closed_by_host()) << "a client behind the logged-in ones still meets its time-out";
  for (auto& c : kept) EXPECT_FALSE(c->closed_by_host(std::chrono::milliseconds(0))) << "a login ends its time-out";
  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);
}

// A bad or missing setting stops the host at its start with a line naming the key and the
// value; the other settings of each case are good.
TEST(GameHost, ABadSettingIsRefusedWithALineNamingIt) {
  testsupport::TempDir dir;
  const std::string good = "host_port=0\nlog_dir=" + dir.path() +
                           "/logs\nmax_player=100\ngamedb_url=127.0.0.1:1\ngamedb_name=host_bad\n";
  const std::string texts = dir.path() + "/texts.txt";
  std::ofstream(texts) << "Mail_From=系统\njust words\n";
  struct Case {
    const char* name;
    std::string line;  // after the good lines: a later key replaces an earlier one
    std::vector<std::string> said;
    bool on_good_lines = true;
  };
  const Case cases[] = {
      {"port above 65535", "host_port=99999", {"bad setting host_port=99999: a whole number from 0 to 65535"}},
      {"negative port", "host_port=-1", {"bad setting host_port=-1:"}},
      {"port not a number", "host_port=abc", {"bad setting host_port=abc:"}},
      {"port empty", "host_port=", {"bad setting host_port=:"}},
      {"start gold of 2^31", "start_gold=2147483648", {"bad setting start_gold=2147483648: a whole number from 0"}},
      {"negative start diamonds", "start_diamonds=-5", {"bad setting start_diamonds=-5:"}},
      {"heartbeat with a unit", "heartbeat_ms=20ms", {"bad setting heartbeat_ms=20ms:"}},
      {"cache port out of range", "taskCache_port=0", {"bad setting taskCache_port=0:"}},
      {"no database address", "gamedb_url=", {"missing setting gamedb_url"}},
      {"text table not there", "text_table=" + dir.path() + "/none.txt",
       {"bad setting text_table=" + dir.path() + "/none.txt: cannot read"}},
      {"text table line without a key", "text_table=" + texts,
       {"bad setting text_table=" + texts + ": " + texts + " line 2: not key=value"}},
      {"a default-server flag that is not 0 or 1", "isDefaultServer=abc", {"bad setting isDefaultServer=abc: a whole number from 0 to 1"}},
      {"a trace flag that is not 0 or 1", "hit_trace=2", {"bad setting hit_trace=2: a whole number from 0 to 1"}},
      {"a negative server id", "serverId=-1", {"bad setting serverId=-1: a whole number from 0"}},
      {"empty file", "", {"missing setting host_port", "missing setting gamedb_url", "missing setting gamedb_name"},
       false},
  };
  for (const Case& c : cases) {
    const std::string config = c.on_good_lines ? good + c.line + "\n" : c.line;
    const std::string file = dir.path() + "/bad.conf";
    const std::string out = dir.path() + "/bad.out";
    std::filesystem::remove(out);
    {
      std::ofstream f(file);
      f << config;
    }
    testsupport::ChildProcess host;
    host.start({GAME_HOST_BIN, file, MODULE_PATH}, out);
    EXPECT_EQ(host.wait(std::chrono::seconds(20)), 1) << c.name;
    std::ifstream console(out);
    const std::string shown((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
    for (const std::string& line : c.said)
      EXPECT_NE(shown.find("game_host: " + line), std::string::npos) << c.name << "\n" << shown;
  }
}

// A host that cannot serve does not start: without its tables, or without a game database
// that answers, it ends with status 1 and a line naming the problem.
TEST(GameHost, AHostThatCannotServeSaysWhyAndEndsWithStatusOne) {
  testsupport::MongoStandin mongo;
  struct Case {
    const char* name;
    void (*tables)(const std::string& dir);  // makes (or not) dir/Config
    bool dead_database;
    std::string said;
  };
  const Case cases[] = {
      {"no table folder", [](const std::string&) {}, false, "the table folder ../Config is missing"},
      {"an empty table folder", [](const std::string& dir) { std::filesystem::create_directory(dir + "/Config"); },
       false, "the table folder ../Config is empty"},
      {"a game database that does not answer",
       [](const std::string& dir) {
         std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir + "/Config");
       },
       true, "the game database gamedb_url=127.0.0.1:1 cannot be reached within 500 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string work = dir.path() + "/host";
    std::filesystem::create_directory(work);
    c.tables(dir.path());
    {
      std::ofstream out(work + "/host.conf");
      out << "host_port = 0\nlog_dir=" << work << "/logs\nmax_player=100\nhost_db_timeout_ms=500\n"
          << "gamedb_url=" << (c.dead_database ? std::string("127.0.0.1:1") : mongo.host_port())
          << "\ngamedb_name=host_cannot\n";
    }
    testsupport::ChildProcess host;
    const auto started = std::chrono::steady_clock::now();
    host.start({GAME_HOST_BIN, work + "/host.conf", MODULE_PATH}, dir.path() + "/host.out", work);
    EXPECT_EQ(host.wait(std::chrono::seconds(20)), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    std::ifstream console(dir.path() + "/host.out");
    const std::string shown((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
    EXPECT_NE(shown.find("game_host: " + c.said), std::string::npos) << shown;
    EXPECT_EQ(shown.find("listening"), std::string::npos) << shown;
  }
}

}  // namespace game_host_test
