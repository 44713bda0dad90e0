// Load driver of the play road: N scripted clients (400 by default, four to a table) log in,
// sit in room 1, ask for the scene and fire four shots a second each, hitting the newest
// fish they were told of as soon as their shot's broadcast comes back. The same clients
// play against game_host with the built module (the shipped tables, room 1 with enough
// tables and no robots, the MongoDB stand-in and Redis) and against play_ref_server, which
// speaks the same framing, parses every packet and broadcasts each shot to its table on
// the same flush interval, with no game behind it. The sides alternate for a number of
// rounds; each round measures the server's CPU (all threads) and every shot's reply
// latency (its send to its own fire broadcast) over a window (a shot fired in it counts as
// answered when its broadcast comes within the window or a second after it), then prints
// the figures and the host's ratios to the reference (median of the rounds). Each round's
// game_host starts afresh with its own stand-in and Redis; the reference runs throughout.
// Usage: play_load_bench [clients] [window seconds] [rounds]
#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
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

// What one side's round gathers.
struct tally {
  int seated = 0;
  int failed = 0;
  long long shots = 0;    // fired within the window
  long long replies = 0;  // own broadcasts received of the shots fired within the window
  long long kills = 0;
  bool measuring = false;
  std::vector<double> latency_ms;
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
      self->read_header();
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
      ++tally_.failed;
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

  void read_header() {
    asio::async_read(socket_, asio::buffer(header_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
      if (ec) return self->fail("read");
      const uint32_t length = self->header_[0] | (self->header_[1] << 8) | (self->header_[2] << 16) |
                              (uint32_t(self->header_[3]) << 24);
      if (length < 2 || length > kMaxFrame) return self->fail("frame length");
      self->body_.resize(length);
      asio::async_read(self->socket_, asio::buffer(self->body_), [self](boost::system::error_code ec, std::size_t) {
        if (ec) return self->fail("read");
        const uint16_t id = static_cast<uint16_t>(static_cast<unsigned char>(self->body_[0]) |
                                                  (static_cast<unsigned char>(self->body_[1]) << 8));
        self->on_frame(id, self->body_.data() + 2, self->body_.size() - 2);
        if (!self->stopped_) self->read_header();
      });
    });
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
        ++tally_.seated;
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
        if (died.kill_id() == player_id_ && tally_.measuring) ++tally_.kills;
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
      self->sent_[static_cast<std::size_t>(bullet) % kShotRing] = {bullet, clock_type::now(), self->tally_.measuring};
      if (self->tally_.measuring) ++self->tally_.shots;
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
  unsigned char header_[4] = {};
  std::string body_;
  std::deque<std::string> outbox_;
  std::vector<int32_t> fish_;
  std::array<shot_sent, kShotRing> sent_{};
  int32_t next_bullet_ = 1;
  bool seated_ = false;
  bool stopped_ = false;
  bool failed_ = false;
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

figures run_side(const side& s, int clients, std::chrono::seconds window, int64_t first_id, unsigned seed) {
  asio::io_context io;
  tally t;
  std::mt19937 draw(seed);
  std::uniform_int_distribution<int> phase_ms(0, static_cast<int>(kShotInterval.count()) - 1);
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(s.port));
  std::vector<std::shared_ptr<client>> all;
  for (int i = 0; i < clients; ++i) {
    all.push_back(std::make_shared<client>(io, first_id + i, t, std::chrono::milliseconds(phase_ms(draw))));
    all.back()->start(server);
  }
  const auto seat_deadline = clock_type::now() + kSeatLimit;
  while (t.seated + t.failed < clients && clock_type::now() < seat_deadline) io.run_for(50ms);
  io.run_for(kWarmUp);

  const double cpu_before = cpu_seconds(s.pid);
  const auto start = clock_type::now();
  t.measuring = true;
  io.run_for(window);
  t.measuring = false;
  const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
  const double cpu = cpu_seconds(s.pid) - cpu_before;
  io.run_for(kDrain);

  for (auto& c : all) c->stop();
  io.run_for(200ms);
  all.clear();
  io.run_for(200ms);

  for (const auto& [why, count] : t.failures) std::printf("      %s: %d clients failed at: %s\n", s.name, count, why.c_str());
  figures f;
  f.seated = t.seated;
  f.failed = t.failed;
  f.shots_per_second = static_cast<double>(t.shots) / wall;
  f.cores = cpu / wall;
  f.cores_per_1000 = t.seated ? f.cores * 1000.0 / t.seated : 0;
  f.cpu_us_per_shot = t.shots ? cpu * 1e6 / static_cast<double>(t.shots) : 0;
  f.p50_ms = percentile(t.latency_ms, 0.50);
  f.p99_ms = percentile(t.latency_ms, 0.99);
  f.reply_share = t.shots ? static_cast<double>(t.replies) / static_cast<double>(t.shots) : 0;
  f.kills = t.kills;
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
  host_run(const std::string& dir, int round, int clients) : port(testsupport::free_port()) {
    const std::string work = dir + "/host" + std::to_string(round);
    std::filesystem::create_directory(work);
    {
      std::ofstream out(work + "/host.conf");
      out << "host_port=" << port << "\nheartbeat_ms=" << kFlush.count() << "\nlog_dir=" << work
          << "/logs\nmax_player=" << clients * 2 << "\ngamedb_url=" << mongo.host_port()
          << "\ngamedb_name=play_load\nglobalCache_url=" << redis.host() << "\nglobalCache_port=" << redis.port()
          << "\nglobalCache_pwd=" << redis.password() << "\nstart_gold=" << kStartGold
          // Thousands of clients log in at once, each entry reading from the MongoDB stand-in,
          // which scans its collections: the last ones get the seating limit to log in.
          << "\nlogin_timeout_ms=" << std::chrono::milliseconds(kSeatLimit).count() << "\n";
    }
    process.start({GAME_HOST_BIN, work + "/host.conf", MODULE_PATH}, work + "/host.out", work);
  }
  bool up() { return testsupport::wait_for_port(port, 60s); }

  testsupport::MongoStandin mongo;
  testsupport::RedisServer redis;
  int port;
  testsupport::ChildProcess process;
};

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : kDefaultClients;
  const int window_s = argc > 2 ? std::atoi(argv[2]) : kDefaultWindowSeconds;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : kDefaultRounds;
  if (clients <= 0 || window_s <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: %s [clients] [window seconds] [rounds]\n", argv[0]);
    return 2;
  }
  const int tables = (clients + kSeats - 1) / kSeats;

