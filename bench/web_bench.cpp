// Load driver of the web service's static path: wrk on GET /download/config.js against
// Debian's nginx serving the same file on this machine, with as many worker processes as
// the service has worker threads and its access log off. The two sides run interleaved
// (rounds alternate which goes first) and repeated; each round prints both rates and the
// CPU each process spent per request, the end prints the service's ratio to nginx, min
// and median over the rounds. The POST on a reserved path is shown beside it.
//
//   web_bench [rounds=3] [seconds=5]
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime.h"
#include "web_fixtures.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWrkThreads = 4;
constexpr int kWrkConnections = 64;

// Runs wrk and returns its "Requests/sec" figure (0 when it cannot be read).
double wrk(const std::string& url, int seconds, const std::string& script = "") {
  std::string cmd = "wrk -t" + std::to_string(kWrkThreads) + " -c" + std::to_string(kWrkConnections) + " -d" +
                    std::to_string(seconds) + "s" + (script.empty() ? "" : " -s " + script) + " " + url + " 2>&1";
  // Reading goes on until wrk closes its output, so the call lasts for the whole run; pclose as
  // the deleter then reaps the child. A failed popen leaves the pipe null, the loop is skipped and
  // the result is 0.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[512];
  while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
  std::smatch m;
  static const std::regex rps(R"(Requests/sec:\s+([0-9.]+))");
  return std::regex_search(out, m, rps) ? std::stod(m[1]) : 0.0;
}

// User plus system CPU seconds of process `pid` (all its threads), 0 when it is gone.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one. Two characters further on is field 3, the state.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  // Passes over fields 3 to 13, so that the next two read are 14 and 15, utime and stime. They
  // count clock ticks: 250 + 50 at 100 ticks a second gives 3.0 seconds.
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads the field after the state. The -1 for a process that ended during the scan matches no real
// pid, so tree_cpu_seconds passes it over.
int parent_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  int ppid = -1;
  fields >> state >> ppid;
  return ppid;
}

