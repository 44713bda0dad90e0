// Load driver of the game-server host: connect, log in, close, against game_host with
// host_bench_module (an engine that takes every player at once) and against
// host_ref_server, a minimal Asio server doing the same. The two sides run interleaved,
// in alternating order, for a number of rounds; each round gives connections per second
// and each server's CPU time per connection. Prints each round, then the host's ratios to
// the reference: the median of the rounds' ratios and the ratio of the best figures. Beside
// each round's CPU per connection: the part in user space, the part on threads other than
// the main one, and the server's context switches per connection (waits for work, and
// preemptions).
// A server's CPU time per connection depends on which CPU it runs on (on a shared machine by
// as much as half), so both servers are pinned to one CPU and the clients to the others:
// the two sides of a round then run on the same CPU, by default the one idle longest over
// half a second before the start.
// Usage: host_bench [rounds] [connections per client per round] [clients] [server CPU, -1: none]
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDefaultRounds = 15;
constexpr int kDefaultConnections = 1000;
constexpr int kDefaultClients = 4;
constexpr int kIdsPerClient = 1000;  // player ids each client cycles through
constexpr auto kSettle = 100ms;      // lets a server finish its last closes before its CPU is read
constexpr auto kLookForQuietCpu = 500ms;

// CPU seconds the process's threads have run so far (the scheduler's count, in ns): all of
// them, and those other than the main thread (a logger's writer, say).
struct cpu_figures {
  double all = 0;
  double other_threads = 0;
};
cpu_figures cpu_seconds(int pid) {
  long long total_ns = 0, others_ns = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (!(in >> ns)) continue;
    total_ns += ns;
    if (task.path().filename() != std::to_string(pid)) others_ns += ns;
  }
  return {static_cast<double>(total_ns) * 1e-9, static_cast<double>(others_ns) * 1e-9};
}

// The process's threads' context switches so far: voluntary (a wait) and not (preempted).
struct switch_counts {
  long long voluntary = 0;
  long long involuntary = 0;
};
switch_counts context_switches(int pid) {
  switch_counts counts;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "status");
    std::string key;
    long long value = 0;
    while (in >> key) {
      if (key == "voluntary_ctxt_switches:" && in >> value) counts.voluntary += value;
      else if (key == "nonvoluntary_ctxt_switches:" && in >> value) counts.involuntary += value;
    }
  }
  return counts;
}

// The process's user and system CPU seconds so far (clock-tick resolution).
std::pair<double, double> user_system_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // Fields after the command's closing parenthesis; utime and stime are fields 14 and 15.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i < 14 && rest >> field; ++i) {
  }
  long long user = 0, system = 0;
  rest >> user >> system;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {static_cast<double>(user) / tick, static_cast<double>(system) / tick};
}

// Every thread of process `pid` may run only on `cpu`; false when one cannot be pinned.
bool pin_process(int pid, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  bool pinned = true;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks))
    pinned = ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set) == 0 && pinned;
  return pinned;
}

// The calling thread (and the threads it starts) may run on every allowed CPU but `cpu`.
void avoid_cpu(int cpu) {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return;
  CPU_CLR(cpu, &set);
  (void)::sched_setaffinity(0, sizeof set, &set);
}

// Each CPU's idle time so far (ticks, from /proc/stat), indexed by CPU number.
std::vector<long long> idle_ticks() {
  std::vector<long long> idle;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] == ' ') continue;
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    long long user = 0, nice = 0, system = 0, idle_now = 0;
    if (!(fields >> cpu >> user >> nice >> system >> idle_now) || cpu < 0) continue;
    if (idle.size() <= static_cast<std::size_t>(cpu)) idle.resize(static_cast<std::size_t>(cpu) + 1, -1);
    idle[static_cast<std::size_t>(cpu)] = idle_now;
  }
  return idle;
}

