// Load driver of the play road: N scripted clients (400 by default, four to a table) log in,
// sit in room 1, ask for the scene and fire four shots a second each, hitting the newest
// fish they were told of as soon as their shot's broadcast comes back. The same clients
// play against game_host with the built module (the shipped tables, room 1 with enough
// tables and no robots, the MongoDB stand-in and Redis) and against play_ref_server, which
// speaks the same framing, parses every packet and sends what the game sends for the same
// play (each shot's broadcast, the fish made and killed at room 1's rate, each to every
// seat of the table, on the same flush interval), with no game behind it. The sides
// alternate for a number of rounds; each round measures the server's CPU (all threads),
// the messages and bytes its clients receive and every shot's reply latency (its send to
// its own fire broadcast) over a window (a shot fired in it counts as answered when its
// broadcast comes within the window or a second after it), then prints the figures and
// the host's ratios to the reference (median of the rounds). Each round's game_host starts
// afresh with its own stand-in and Redis; the reference runs throughout.
//
// The clients run on driver threads of their own, each with its share of the clients; the
// driver's own part of the latency is shown by how late its shot timers fire. With perf at
// hand, each side's system calls and sends in the window are counted too.
//
// Usage: play_load_bench [clients] [window seconds] [rounds] [--server-cpus=LIST]
//                        [--driver-cpus=LIST] [--driver-threads=N] [--host-setting=KEY=VALUE]...
// LIST is a comma-separated list of processor numbers: the servers (and their database
// stand-ins) run on the first, the driver threads on the second. Each --host-setting adds
// its line to game_host's settings (send_ring=0, say).
#include <pthread.h>
#include <sched.h>

#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDefaultClients = 400;
constexpr int kDefaultWindowSeconds = 20;
constexpr int kDefaultRounds = 2;
constexpr int kSeats = 4;
constexpr int kRoom = 1;
constexpr auto kShotInterval = 250ms;
constexpr auto kFlush = 50ms;  // the module's table flush; the host beats at this interval
constexpr auto kSeatLimit = 120s;
constexpr auto kWarmUp = 3s;
constexpr auto kSettle = 2s;
constexpr auto kDrain = 1s;  // after a window, for the replies of its last shots
constexpr int64_t kStartGold = 100000000;
constexpr std::size_t kFishKept = 16;
constexpr std::size_t kShotRing = 64;  // shots in flight per client, far above four a second
constexpr uint32_t kMaxFrame = 1 << 20;
constexpr std::size_t kFrameOverhead = 6;  // length and packet id
constexpr std::size_t kReadRoom = 4096;    // a client's free room for each read

// CPU seconds the process's threads have run so far (the scheduler's count, in ns).
double cpu_seconds(int pid) {
  long long total_ns = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (in >> ns) total_ns += ns;
  }
  return static_cast<double>(total_ns) * 1e-9;
}

