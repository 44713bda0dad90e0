// Load driver of the login road: signed logins of known accounts against the running
// service with the MongoDB and SQL Server stand-ins, counting the CPU seconds the service's
// own process spends per login. Each account logs in once before the measured rounds, so
// the first login's password hash (deliberately slow) stays out of the figure. Prints per
// round the logins per second, the service's CPU per login and its logins per CPU-second,
// then min and median over the rounds and their ratio to the reference of 900 logins per
// CPU-second (a published game server's login on one CPU with its database).
//
//   login_bench [rounds=3] [seconds=5] [clients=8]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "road_service.h"

namespace {

constexpr const char* kLogin = "/newAcc/checkGameLogin.aspx";
constexpr int kAccounts = 64;
constexpr double kReferencePerCpuSecond = 900;

double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string login_body(int account) {
  const std::string acc = "bench" + std::to_string(account), pwd = "pw" + std::to_string(account);
  const std::string time = "1700000000", way = "1", device = "dev-" + std::to_string(account);
  return "acc=" + acc + "&pwd=" + pwd + "&loginWay=" + way + "&deviceId=" + device + "&time=" + time +
         "&channel=7&sign=" + roadtest::sign(acc + pwd + time + way + device) + "&op=x";
}

bool login(roadtest::RoadService& svc, int account) {
  auto reply = svc.post_form(kLogin, login_body(account));
  return reply.status == 200 && reply.body.rfind("{\"code\":0,", 0) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int clients = argc > 3 ? std::max(1, std::atoi(argv[3])) : 8;
  roadtest::RoadService svc;
  for (int i = 0; i < kAccounts; ++i)
    svc.sql().query("userdb", "insert into chr_log_info values ('bench" + std::to_string(i) + "', 'pw" +
                                  std::to_string(i) + "', 0, 0, 7)");
  for (int i = 0; i < kAccounts; ++i) {
    if (!login(svc, i)) {
      std::fprintf(stderr, "first login of bench%d failed\n", i);
      return 1;
    }
  }
  std::printf("logins of %d registered accounts, %d clients, %d s a round\n", kAccounts, clients, seconds);
  std::printf("%-6s %10s %8s %12s %16s\n", "round", "logins/s", "failed", "cpu ms each", "per cpu-second");
  std::vector<double> per_cpu;
  for (int round = 1; round <= rounds; ++round) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    const double cpu_before = cpu_seconds(svc.pid());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        for (int n = c; !stop.load(); n += clients) (login(svc, n % kAccounts) ? done : failed)++;
      });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds(svc.pid()) - cpu_before;
    const double rate = done / cpu;
    per_cpu.push_back(rate);
    std::printf("%-6d %10.0f %8ld %12.3f %16.0f\n", round, done / wall, failed.load(), cpu / done * 1e3, rate);
  }
  const double low = *std::min_element(per_cpu.begin(), per_cpu.end()), mid = median(per_cpu);
  std::printf("\nlogins per portico CPU-second: min %.0f median %.0f; ratio to %.0f: min %.2fx median %.2fx\n", low,
              mid, kReferencePerCpuSecond, low / kReferencePerCpuSecond, mid / kReferencePerCpuSecond);
  return 0;
}
