// What a logged-in player costs game_host: N clients (1,000 by default) log in to the host
// with the built module on the shipped tables (the MongoDB stand-in and Redis behind it) and
// stay connected; the host's resident size after the first tenth of them (which grew the
// pools and the tables' caches) and after all of them, once its database worker has caught
// up, gives the KiB per logged-in client. Rounds start a fresh host each.
//
// Usage: player_memory_bench [clients] [rounds] [--wrap=PROGRAM]...
// Each --wrap word goes before the host's command line (a heap profiler, say, to see which
// allocations the figure is made of).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game_client.h"
#include "mongo_standin.h"
#include "process_memory.h"
#include "services.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultClients = 1000;
constexpr int kDefaultRounds = 3;
constexpr int kThreads = 4;
constexpr auto kSettle = 3s;  // for the host's writes of the last entries

// Logs in the clients [from, to) of `clients` over kThreads threads; how many the host took.
int log_in(std::vector<std::unique_ptr<testsupport::GameClient>>& clients, int port, int64_t first_id, int from,
           int to) {
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = from + t; i < to; i += kThreads) {
        auto client = std::make_unique<testsupport::GameClient>(port);
        if (client->login(first_id + i, "m" + std::to_string(first_id + i), 60s) == 1) ++taken;
        clients[static_cast<std::size_t>(i)] = std::move(client);
      }
    });
  for (std::thread& t : threads) t.join();
  return taken.load();
}

}  // namespace

int main(int argc, char** argv) {
  int clients = kDefaultClients;
  int rounds = kDefaultRounds;
  std::vector<std::string> wrap;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--wrap=", 0) == 0) {
      wrap.push_back(arg.substr(7));
    } else if (positional < 2 && std::atoi(arg.c_str()) > 0) {
      (positional++ == 0 ? clients : rounds) = std::atoi(arg.c_str());
    } else {
      std::fprintf(stderr, "usage: %s [clients] [rounds] [--wrap=PROGRAM]...\n", argv[0]);
      return 2;
    }
  }
  const int warm = std::max(1, clients / 10);
  std::printf("%d clients logged in, %d threads, %d rounds\n%-5s %7s %12s %12s %14s\n", clients, kThreads, rounds,
              "round", "logged", "RSS warm KiB", "RSS all KiB", "KiB per client");
  std::vector<double> per_client;
  for (int r = 1; r <= rounds; ++r) {
    testsupport::TempDir dir;
    testsupport::MongoStandin mongo;
    testsupport::RedisServer redis;
    const std::string work = dir.path() + "/host";
    std::filesystem::create_directories(work);
    std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
    std::filesystem::create_symlink(testsupport::source_dir() + "/data/host_texts.txt",
                                    dir.path() + "/host_texts.txt");
    {
      std::ofstream out(work + "/host.conf");
      out << "host_port=0\nlog_dir=" << work << "/logs\nmax_player=" << clients * 2
          << "\ngamedb_url=" << mongo.host_port() << "\ngamedb_name=player_memory\nglobalCache_url=" << redis.host()
          << "\nglobalCache_port=" << redis.port() << "\nglobalCache_pwd=" << redis.password()
          << "\nlogin_timeout_ms=60000\nhost_db_timeout_ms=60000\n";
    }
    std::vector<std::string> command = wrap;
    command.insert(command.end(), {GAME_HOST_BIN, work + "/host.conf", MODULE_PATH});
    testsupport::ChildProcess host;
    host.start(command, dir.path() + "/host.out", work);
    const int port = testsupport::announced_port(host, dir.path() + "/host.out", "game_host: listening on ");
    if (port == 0) {
      std::fprintf(stderr, "player_memory_bench: game_host did not come up\n");
      return 1;
    }
    std::vector<std::unique_ptr<testsupport::GameClient>> connected(static_cast<std::size_t>(clients));
    const int64_t first_id = 100000 + static_cast<int64_t>(r) * std::max(5000, clients);
    int logged = log_in(connected, port, first_id, 0, warm);
    std::this_thread::sleep_for(kSettle);
    const long before = host_test::resident_kib(host.pid());
    logged += log_in(connected, port, first_id, warm, clients);
    std::this_thread::sleep_for(kSettle);
    const long after = host_test::resident_kib(host.pid());
    const double each = static_cast<double>(after - before) / std::max(1, clients - warm);
    per_client.push_back(each);
    std::printf("%-5d %7d %12ld %12ld %14.1f\n", r, logged, before, after, each);
    std::fflush(stdout);
    connected.clear();
    host.stop(30s);
  }
  std::sort(per_client.begin(), per_client.end());
  std::printf("\nKiB per logged-in client, median of %zu rounds: %.1f\n", per_client.size(),
              per_client[per_client.size() / 2]);
  return 0;
}