double thread_cpu_seconds(std::thread& t) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool pin_to(const std::vector<int>& cpus, pthread_t thread) {
  if (cpus.empty()) return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

std::string frame(uint16_t packet_id, const std::string& body) {
  const uint32_t length = static_cast<uint32_t>(2 + body.size());
  std::string out;
  out.reserve(4 + length);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  out.push_back(static_cast<char>(packet_id & 0xff));
  out.push_back(static_cast<char>(packet_id >> 8));
  return out + body;
}

template <class Message>
std::string frame_of(const Message& msg) {
  return frame(static_cast<uint16_t>(msg.packet_id()), msg.SerializeAsString());
}

// Whether the shots fired now are measured; set by the main thread, read by the drivers.
std::atomic<bool> g_measuring{false};

struct received {
  long long messages = 0;
  long long bytes = 0;
};

// What one driver thread's clients gather in a round; only that thread writes it.
struct tally {
  std::atomic<int> seated{0};
  std::atomic<int> failed{0};
  long long shots = 0;    // fired within the window
  long long replies = 0;  // own broadcasts received of the shots fired within the window
  long long kills = 0;
  std::vector<double> latency_ms;
  std::vector<double> lateness_ms;  // how late each measured shot's timer fired
  std::map<uint16_t, received> by_packet;  // what the clients received in the window
  std::map<std::string, int> failures;  // by the step that failed
};

class client : public std::enable_shared_from_this<client> {
 public:
  client(asio::io_context& io, int64_t player_id, tally& t, clock_type::duration phase)
      : socket_(io), timer_(io), player_id_(player_id), tally_(t), phase_(phase) {}

  void start(const tcp::endpoint& server) {
    socket_.async_connect(server, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->fail("connect");
      std::string login;
      for (int i = 0; i < 8; ++i) login.push_back(static_cast<char>((self->player_id_ >> (8 * i)) & 0xff));
      login += "load";
      self->send(frame(0, login));
      self->read_more();
    });
  }

  void stop() {
    stopped_ = true;
    timer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  void fail(const char* why) {
    if (!stopped_ && !failed_) {
      tally_.failed.fetch_add(1);
      ++tally_.failures[why];
    }
    failed_ = true;
    stop();
  }

  void send(std::string bytes) {
    if (stopped_) return;
    const bool idle = outbox_.empty();
    outbox_.push_back(std::move(bytes));
    if (idle) write_next();
  }

  void write_next() {
    asio::async_write(socket_, asio::buffer(outbox_.front()), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->fail("write");
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  // Reads what has come, as much as the buffer takes, and handles every whole frame in it
  // before the next read: one receive serves all the frames that came together.
  void read_more() {
    if (in_begin_ != 0) {
      std::memmove(in_.data(), in_.data() + in_begin_, in_end_ - in_begin_);
      in_end_ -= in_begin_;
      in_begin_ = 0;
    }
    if (in_.size() - in_end_ < kReadRoom) in_.resize(in_end_ + kReadRoom);
    socket_.async_read_some(asio::buffer(in_.data() + in_end_, in_.size() - in_end_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t read) {
                              if (ec) return self->fail("read");
                              self->in_end_ += read;
                              if (self->handle_frames()) self->read_more();
                            });
  }

  // False once the client failed or stopped.
  bool handle_frames() {
    while (in_end_ - in_begin_ >= 4) {
      const auto* at = reinterpret_cast<const unsigned char*>(in_.data() + in_begin_);
      const uint32_t length = at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24);
      if (length < 2 || length > kMaxFrame) {
        fail("frame length");
        return false;
      }
      if (in_end_ - in_begin_ < 4 + length) break;
      const uint16_t id = static_cast<uint16_t>(at[4] | (at[5] << 8));
      if (g_measuring.load(std::memory_order_relaxed)) {
        received& r = tally_.by_packet[id];
        ++r.messages;
        r.bytes += static_cast<long long>(4 + length);
      }
      in_begin_ += 4 + length;
      // The buffer is not touched before the handler returns.
      on_frame(id, reinterpret_cast<const char*>(at) + 6, length - 2);
      if (stopped_) return false;
    }
    if (in_begin_ == in_end_) in_begin_ = in_end_ = 0;
    return true;
  }

  void on_frame(uint16_t id, const char* body, std::size_t size) {
    switch (id) {
      case 0: {
        if (size != 1 || body[0] != 1) return fail("login refused");
        fish_protocols::packetc2l_enter_table enter;
        enter.set_roomid(kRoom);
        return send(frame_of(enter));
      }
      case fish_protocols::e_mst_l2c_enter_table_result: {
        fish_protocols::packetl2c_enter_table_result entered;
        if (!entered.ParseFromArray(body, static_cast<int>(size)) || entered.result() != msg_type_def::e_rmt_success)
          return fail("table entry refused");
        return send(frame_of(fish_protocols::packetc2l_get_scene_info()));
      }
      case fish_protocols::e_mst_l2c_get_scene_info_result: {
        fish_protocols::packetl2c_get_scene_info_result scene;
        if (!scene.ParseFromArray(body, static_cast<int>(size))) return fail("scene");
        for (const auto& fish : scene.scene_info().fish_infos()) keep_fish(fish.id());
        if (seated_) return;
        seated_ = true;
        tally_.seated.fetch_add(1);
        timer_.expires_after(phase_);
        return fire_on_timer();
      }
      case fish_protocols::e_mst_l2c_bc_create_fish: {
        fish_protocols::packetl2c_bc_create_fish created;
        if (created.ParseFromArray(body, static_cast<int>(size))) keep_fish(created.fish_info().id());
        return;
      }
      case fish_protocols::e_mst_l2c_bc_fish_die: {
        fish_protocols::packetl2c_bc_fish_die died;
        if (!died.ParseFromArray(body, static_cast<int>(size))) return;
        fish_.erase(std::remove(fish_.begin(), fish_.end(), died.fish_id()), fish_.end());
        if (died.kill_id() == player_id_ && g_measuring.load(std::memory_order_relaxed)) ++tally_.kills;
        return;
      }
      case fish_protocols::e_mst_l2c_bc_manual_fire: {
        fish_protocols::packetl2c_bc_manual_fire fired;
        if (!fired.ParseFromArray(body, static_cast<int>(size)) || fired.player_id() != player_id_) return;
        const shot_sent& sent = sent_[static_cast<std::size_t>(fired.bullet_id()) % kShotRing];
        if (sent.bullet_id != fired.bullet_id()) return;
        // A shot fired within the window counts when its reply comes, within the window or
        // the drain after it.
        if (sent.measured) {
          ++tally_.replies;
          tally_.latency_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - sent.at).count());
        }
        fish_protocols::packetc2l_hit_fish hit;
        hit.set_bullet_id(fired.bullet_id());
        hit.set_fish_id(fish_.empty() ? 0 : fish_.back());
        return send(frame_of(hit));
      }
      default:
        return;
    }
  }

  void keep_fish(int32_t id) {
    fish_.push_back(id);
    if (fish_.size() > kFishKept) fish_.erase(fish_.begin());
  }

  void fire_on_timer() {
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->stopped_) return;
      const int32_t bullet = self->next_bullet_++;
      fish_protocols::packetc2l_manual_fire shot;
      shot.set_bullet_id(bullet);
      shot.set_bullet_angle(90);
      shot.set_bullet_rate(1);
      shot.set_room_rate(1);
      shot.set_bullet_power(1);
      const auto now = clock_type::now();
      const bool measuring = g_measuring.load(std::memory_order_relaxed);
      self->sent_[static_cast<std::size_t>(bullet) % kShotRing] = {bullet, now, measuring};
      if (measuring) {
        ++self->tally_.shots;
        self->tally_.lateness_ms.push_back(
            std::chrono::duration<double, std::milli>(now - self->timer_.expiry()).count());
      }
      self->send(frame_of(shot));
      self->timer_.expires_at(self->timer_.expiry() + kShotInterval);
      self->fire_on_timer();
    });
  }

  struct shot_sent {
    int32_t bullet_id = 0;
    clock_type::time_point at;
    bool measured = false;
  };

  tcp::socket socket_;
  asio::steady_timer timer_;
  int64_t player_id_;
  tally& tally_;
  clock_type::duration phase_;
  // Bytes read: in_[in_begin_, in_end_) is not handled yet.
  std::vector<char> in_;
  std::size_t in_begin_ = 0;
  std::size_t in_end_ = 0;
  std::deque<std::string> outbox_;
  std::vector<int32_t> fish_;
  std::array<shot_sent, kShotRing> sent_{};
  int32_t next_bullet_ = 1;
  bool seated_ = false;
  bool stopped_ = false;
  bool failed_ = false;
};

