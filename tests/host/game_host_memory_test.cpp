// game_host under steady fire keeps nothing of the traffic, and keeps nothing of a player
// who has left: its resident memory stays flat. Memory checks, so they run in the
// unsanitized build only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "process_memory.h"
#include "shipped_host.h"

namespace game_host_memory_test {

using host_test::GameClient;
using host_test::ShippedHost;
using host_test::shot;
using host_test::sit;
constexpr std::chrono::seconds kStopLimit{30};

// A client fires at its table for a while: the host keeps nothing of the traffic, so its
// resident memory late in the play is close to what it was early on. A memory check, not
// a timing: the bound is generous, and far below what keeping every packet costs.
//
// A bullet that hits nothing stays in flight for its whole life (10 s), so the host holds
// every shot of the last 10 s, and its bullet pools keep the room of the most bullets ever
// in flight. The warm-up fires at the client's full speed for longer than a bullet's life,
// which grows the pools to that peak; the measured fire keeps half the warm-up's pace, so
// its bullets in flight fit the pools whatever the machine's load, and what grows then is
// what the host keeps of the traffic.
TEST(GameHostPlay, MemoryStaysFlatUnderSteadyFire) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer keeps freed memory in quarantine, so a sanitized host's resident
  // size grows with every allocation: this check runs in the unsanitized build.
  GTEST_SKIP() << "resident size is not comparable under the address sanitizer";
#endif
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=2000000000\n"));
  GameClient shooter(host.port());
  ASSERT_GT(sit(shooter, 604), 0);
  // Volleys of shots, each answered before the next, one volley a `pace` at most (none:
  // full speed): `seconds` of fire; the shots answered.
  constexpr int kVolley = 100;
  int32_t bullet = 0;
  auto play = [&](std::chrono::seconds seconds, std::chrono::microseconds pace) {
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + seconds;
    for (auto next = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() < end; next += pace) {
      std::this_thread::sleep_until(next);
      for (int i = 0; i < kVolley; ++i) shooter.send_packet(shot(++bullet, 1));
      for (int i = 0; i < kVolley; ++i) answered += shooter.wait_packet<fish_protocols::packetl2c_bc_manual_fire>() ? 1 : 0;
    }
    return answered;
  };
  const std::chrono::seconds warm_up{12};
  const int warm_shots = play(warm_up, std::chrono::microseconds{0});
  ASSERT_GT(warm_shots, 0);
  // Half the warm-up's rate: one volley every 2 * kVolley / (shots a second).
  const auto pace = std::chrono::microseconds{2 * kVolley * 1'000'000LL * warm_up.count() / warm_shots};
  const long early = host_test::resident_kib(host.proc().pid());
  // BRINE_FLAT_PLAY_SECONDS lengthens the play for a figure (ten minutes: 600).
  const char* asked = std::getenv("BRINE_FLAT_PLAY_SECONDS");
  const int seconds = asked && std::atoi(asked) > 25 ? std::atoi(asked) : 25;
  const int shots = play(std::chrono::seconds{seconds}, pace);
  const long late = host_test::resident_kib(host.proc().pid());
  ASSERT_GT(early, 0);
  EXPECT_GT(shots, 5000);  // about 20000 on a quiet machine
  EXPECT_LT(late - early, 2 * 1024) << "KiB grown over " << shots << " shots, from " << early;
  std::printf("[ figures ] game_host RSS %ld KiB after %d shots in %lld s, %ld KiB after %d s more (%d shots)\n",
              early, warm_shots, static_cast<long long>(warm_up.count()), late, seconds, shots);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

// Waits until the host has sent the stand-in nothing but the driver's own checks for a
// quarter of a second (at most `limit`): the host's database worker has caught up.
bool store_quiet(testsupport::MongoStandin& mongo, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    mongo.clear_commands();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    int work = 0;
    for (const std::string& command : mongo.commands()) {
      if (command.find("{\"hello\"") != 0 && command.find("{\"isMaster\"") != 0 && command.find("{\"ping\"") != 0)
        ++work;
    }
    if (work == 0) return true;
  }
  return false;
}

// Distinct players log in, sit at a table, ask their state and leave, a few at a time:
// what the host keeps of a player goes with him, so its resident memory after 5,000 of them
// is close to what it was after the first 500 (which grew the pools and the tables'
// caches); 40 KiB kept a player would add 180 MB. The players come in rounds that the
// stand-in's writes keep up with (the host's database worker caught up after each), so
// that what is measured is the host's keeping, not a backlog of a slow stand-in.
TEST(GameHostPlay, MemoryFollowsThePlayersOnline) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "resident size is not comparable under the address sanitizer";
#endif
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  ShippedHost host(dir, mongo);
  ASSERT_TRUE(host.start("start_gold=100000\n"));
  constexpr int kAtOnce = 6;
  constexpr int32_t kRound = 250;
  constexpr int32_t kFirst = 100000;
  // A round of players from `from` come and go, kAtOnce at a time; how many sat.
  auto round = [&](int32_t from) {
    std::vector<std::thread> clients;
    std::vector<int> seated(kAtOnce, 0);
    for (int c = 0; c < kAtOnce; ++c)
      clients.emplace_back([&, c] {
        for (int32_t id = from + c; id < from + kRound; id += kAtOnce) {
          GameClient player(host.port());
          if (sit(player, id) < 0) continue;
          player.send_packet(fish_protocols::packetc2l_check_state());
          if (player.wait_packet<fish_protocols::packetl2c_check_state_result>()) ++seated[c];
        }
      });
    for (std::thread& client : clients) client.join();
    int total = 0;
    for (int n : seated) total += n;
    return total;
  };
  long early = 0;
  for (int32_t from = kFirst; from < kFirst + 5000; from += kRound) {
    ASSERT_EQ(round(from), kRound) << "players from " << from;
    ASSERT_TRUE(store_quiet(mongo, std::chrono::seconds(30))) << "the host's writes go on after players " << from;
    if (from + kRound == kFirst + 500) early = host_test::resident_kib(host.proc().pid());
  }
  const long late = host_test::resident_kib(host.proc().pid());
  ASSERT_GT(early, 0);
  EXPECT_LT(late - early, 10 * 1024) << "KiB grown over 4,500 players, from " << early;
  std::printf("[ figures ] game_host RSS %ld KiB after 500 players, %ld KiB after 5,000\n", early, late);
  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
}

}  // namespace game_host_memory_test