// CPU seconds of `pid` and its children (nginx's master and workers).
double tree_cpu_seconds(int pid) {
  double total = cpu_seconds(pid);
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  while (proc) {
    dirent* e = readdir(proc.get());
    if (!e) break;
    // Names in /proc that are not process ids turn into 0 here and are skipped. Direct children
    // alone are added, which covers workers forked by the master.
    int child = std::atoi(e->d_name);
    if (child > 0 && parent_of(child) == pid) total += cpu_seconds(child);
  }
  return total;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Members are set up in the order they are declared and torn down in reverse: nginx_port needs
// nginx_reserved before it, and nginx is destroyed before the directory that holds its
// configuration.
struct Setup {
  unsigned workers = portico::worker_threads_for(std::thread::hardware_concurrency());
  testsupport::TempDir nginx_dir;
  testsupport::ReservedPort nginx_reserved{true};
  int nginx_port = nginx_reserved.port();
  int portico_port = 0;
  webtest::ServiceDir service{0, "mongodb://127.0.0.1:1/?serverSelectionTimeoutMS=100"};
  webtest::Portico portico;
  testsupport::ChildProcess nginx;
  std::string post_script;

  Setup() {
    webtest::start_portico(portico, service);
    const std::string base = nginx_dir.path();
    std::system(("mkdir -p " + base + "/www/download " + base + "/tmp").c_str());
    write_text(base + "/www/download/config.js", webtest::kConfigJs);
    char conf[2048];
    // Seven uses of base come before the port and one after it, and the arguments must keep that
    // order. With "daemon off" the master stays the started child, so nginx.pid() is the parent
    // that tree_cpu_seconds looks for.
    std::snprintf(conf, sizeof conf,
                  "daemon off; worker_processes %u; pid %s/nginx.pid; error_log %s/error.log;\n"
                  "events { worker_connections 4096; }\n"
                  "http { access_log off; types { application/javascript js; }\n"
                  "  client_body_temp_path %s/tmp; proxy_temp_path %s/tmp; fastcgi_temp_path %s/tmp;\n"
                  "  uwsgi_temp_path %s/tmp; scgi_temp_path %s/tmp;\n"
                  "  server { listen 127.0.0.1:%d; root %s/www; } }\n",
                  workers, base.c_str(), base.c_str(), base.c_str(), base.c_str(), base.c_str(), base.c_str(),
                  base.c_str(), nginx_port, base.c_str());
    write_text(base + "/nginx.conf", conf);
    nginx.start({"/usr/sbin/nginx", "-c", base + "/nginx.conf", "-p", base}, base + "/out.txt");
    post_script = base + "/post.lua";
    write_text(post_script, "wrk.method = \"POST\"\nwrk.body = \"a=1\"\n");
    portico_port = webtest::listening_port(portico);
    testsupport::wait_until_serving(nginx, nginx_port);
  }
  std::string url(int port, const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
};

struct Side {
  double rps = 0;
  double cpu_us = 0;  // CPU microseconds per request
};

// Spreads the CPU time spent during one wrk run over rps * seconds requests: 2 s spent at 50,000
// requests a second for 5 s is 2 / 250,000, or 8 us each. The tree flag is set for nginx, whose
// workers are processes of their own; the service's threads already count in its one pid.
Side measure(const std::string& url, int pid, bool tree, int seconds, const std::string& script = "") {
  auto cpu = [&] { return tree ? tree_cpu_seconds(pid) : cpu_seconds(pid); };
  double before = cpu();
  Side side;
  side.rps = wrk(url, seconds, script);
  double spent = cpu() - before;
  side.cpu_us = side.rps > 0 ? spent / (side.rps * seconds) * 1e6 : 0;
  return side;
}

// Takes a copy because it sorts, and needs at least one value. An even count averages the middle
// two: {1.2, 0.9, 1.0, 1.1} gives (1.0 + 1.1) / 2 = 1.05.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number reads as 0 and is raised to 1, so ratios holds at least one value for
  // the minimum and median below.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Setup s;
  std::printf("GET /download/config.js, wrk -t%d -c%d, %d s a side; nginx with %u workers\n", kWrkThreads,
              kWrkConnections, seconds, s.workers);
  std::printf("%-6s %14s %10s %14s %10s %8s %16s\n", "round", "portico req/s", "cpu us", "nginx req/s", "cpu us",
              "ratio", "reserved req/s");
  std::vector<double> ratios, cpu_ratios;
  const std::string portico_url = s.url(s.portico_port, "/download/config.js");
  const std::string nginx_url = s.url(s.nginx_port, "/download/config.js");
  for (int round = 1; round <= rounds; ++round) {
    Side portico, nginx;
    if (round % 2) {
      nginx = measure(nginx_url, s.nginx.pid(), true, seconds);
      portico = measure(portico_url, s.portico.process.pid(), false, seconds);
    } else {
      portico = measure(portico_url, s.portico.process.pid(), false, seconds);
      nginx = measure(nginx_url, s.nginx.pid(), true, seconds);
    }
    Side reserved =
        measure(s.url(s.portico_port, "/SwitchLogin.aspx"), s.portico.process.pid(), false, seconds, s.post_script);
    const double ratio = nginx.rps > 0 ? portico.rps / nginx.rps : 0;
    ratios.push_back(ratio);
    // Turned round against the ratio of rates, so that above 1 favours the service in both: 12 us
    // for nginx over 8 us for the service is 1.5. A round without a CPU figure for the service is
    // left out, as it would divide by zero.
    if (portico.cpu_us > 0) cpu_ratios.push_back(nginx.cpu_us / portico.cpu_us);
    std::printf("%-6d %14.0f %10.1f %14.0f %10.1f %7.2fx %16.0f\n", round, portico.rps, portico.cpu_us, nginx.rps,
                nginx.cpu_us, ratio, reserved.rps);
  }
  std::printf("\nportico / nginx, requests per second: min %.2fx median %.2fx (%d rounds)\n",
              *std::min_element(ratios.begin(), ratios.end()), median(ratios), rounds);
  if (!cpu_ratios.empty())
    std::printf("nginx CPU / portico CPU per request:   min %.2fx median %.2fx\n",
                *std::min_element(cpu_ratios.begin(), cpu_ratios.end()), median(cpu_ratios));
  return 0;
}