// One driver thread: its own loop, its share of the clients and their tally.
class driver {
 public:
  explicit driver(const std::vector<int>& cpus) : guard_(asio::make_work_guard(io_)), thread_([this, cpus] {
    (void)pin_to(cpus, pthread_self());
    io_.run();
  }) {}
  ~driver() {
    asio::post(io_, [this] {
      for (auto& c : clients_) c->stop();
    });
    // The closes' handlers run before the loop ends.
    asio::post(io_, [this] {
      clients_.clear();
      guard_.reset();
    });
    thread_.join();
  }

  void start(const tcp::endpoint& server, std::vector<std::pair<int64_t, clock_type::duration>> players) {
    asio::post(io_, [this, server, players = std::move(players)] {
      for (const auto& [id, phase] : players) {
        clients_.push_back(std::make_shared<client>(io_, id, tally_, phase));
        clients_.back()->start(server);
      }
    });
  }
  // Stops the clients; the tally is read once this returns.
  void stop() {
    std::promise<void> done;
    asio::post(io_, [this, &done] {
      for (auto& c : clients_) c->stop();
      done.set_value();
    });
    done.get_future().wait();
    std::this_thread::sleep_for(200ms);
  }
  tally& counts() { return tally_; }
  double cpu() { return thread_cpu_seconds(thread_); }

 private:
  asio::io_context io_{1};
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::shared_ptr<client>> clients_;
  tally tally_;
  std::thread thread_;
};

