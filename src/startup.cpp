/*
 * Takes the process from launch to serving and turns the way it ended into an exit status.
 * run_service blocks the calling thread in one io_context; async_main, spawned on it, fills the
 * process-wide cells before the steps that use them and returns kFailedStepStatus at the first
 * load or connect step that reports an error. File loads are awaited on the runtime's blocking
 * pool, and connections are served on the contexts the runtime picks. The other helpers shape what
 * the operator sees: the banner, the markers chosen from the environment, and database errors
 * stripped of secrets before they are logged.
 */
#include "startup.h"

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>

#include "blocking_call.h"
#include "config.h"
#include "file_text.h"
#include "gameConfig/game_config.h"
#include "handler/http_server.h"
#include "json_text.h"
#include "logging.h"
#include "model/call_gate.h"
#include "model/mongo_client.h"
#include "model/sql_pool.h"
#include "runtime.h"

namespace portico {
namespace asio = boost::asio;

namespace {

constexpr const char* kTarget = "portico";
constexpr int kFailedStepStatus = 1;

struct Marker {
  std::string_view emoji, fallback;
};
constexpr Marker kStartMarker{"🛸", "[S]"};
constexpr Marker kStepMarker{"🧭", "[S]"};
constexpr Marker kErrorMarker{"❌", "[E]"};
constexpr Marker kCreditMarker{"🔗", "❤"};
constexpr const char* kTeamName = "Brinemor Web Team";

std::string mark(const Marker& m) { return marker(m.emoji, m.fallback); }

// Five art lines of 65, 66, 66, 66 and 66 characters.
constexpr std::array<const char*, 5> kBannerArt = {
    "           ____   ___  ____ _____ ___ ____ ___                    ",
    "          |  _ \\ / _ \\|  _ \\_   _|_ _/ ___/ _ \\                    ",
    "          | |_) | | | | |_) || |  | | |  | | | |                   ",
    "          |  __/| |_| |  _ < | |  | | |__| |_| |                   ",
    "          |_|    \\___/|_| \\_\\|_|  |___\\____\\___/                    ",
};

// NO_COLOR counts by its presence alone, so an empty value also turns colours off. The terminal
// test keeps escape codes out of output that is piped or redirected to a file.
bool colours_on() { return std::getenv("NO_COLOR") == nullptr && isatty(STDOUT_FILENO); }

std::string paint(std::string_view text, const char* colour) {
  if (!colours_on()) return std::string(text);
  return std::string("\x1b[") + colour + "m" + std::string(text) + "\x1b[0m";
}

void print_banner() {
  std::string out;
  // The fifth art line is added separately because the credit and version text continue on that
  // same row.
  for (std::size_t i = 0; i < 4; ++i) out += paint(kBannerArt[i], "32") + "\n";
  out += paint(kBannerArt[4], "32") + " Powered by " + mark(kCreditMarker) + " " + kTeamName +
         " @ " + kBuildYear + " Version " + paint(version_text(), "33") + "\n";
  out += paint(std::string(63, '='), "37") + "\n";
  std::cout << out << std::flush;
}

// Lists what redact must hide. The whole connection strings come first: if a password were
// replaced before them, the full string would no longer match and its host and user name would
// stay readable.
std::vector<std::string> secrets_of(const AppConfig& cfg) {
  std::vector<std::string> secrets = {cfg.userdb_uri, cfg.gamedb_uri, cfg.mongodb_uri};
  // Matches a key at the start or after a semicolon, in either case: "UID=app;Pwd=abc;" yields
  // "abc". An empty password yields an empty entry, which redact skips.
  static const std::regex ado_password(R"((?:^|;)\s*(?:password|pwd)\s*=\s*([^;]*))",
                                       std::regex::icase);
  static const std::regex uri_password(R"(://[^:/@]*:([^@]*)@)");
  for (const auto* text : {&cfg.userdb_uri, &cfg.gamedb_uri}) {
    for (std::sregex_iterator it(text->begin(), text->end(), ado_password), end; it != end; ++it)
      secrets.push_back((*it)[1]);
  }
  std::smatch m;
  if (std::regex_search(cfg.mongodb_uri, m, uri_password)) secrets.push_back(m[1]);
  return secrets;
}

void log_step(std::string_view text) { LOG_INFO(kTarget, "{} {}", mark(kStepMarker), text); }

void log_failure(std::string_view what, const std::string& error) {
  LOG_ERROR(kTarget, "{}{}{}", mark(kErrorMarker), what, error);
}

// The parameters are references kept across suspensions, so the hooks, the runtime and main_io
// must outlive this coroutine; run_service holds them until its run() call returns.
asio::awaitable<int> async_main(const StartupHooks& hooks, Runtime& rt,
                                asio::io_context& main_io) {
  // Step 1: the guards live until this task ends; leaving it flushes the log files.
  std::unique_ptr<LogGuards> guards = init_logging();

  print_banner();
  LOG_INFO(kTarget, "start {} varnexRarODU version:{} build:{}", mark(kStartMarker),
           version_text(), kBuildTime);

  auto cfg = co_await run_blocking(rt.blocking(), [] { return AppConfig::load(); });
  if (!cfg) {
    log_failure(" load config error:", cfg.error().text);
    co_return kFailedStepStatus;
  }
  APP_CONFIG.set(cfg.take());
  // From here on the steps read the stored configuration through this reference, since the loaded
  // value has been handed to the cell.
  const AppConfig& config = APP_CONFIG.get();
  // Collected before the first database step, because the errors of those steps may quote the
  // connection strings.
  const auto secrets = secrets_of(config);

  auto script = co_await run_blocking(rt.blocking(), [] { return read_text_file(kConfigJsPath); });
  if (!script) {
    log_failure(" load config error:", script.error().text);
    co_return kFailedStepStatus;
  }
  CONFIG_JS.set(script.take());

  // The gates get their limits before the pools and the client are published. The SQL wait is
  // configured in seconds and the MongoDB one in milliseconds.
  model::SQL_GATE.configure(static_cast<std::size_t>(config.sql_max_calls),
                            std::chrono::seconds(config.sql_checkout_timeout_secs));
  model::MONGO_GATE.configure(static_cast<std::size_t>(config.mongo_max_calls),
                              std::chrono::milliseconds(config.mongo_timeout_ms));

  log_step("start conenct gamedb...");
  // The user pool is built before the game pool, and the first failure ends start-up without
  // trying the next.
  for (auto [uri, cell] : {std::pair{&config.userdb_uri, &model::USER_DB_POOL},
                           std::pair{&config.gamedb_uri, &model::GAME_DB_POOL}}) {
    model::SqlPoolSettings limits;
    // The checkout setting serves twice: as the wait at SQL_GATE and as the connection timeout of
    // each pool.
    limits.connection_timeout = std::chrono::seconds(config.sql_checkout_timeout_secs);
    limits.statement_timeout = std::chrono::seconds(config.sql_statement_timeout_secs);
    limits.test_after_idle = model::kServiceTestAfterIdle;
    auto pool = model::SqlPool::build(*uri, limits);
    if (!pool) {
      log_failure(" game db error = ", redact(pool.error().text, secrets));
      co_return kFailedStepStatus;
    }
    cell->set(std::move(pool.value()));
  }

  log_step("start conenct varnex main db...");
  auto mongo = model::MongoClient::build(config.mongodb_uri, config.mongo_timeout_ms);
  if (!mongo) {
    log_failure(" mongodb error = ", redact(mongo.error().text, secrets));
    co_return kFailedStepStatus;
  }
  model::MONGO_CLIENT.set(std::move(mongo.value()));

  log_step("start conenct varnex agent server...");
  // The hook returns no result, so start-up goes on to the game tables unless the hook throws.
  if (hooks.start_agent_link) hooks.start_agent_link(config.agent_server);

  log_step("start game load config...");
  auto tables = co_await run_blocking(rt.blocking(), [] { return gameconfig::load_game_config(); });
  if (!tables) {
    log_failure(" game config error = ", tables.error().text);
    co_return kFailedStepStatus;
  }

  log_step("start service,begin listen...");
  // Binding comes after the configuration, pools and tables are in place, so no client can connect
  // to a half-started service.
  auto acceptor = handler::bind_listener(main_io, config.listen);
  // Who starts the service learns from this line that it listens, and where (a port 0 of
  // `listen` is the one it was given).
  std::cout << "portico: listening on " << acceptor.local_endpoint() << std::endl;
  // Without a hook the service still listens, with an empty route table.
  std::shared_ptr<const handler::Router> router =
      hooks.build_router ? hooks.build_router() : std::make_shared<handler::Router>();
  handler::HttpLimits limits;
  limits.read_timeout = std::chrono::seconds(config.http_read_timeout_secs);
  limits.idle_timeout = std::chrono::seconds(config.http_idle_timeout_secs);
  limits.header_limit = static_cast<std::uint32_t>(config.http_header_limit);
  limits.max_headers = static_cast<std::uint32_t>(config.http_max_headers);
  limits.body_limit = static_cast<std::uint64_t>(config.http_body_limit);
  // The acceptor and the router stay in this coroutine's frame while serving is awaited.
  co_await handler::serve(acceptor, router, rt.connection_contexts(std::thread::hardware_concurrency()), limits);

  // Serving does not end by itself; should it, wait for the console interrupt.
  asio::signal_set interrupt(main_io, SIGINT);
  // With redirect_error a failed wait lands in ec instead of throwing, so the status is 0 either
  // way.
  boost::system::error_code ec;
  co_await interrupt.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return 0;
}

}  // namespace

std::string version_text() { return std::string("1.0.") + kBuildNumber + " beta " + kBuildDate; }

std::string marker(std::string_view emoji, std::string_view fallback) {
  const char* session = std::getenv("WT_SESSION");
  if (session && is_valid_utf8(session)) return std::string(emoji);
  return std::string(fallback);
}

// Replaces the secrets in list order, so a longer secret must stand before the ones it contains.
std::string redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    // An empty string is found at every position, so without this skip the inner loop would keep
    // inserting stars without end.
    if (secret.empty()) continue;
    // The search resumes after the three stars just written, so a secret that itself consists of
    // stars cannot match its own replacement over and over.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

int run_service(const StartupHooks& hooks) {
  set_thread_name("main");
  Runtime& rt = runtime();
  install_panic_hook();
  asio::io_context main_io;
  int status = 0;
  asio::co_spawn(main_io, async_main(hooks, rt, main_io),
                 [&](std::exception_ptr failure, int result) {
                   // When the task ends by an exception, result is only a default value, so the
                   // failure is tested first. This is where exceptions that leave async_main
                   // become an exit status.
                   status = failure ? kFatalExitStatus : result;
                 });
  main_io.run();
  std::cout << std::flush;
  return status;
}

}  // namespace portico