  testsupport::TempDir dir;
  if (!write_tables(std::filesystem::path(dir.path()) / "Config", tables)) {
    std::fprintf(stderr, "play_load_bench: the shipped room or robot row is not as expected\n");
    return 1;
  }
  const int ref_port = testsupport::free_port();
  testsupport::ChildProcess ref;
  ref.start({PLAY_REF_SERVER_BIN, std::to_string(ref_port), std::to_string(kFlush.count())}, dir.path() + "/ref.out");
  if (!testsupport::wait_for_port(ref_port, 10s)) {
    std::fprintf(stderr, "play_load_bench: play_ref_server did not come up\n");
    return 1;
  }
  std::printf("%d clients at %d tables, %lld shots a second each, %d s windows, %d rounds\n", clients, tables,
              static_cast<long long>(1000 / kShotInterval.count()), window_s, rounds);
  std::printf("%-5s %-16s %6s %6s %8s %7s %12s %10s %8s %8s %7s %6s\n", "round", "server", "seated", "failed",
              "shots/s", "cores", "cores/1000pl", "us/shot", "p50 ms", "p99 ms", "replied", "kills");
  std::vector<double> cpu_ratio, p50_ratio, p99_ratio;
  for (int r = 1; r <= rounds; ++r) {
    figures f[2];
    for (int k = 0; k < 2; ++k) {
      const int i = (r % 2) ? k : 1 - k;  // alternate which side goes first
      const int64_t first_id = 100000 + static_cast<int64_t>(r) * 10000 + i * 5000;
      std::unique_ptr<host_run> host;
      side run{"play_ref_server", ref_port, ref.pid()};
      if (i == 0) {
        host = std::make_unique<host_run>(dir.path(), r, clients);
        if (!host->up()) {
          std::fprintf(stderr, "play_load_bench: game_host did not come up\n");
          return 1;
        }
        run = {"game_host", host->port, host->process.pid()};
      }
      f[i] = run_side(run, clients, std::chrono::seconds(window_s), first_id, static_cast<unsigned>(r));
      if (host) host->process.stop(30s);
      std::printf("%-5d %-16s %6d %6d %8.0f %7.3f %12.3f %10.1f %8.2f %8.2f %6.1f%% %6lld\n", r, i == 0 ? "game_host" : "play_ref_server",
                  f[i].seated, f[i].failed, f[i].shots_per_second, f[i].cores, f[i].cores_per_1000,
                  f[i].cpu_us_per_shot, f[i].p50_ms, f[i].p99_ms, 100.0 * f[i].reply_share, f[i].kills);
      std::fflush(stdout);
      std::this_thread::sleep_for(kSettle);
    }
    cpu_ratio.push_back(f[0].cores_per_1000 / f[1].cores_per_1000);
    p50_ratio.push_back(f[0].p50_ms / f[1].p50_ms);
    p99_ratio.push_back(f[0].p99_ms / f[1].p99_ms);
  }
  std::printf("\n%-40s %9s %7s\n", "ratio (game_host / reference)", "median", "rounds");
  std::printf("%-40s %8.2fx %7zu\n", "CPU per 1,000 players", median(cpu_ratio), cpu_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "shot reply latency, median", median(p50_ratio), p50_ratio.size());
  std::printf("%-40s %8.2fx %7zu\n", "shot reply latency, 99th percentile", median(p99_ratio), p99_ratio.size());
  ref.stop(10s);
  return 0;
}