struct options {
  int clients = kDefaultClients;
  int window_s = kDefaultWindowSeconds;
  int rounds = kDefaultRounds;
  std::vector<int> server_cpus;
  std::vector<int> driver_cpus;
  int driver_threads = 0;  // 0: one per driver processor, at least one
  std::vector<std::string> host_settings;  // key=value lines added to game_host's settings
};

struct side {
  const char* name;
  int port;
  int pid;
};

struct figures {
  int seated = 0;
  int failed = 0;
  double shots_per_second = 0;
  double cores = 0;             // server CPU seconds per wall second
  double cores_per_1000 = 0;    // the same per 1,000 seated players
  double cpu_us_per_shot = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  double reply_share = 0;       // own broadcasts received / shots fired in the window
  long long kills = 0;
  double messages_per_shot = 0;  // received by the clients
  double bytes_per_shot = 0;
  double driver_cores = 0;
  double late_p50_ms = 0;  // the driver's shot timers, how late they fired
  double late_p99_ms = 0;
  std::optional<double> syscalls_per_shot;
  std::optional<double> sends_per_shot;
  std::map<uint16_t, received> by_packet;
  long long shots = 0;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counts the process's system calls (all, and the sends) for `seconds` with perf, when it
// is at hand; read by counted().
class syscall_count {
 public:
  syscall_count(int pid, int seconds, const std::string& out) : out_(out) {
    if (std::system("perf --version >/dev/null 2>&1") != 0) return;
    std::filesystem::remove(out_);
    process_.start({"perf", "stat", "-x", ",", "-o", out_, "-e",
                    "raw_syscalls:sys_enter,syscalls:sys_enter_sendmsg,syscalls:sys_enter_sendto,"
                    "syscalls:sys_enter_write,syscalls:sys_enter_writev",
                    "-p", std::to_string(pid), "--", "sleep", std::to_string(seconds)});
    started_ = true;
  }
  // {all, sends}, once perf has ended.
  std::optional<std::pair<long long, long long>> counted() {
    if (!started_ || process_.wait(10s) != 0) return std::nullopt;
    std::ifstream in(out_);
    std::string line;
    long long all = -1, sends = 0;
    while (std::getline(in, line)) {
      const std::size_t comma = line.find(',');
      if (comma == std::string::npos || line.empty() || line[0] == '#') continue;
      const long long n = std::atoll(line.substr(0, comma).c_str());
      if (line.find("raw_syscalls:sys_enter") != std::string::npos) all = n;
      else if (line.find("syscalls:sys_enter_") != std::string::npos) sends += n;
    }
    if (all < 0) return std::nullopt;
    return std::make_pair(all, sends);
  }

 private:
  std::string out_;
  testsupport::ChildProcess process_;
  bool started_ = false;
};

figures run_side(const side& s, const options& o, int64_t first_id, unsigned seed, const std::string& dir) {
  const int threads = o.driver_threads > 0 ? o.driver_threads : std::max<int>(1, static_cast<int>(o.driver_cpus.size()));
  std::vector<std::unique_ptr<driver>> drivers;
  for (int i = 0; i < threads; ++i) drivers.push_back(std::make_unique<driver>(o.driver_cpus));
  std::mt19937 draw(seed);
  std::uniform_int_distribution<int> phase_ms(0, static_cast<int>(kShotInterval.count()) - 1);
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(s.port));
  std::vector<std::vector<std::pair<int64_t, clock_type::duration>>> shares(static_cast<std::size_t>(threads));
  // A table's four clients log in one after the other and share a driver thread.
  for (int i = 0; i < o.clients; ++i)
    shares[static_cast<std::size_t>(i / kSeats % threads)].emplace_back(first_id + i,
                                                                        std::chrono::milliseconds(phase_ms(draw)));
  for (int i = 0; i < threads; ++i) drivers[static_cast<std::size_t>(i)]->start(server, std::move(shares[static_cast<std::size_t>(i)]));
  auto settled = [&] {
    int n = 0;
    for (auto& d : drivers) n += d->counts().seated.load() + d->counts().failed.load();
    return n;
  };
  const auto seat_deadline = clock_type::now() + kSeatLimit;
  while (settled() < o.clients && clock_type::now() < seat_deadline) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(kWarmUp);

