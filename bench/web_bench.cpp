// Load test of the running service with wrk: GET /download/config.js and POST on a reserved
// path, against Debian's nginx serving the same file on this machine as the reference.
// Prints requests per second of each and the service's ratio to nginx.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "web_fixtures.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kWrkDuration = "5s";
constexpr int kWrkThreads = 4;
constexpr int kWrkConnections = 64;

// Runs wrk and returns its "Requests/sec" figure (0 when it cannot be read).
double wrk(const std::string& url, const std::string& script = "") {
  std::string cmd = "wrk -t" + std::to_string(kWrkThreads) + " -c" + std::to_string(kWrkConnections) +
                    " -d" + kWrkDuration + (script.empty() ? "" : " -s " + script) + " " + url + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buf[512];
  while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
  std::smatch m;
  static const std::regex rps(R"(Requests/sec:\s+([0-9.]+))");
  return std::regex_search(out, m, rps) ? std::stod(m[1]) : 0.0;
}

struct Setup {
  testsupport::TempDir nginx_dir;
  int nginx_port = testsupport::free_port();
  int portico_port = testsupport::free_port();
  webtest::ServiceDir service{portico_port, "mongodb://127.0.0.1:1/?serverSelectionTimeoutMS=100"};
  webtest::Portico portico;
  testsupport::ChildProcess nginx;
  std::string post_script;

  Setup() {
    webtest::start_portico(portico, service);
    const std::string root = nginx_dir.path() + "/www/download";
    std::system(("mkdir -p " + root).c_str());
    {
      FILE* f = std::fopen((root + "/config.js").c_str(), "wb");
      std::fputs(webtest::kConfigJs, f);
      std::fclose(f);
    }
    const std::string conf = nginx_dir.path() + "/nginx.conf";
    FILE* c = std::fopen(conf.c_str(), "w");
    std::fprintf(c,
                 "daemon off; worker_processes auto; pid %s/nginx.pid; error_log %s/error.log;\n"
                 "events { worker_connections 4096; }\n"
                 "http { access_log off; types { application/javascript js; }\n"
                 "  client_body_temp_path %s/tmp; proxy_temp_path %s/tmp; fastcgi_temp_path %s/tmp;\n"
                 "  uwsgi_temp_path %s/tmp; scgi_temp_path %s/tmp;\n"
                 "  server { listen 127.0.0.1:%d; root %s/www; } }\n",
                 nginx_dir.path().c_str(), nginx_dir.path().c_str(), nginx_dir.path().c_str(),
                 nginx_dir.path().c_str(), nginx_dir.path().c_str(), nginx_dir.path().c_str(),
                 nginx_dir.path().c_str(), nginx_port, nginx_dir.path().c_str());
    std::fclose(c);
    std::system(("mkdir -p " + nginx_dir.path() + "/tmp").c_str());
    nginx.start({"/usr/sbin/nginx", "-c", conf, "-p", nginx_dir.path()}, nginx_dir.path() + "/out.txt");
    post_script = nginx_dir.path() + "/post.lua";
    FILE* s = std::fopen(post_script.c_str(), "w");
    std::fputs("wrk.method = \"POST\"\nwrk.body = \"a=1\"\n", s);
    std::fclose(s);
    testsupport::wait_for_port(portico_port, 10s);
    testsupport::wait_for_port(nginx_port, 10s);
  }
  std::string portico_url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(portico_port) + path;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double g_nginx_rps = 0;

void BM_NginxConfigJs(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state)
    g_nginx_rps = wrk("http://127.0.0.1:" + std::to_string(s.nginx_port) + "/download/config.js");
  state.counters["req_per_s"] = g_nginx_rps;
}

void BM_PorticoConfigJs(benchmark::State& state) {
  double rps = 0;
  for (auto _ : state) rps = wrk(setup().portico_url("/download/config.js"));
  state.counters["req_per_s"] = rps;
  state.counters["ratio_to_nginx"] = g_nginx_rps > 0 ? rps / g_nginx_rps : 0;
}

void BM_PorticoReservedPath(benchmark::State& state) {
  double rps = 0;
  for (auto _ : state) rps = wrk(setup().portico_url("/SwitchLogin.aspx"), setup().post_script);
  state.counters["req_per_s"] = rps;
  state.counters["ratio_to_nginx"] = g_nginx_rps > 0 ? rps / g_nginx_rps : 0;
}

BENCHMARK(BM_NginxConfigJs)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PorticoConfigJs)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PorticoReservedPath)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