// Of the CPUs this process may run on, the one idle longest over a short look; -1 if none.
int quietest_cpu() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return -1;
  const std::vector<long long> before = idle_ticks();
  std::this_thread::sleep_for(kLookForQuietCpu);
  const std::vector<long long> after = idle_ticks();
  int best = -1;
  long long best_idle = -1;
  for (std::size_t cpu = 0; cpu < before.size() && cpu < after.size(); ++cpu) {
    if (!CPU_ISSET(cpu, &set) || before[cpu] < 0) continue;
    if (after[cpu] - before[cpu] > best_idle) {
      best_idle = after[cpu] - before[cpu];
      best = static_cast<int>(cpu);
    }
  }
  return best;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The host's login frame: length, packet id 0, the 8-byte player id, the nickname.
std::string login_frame(int64_t player_id, const std::string& nickname) {
  std::string body;
  for (int i = 0; i < 8; ++i) body.push_back(static_cast<char>((player_id >> (8 * i)) & 0xff));
  body += nickname;
  std::string out;
  const uint32_t length = static_cast<uint32_t>(2 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  out.append(2, '\0');
  return out + body;
}

// One connection: connect, log in, read the answer (7 bytes: length, id 0, answer), close.
// Returns the answer byte, or -1 when the exchange failed.
int connect_login_close(int port, int64_t player_id) {
  const int fd = testsupport::connect_loopback(port);
  if (fd < 0) return -1;
  int answer = -1;
  if (write_all(fd, login_frame(player_id, "bench"))) {
    unsigned char reply[7];
    std::size_t got = 0;
    while (got < sizeof reply) {
      const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == sizeof reply && reply[0] == 3 && reply[4] == 0 && reply[5] == 0) answer = reply[6];
  }
  ::close(fd);
  return answer;
}

struct side {
  const char* name;
  int port;
  int pid;
};

struct round_figures {
  double per_second = 0;    // connections completed per wall second
  double cpu_us = 0;        // server CPU microseconds per connection
  double user_us = 0;       // of which in user space (clock-tick resolution)
  double others_us = 0;     // of which on threads other than the main one
  double waits = 0;         // server's voluntary context switches per connection
  double preempted = 0;     // and involuntary ones
  long long taken = 0;      // logins answered 1
  long long not_taken = 0;  // logins refused or failed
};

round_figures run_round(const side& s, int clients, int connections, int round) {
  std::atomic<long long> taken{0}, not_taken{0};
  const cpu_figures cpu_before = cpu_seconds(s.pid);
  const auto user_system_before = user_system_seconds(s.pid);
  const switch_counts switches_before = context_switches(s.pid);
  const auto start = clock_type::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Ids differ between clients and cycle within one, so no two live logins share one.
      const int64_t base = 1000000LL * (c + 1);
      for (int i = 0; i < connections; ++i) {
        const int64_t id = base + (static_cast<int64_t>(round) * connections + i) % kIdsPerClient + 1;
        (connect_login_close(s.port, id) == 1 ? taken : not_taken)++;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  std::this_thread::sleep_for(kSettle);
  const cpu_figures cpu_after = cpu_seconds(s.pid);
  const double cpu = cpu_after.all - cpu_before.all;
  const double user = user_system_seconds(s.pid).first - user_system_before.first;
  const switch_counts switches = context_switches(s.pid);
  const long long total = taken + not_taken;
  round_figures f;
  f.per_second = static_cast<double>(total) / wall;
  if (total) {
    const double n = static_cast<double>(total);
    f.cpu_us = cpu * 1e6 / n;
    f.user_us = user * 1e6 / n;
    f.others_us = (cpu_after.other_threads - cpu_before.other_threads) * 1e6 / n;
    f.waits = static_cast<double>(switches.voluntary - switches_before.voluntary) / n;
    f.preempted = static_cast<double>(switches.involuntary - switches_before.involuntary) / n;
  }
  f.taken = taken;
  f.not_taken = not_taken;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
  const int connections = argc > 2 ? std::atoi(argv[2]) : kDefaultConnections;
  const int clients = argc > 3 ? std::atoi(argv[3]) : kDefaultClients;
  const int server_cpu = argc > 4 ? std::atoi(argv[4]) : quietest_cpu();
  if (rounds <= 0 || connections <= 0 || clients <= 0) {
    std::fprintf(stderr, "usage: %s [rounds] [connections per client per round] [clients] [server CPU, -1: none]\n",
                 argv[0]);
    return 2;
  }

  testsupport::TempDir dir;
  // The host starts only beside a table folder: the shipped one.
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = dir.path() + "/host.conf";
  {
    std::ofstream out(config);
    // The bench module reads no database, and the host keeps no attributes: no database is contacted.
    out << "host_port = 0\nlog_dir = " << dir.path() << "/logs\n"
        << "keep_attributes = 0\ngamedb_url = 127.0.0.1:1\ngamedb_name = host_bench\n";
  }
  testsupport::ChildProcess host;
  host.start({GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  const testsupport::ReservedPort ref_reserved(true);
  const int ref_port = ref_reserved.port();
  testsupport::ChildProcess ref;
  ref.start({HOST_REF_SERVER_BIN, std::to_string(ref_port)}, dir.path() + "/ref.out");
  const int host_port = testsupport::announced_port(host, dir.path() + "/host.out", "game_host: listening on ");
  if (!host_port || !testsupport::wait_until_serving(ref, ref_port)) {
    std::fprintf(stderr, "host_bench: a server did not come up\n");
    return 1;
  }
  const side sides[] = {{"game_host", host_port, host.pid()}, {"host_ref_server", ref_port, ref.pid()}};
  if (server_cpu >= 0) {
    for (const side& s : sides) {
      if (!pin_process(s.pid, server_cpu)) {
        std::fprintf(stderr, "host_bench: cannot pin %s to CPU %d\n", s.name, server_cpu);
        return 1;
      }
    }
    avoid_cpu(server_cpu);
  }

  // A warm-up round of each side, not counted.
  for (const side& s : sides) (void)run_round(s, clients, connections / 4 + 1, 0);

  std::printf("%d rounds, %d clients x %d connections per side and round, servers on %s %d\n", rounds, clients,
              connections, server_cpu >= 0 ? "CPU" : "any CPU", server_cpu);
  std::printf("%-6s %-16s %10s %12s %8s %8s %8s %8s %8s %10s\n", "round", "server", "conn/s", "cpu us/conn",
              "user us", "others", "waits", "preempt", "taken", "not taken");
  std::vector<double> rate_ratio, cpu_ratio;
  std::vector<double> rates[2], cpus[2];
  for (int r = 1; r <= rounds; ++r) {
    round_figures figures[2];
    // Alternating order, so neither side always runs first after a pause.
    for (int k = 0; k < 2; ++k) {
      const int i = (r % 2) ? k : 1 - k;
      figures[i] = run_round(sides[i], clients, connections, r);
      rates[i].push_back(figures[i].per_second);
      cpus[i].push_back(figures[i].cpu_us);
      std::printf("%-6d %-16s %10.0f %12.1f %8.1f %8.1f %8.2f %8.2f %8lld %10lld\n", r, sides[i].name,
                  figures[i].per_second, figures[i].cpu_us, figures[i].user_us, figures[i].others_us, figures[i].waits,
                  figures[i].preempted, figures[i].taken, figures[i].not_taken);
    }
    rate_ratio.push_back(figures[0].per_second / figures[1].per_second);
    cpu_ratio.push_back(figures[1].cpu_us / figures[0].cpu_us);
  }
  // Median of the rounds' ratios (each round pairs the two sides in one spell of the
  // machine), and the ratio of the two sides' best figures.
  auto best_rate = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  auto best_cpu = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("\n%-44s %10s %10s %6s\n", "ratio (game_host / reference)", "median", "best", "rounds");
  std::printf("%-44s %9.2fx %9.2fx %6zu\n", "connections per second", median(rate_ratio),
              best_rate(rates[0]) / best_rate(rates[1]), rate_ratio.size());
  std::printf("%-44s %9.2fx %9.2fx %6zu\n", "connections per CPU second", median(cpu_ratio),
              best_cpu(cpus[1]) / best_cpu(cpus[0]), cpu_ratio.size());
  host.stop(10s);
  ref.stop(10s);
  return 0;
}