  const double cpu_before = cpu_seconds(s.pid);
  double driver_before = 0;
  for (auto& d : drivers) driver_before += d->cpu();
  const auto start = clock_type::now();
  g_measuring = true;
  syscall_count syscalls(s.pid, o.window_s, dir + "/syscalls.txt");
  std::this_thread::sleep_for(std::chrono::seconds(o.window_s));
  g_measuring = false;
  const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  const double cpu = cpu_seconds(s.pid) - cpu_before;
  double driver_cpu = -driver_before;
  for (auto& d : drivers) driver_cpu += d->cpu();
  std::this_thread::sleep_for(kDrain);
  for (auto& d : drivers) d->stop();

  figures f;
  std::vector<double> latency, lateness;
  long long shots = 0, replies = 0;
  for (auto& d : drivers) {
    tally& t = d->counts();
    for (const auto& [why, count] : t.failures) std::printf("      %s: %d clients failed at: %s\n", s.name, count, why.c_str());
    f.seated += t.seated;
    f.failed += t.failed;
    shots += t.shots;
    replies += t.replies;
    f.kills += t.kills;
    latency.insert(latency.end(), t.latency_ms.begin(), t.latency_ms.end());
    lateness.insert(lateness.end(), t.lateness_ms.begin(), t.lateness_ms.end());
    for (const auto& [id, r] : t.by_packet) {
      f.by_packet[id].messages += r.messages;
      f.by_packet[id].bytes += r.bytes;
    }
  }
  drivers.clear();
  f.shots = shots;
  f.shots_per_second = static_cast<double>(shots) / wall;
  f.cores = cpu / wall;
  f.cores_per_1000 = f.seated ? f.cores * 1000.0 / f.seated : 0;
  f.cpu_us_per_shot = shots ? cpu * 1e6 / static_cast<double>(shots) : 0;
  f.p50_ms = percentile(latency, 0.50);
  f.p99_ms = percentile(latency, 0.99);
  f.late_p50_ms = percentile(lateness, 0.50);
  f.late_p99_ms = percentile(lateness, 0.99);
  f.reply_share = shots ? static_cast<double>(replies) / static_cast<double>(shots) : 0;
  f.driver_cores = driver_cpu / wall;
  long long messages = 0, bytes = 0;
  for (const auto& [id, r] : f.by_packet) {
    messages += r.messages;
    bytes += r.bytes;
  }
  if (shots) {
    f.messages_per_shot = static_cast<double>(messages) / static_cast<double>(shots);
    f.bytes_per_shot = static_cast<double>(bytes) / static_cast<double>(shots);
    if (const auto counted = syscalls.counted()) {
      f.syscalls_per_shot = static_cast<double>(counted->first) / static_cast<double>(shots);
      f.sends_per_shot = static_cast<double>(counted->second) / static_cast<double>(shots);
    }
  }
  return f;
}

// The shipped tables with room 1 holding `tables` tables and the robots off, so that the
// clients alone fill the seats.
bool write_tables(const std::filesystem::path& to, int tables) {
  std::filesystem::copy(std::filesystem::path(testsupport::source_dir()) / "data/Config", to,
                        std::filesystem::copy_options::recursive);
  auto rewrite = [&](const char* file, const std::string& line_start, const std::string& from, const std::string& into) {
    std::ifstream in(to / file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const std::size_t line = s.find(line_start);
    const std::size_t at = line == std::string::npos ? line : s.find(from, line);
    if (at == std::string::npos || s.find('\n', line) < at) return false;
    s.replace(at, from.size(), into);
    std::ofstream(to / file, std::ios::trunc) << s;
    return true;
  };
  return rewrite("Fish_RoomCFG.xml", "<Data RoomID=\"1\" ", "TableCount=\"20\"",
                 "TableCount=\"" + std::to_string(std::max(20, tables)) + "\"") &&
         rewrite("Fish_RobotCFG.xml", "<Data Key=\"IsOpen\"", "Value=\"1\"", "Value=\"0\"");
}

// One round's game_host with its own MongoDB stand-in and Redis, so that no round meets
// the writes (or the documents) of the one before it.
struct host_run {
  host_run(const std::string& dir, int round, int clients, const std::vector<std::string>& settings)
      : work(dir + "/host" + std::to_string(round)) {
    std::filesystem::create_directory(work);
    {
      std::ofstream out(work + "/host.conf");
      // Thousands of clients log in at once, each entry reading from the MongoDB stand-in,
      // which scans its collections: the last ones get the seating limit to log in, and
      // their attributes' reads as long.
      const long long limit_ms = std::chrono::milliseconds(kSeatLimit).count();
      out << "host_port=0\nheartbeat_ms=" << kFlush.count() << "\nlog_dir=" << work
          << "/logs\nmax_player=" << clients * 2 << "\ngamedb_url=" << mongo.host_port()
          << "\ngamedb_name=play_load\nglobalCache_url=" << redis.host() << "\nglobalCache_port=" << redis.port()
          << "\nglobalCache_pwd=" << redis.password() << "\nstart_gold=" << kStartGold
          << "\nlogin_timeout_ms=" << limit_ms << "\nhost_db_timeout_ms=" << limit_ms << "\n";
      for (const std::string& line : settings) out << line << "\n";
    }
    process.start({GAME_HOST_BIN, work + "/host.conf", MODULE_PATH}, work + "/host.out", work);
  }
  // True once the host serves, on `port`.
  bool up() {
    port = testsupport::announced_port(process, work + "/host.out", "game_host: listening on ");
    return port != 0;
  }

  std::string work;
  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  int port = 0;
  testsupport::ChildProcess process;
};

std::optional<std::vector<int>> cpu_list(const std::string& text) {
  std::vector<int> cpus;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long cpu = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || cpu < 0 || cpu >= CPU_SETSIZE) return std::nullopt;
    cpus.push_back(static_cast<int>(cpu));
  }
  if (cpus.empty()) return std::nullopt;
  return cpus;
}

std::optional<options> parse(int argc, char** argv) {
  options o;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value_of = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (arg.rfind(prefix, 0) != 0) return std::nullopt;
      return arg.substr(prefix.size());
    };
    if (auto v = value_of("--server-cpus")) {
      auto cpus = cpu_list(*v);
      if (!cpus) return std::nullopt;
      o.server_cpus = *cpus;
    } else if (auto v = value_of("--driver-cpus")) {
      auto cpus = cpu_list(*v);
      if (!cpus) return std::nullopt;
      o.driver_cpus = *cpus;
    } else if (auto v = value_of("--driver-threads")) {
      o.driver_threads = std::atoi(v->c_str());
      if (o.driver_threads <= 0) return std::nullopt;
    } else if (auto v = value_of("--host-setting")) {
      if (v->find('=') == std::string::npos || v->find('\n') != std::string::npos) return std::nullopt;
      o.host_settings.push_back(*v);
    } else if (arg.rfind("--", 0) == 0 || positional >= 3) {
      return std::nullopt;
    } else {
      const int n = std::atoi(arg.c_str());
      if (n <= 0) return std::nullopt;
      (positional == 0 ? o.clients : positional == 1 ? o.window_s : o.rounds) = n;
      ++positional;
    }
  }
  return o;
}

void print_packets(const char* name, const figures& f) {
  std::printf("  %-16s", name);
  for (const auto& [id, r] : f.by_packet) {
    if (!f.shots) break;
    std::printf(" %u: %.2f msg %.0f B;", static_cast<unsigned>(id),
                static_cast<double>(r.messages) / static_cast<double>(f.shots),
                static_cast<double>(r.bytes) / static_cast<double>(f.shots));
  }
  std::printf("\n");
}

std::string join(const std::vector<int>& cpus) {
  std::string out;
  for (int cpu : cpus) out += (out.empty() ? "" : ",") + std::to_string(cpu);
  return out.empty() ? "any" : out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: %s [clients] [window seconds] [rounds] [--server-cpus=LIST] [--driver-cpus=LIST] "
                 "[--driver-threads=N] [--host-setting=KEY=VALUE]...\n",
                 argv[0]);
    return 2;
  }
  const options& o = *parsed;
  // The servers and their stand-ins are started from this thread and take its processors.
  if (!pin_to(o.server_cpus, pthread_self())) {
    std::fprintf(stderr, "play_load_bench: cannot run on processors %s\n", join(o.server_cpus).c_str());
    return 2;
  }
  const int tables = (o.clients + kSeats - 1) / kSeats;

  testsupport::TempDir dir;
  if (!write_tables(std::filesystem::path(dir.path()) / "Config", tables)) {
    std::fprintf(stderr, "play_load_bench: the shipped room or robot row is not as expected\n");
    return 1;
  }
  const testsupport::ReservedPort ref_reserved(true);
  const int ref_port = ref_reserved.port();
  testsupport::ChildProcess ref;
  ref.start({PLAY_REF_SERVER_BIN, std::to_string(ref_port), std::to_string(kFlush.count())}, dir.path() + "/ref.out");
  if (!testsupport::wait_until_serving(ref, ref_port)) {
    std::fprintf(stderr, "play_load_bench: play_ref_server did not come up\n");
    return 1;
  }
  const int threads = o.driver_threads > 0 ? o.driver_threads : std::max<int>(1, static_cast<int>(o.driver_cpus.size()));
  std::printf("%d clients at %d tables, %lld shots a second each, %d s windows, %d rounds; servers on processors "
              "%s, %d driver threads on %s\n",
              o.clients, tables, static_cast<long long>(1000 / kShotInterval.count()), o.window_s, o.rounds,
              join(o.server_cpus).c_str(), threads, join(o.driver_cpus).c_str());
  std::printf("%-5s %-16s %6s %6s %7s %6s %8s %7s %7s %7s %7s %6s %6s %7s %7s %7s %7s %7s\n", "round", "server",
              "seated", "failed", "shots/s", "cores", "us/shot", "p50 ms", "p99 ms", "replied", "kills", "msg/sh",
              "B/shot", "sys/sh", "send/sh", "drv cor", "late50", "late99");
  std::vector<double> cpu_ratio, p50_ratio, p99_ratio, message_ratio, byte_ratio;
  for (int r = 1; r <= o.rounds; ++r) {
    figures f[2];
    for (int k = 0; k < 2; ++k) {
      const int i = (r % 2) ? k : 1 - k;  // alternate which side goes first
      // Each side of each round has its own ids, at least 5,000 apart.
      const int64_t first_id = 100000 + static_cast<int64_t>(2 * r + i) * std::max(5000, o.clients);
      std::unique_ptr<host_run> host;
      side run{"play_ref_server", ref_port, ref.pid()};
      if (i == 0) {
        host = std::make_unique<host_run>(dir.path(), r, o.clients, o.host_settings);
        if (!host->up()) {
          std::fprintf(stderr, "play_load_bench: game_host did not come up\n");
          return 1;
        }
        run = {"game_host", host->port, host->process.pid()};
      }
      f[i] = run_side(run, o, first_id, static_cast<unsigned>(r), dir.path());
      if (host) host->process.stop(30s);
      auto optional_figure = [](const std::optional<double>& v) {
        char text[32];
        if (v) std::snprintf(text, sizeof text, "%.2f", *v);
        else std::snprintf(text, sizeof text, "-");
        return std::string(text);
      };
      std::printf("%-5d %-16s %6d %6d %7.0f %6.3f %8.1f %7.2f %7.2f %6.1f%% %7lld %6.2f %6.0f %7s %7s %7.3f %7.2f %7.2f\n",
                  r, i == 0 ? "game_host" : "play_ref_server", f[i].seated, f[i].failed, f[i].shots_per_second,
                  f[i].cores, f[i].cpu_us_per_shot, f[i].p50_ms, f[i].p99_ms, 100.0 * f[i].reply_share, f[i].kills,
                  f[i].messages_per_shot, f[i].bytes_per_shot, optional_figure(f[i].syscalls_per_shot).c_str(),
                  optional_figure(f[i].sends_per_shot).c_str(), f[i].driver_cores, f[i].late_p50_ms, f[i].late_p99_ms);
      std::fflush(stdout);
      std::this_thread::sleep_for(kSettle);
    }
    if (r == 1) {
      std::printf("  received per shot, by packet id:\n");
      print_packets("game_host", f[0]);
      print_packets("play_ref_server", f[1]);
    }
    cpu_ratio.push_back(f[0].cores_per_1000 / f[1].cores_per_1000);
    p50_ratio.push_back(f[0].p50_ms / f[1].p50_ms);
    p99_ratio.push_back(f[0].p99_ms / f[1].p99_ms);
    message_ratio.push_back(f[0].messages_per_shot / f[1].messages_per_shot);
    byte_ratio.push_back(f[0].bytes_per_shot / f[1].bytes_per_shot);
  }
  std::printf("\n%-40s %9s %7s\n", "ratio (game_host / reference)", "median", "rounds");
  std::printf("%-40s %8.2fx %7zu\n", "CPU per 1,000 players", median(cpu_ratio), cpu_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "shot reply latency, median", median(p50_ratio), p50_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "shot reply latency, 99th percentile", median(p99_ratio), p99_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "messages received per shot", median(message_ratio), message_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "bytes received per shot", median(byte_ratio), byte_ratio.size());
  ref.stop(10s);
  return 0;
}
