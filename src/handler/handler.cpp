// Server list, configuration script and the reserved switch-login path.
#include "blocking_call.h"
#include "config.h"
#include "handler/mod.h"
#include "json_text.h"
#include "logging.h"
#include "model/mongo.h"
#include "runtime.h"
#include "startup.h"

namespace portico::handler {
namespace {

constexpr std::int32_t kServerListChannel = 0;
constexpr const char* kServerListFailure = "异常：";

std::string server_entry(const model::GateServerInfo& gate) {
  return "{\"sname\":" + json_quote("g" + std::to_string(gate.GateServerId)) +
         ",\"sip\":" + json_quote(gate.ServerIp) + "}";
}

// The gates to list: the fresh ones below the limit, else the least loaded one below the
// limit of all gates, else the placeholder g0.
Result<std::vector<model::GateServerInfo>> choose_gates(std::int32_t limit) {
  auto fresh = model::find_fresh_gates(kServerListChannel, model::now_datetime());
  if (!fresh) return fresh.error();
  std::vector<model::GateServerInfo> chosen;
  for (auto& gate : fresh.value())
    if (gate.CurPlayerCount < limit) chosen.push_back(std::move(gate));
  if (!chosen.empty()) return chosen;

  auto all = model::find_all_gates();
  if (!all) return all.error();
  model::GateServerInfo choice;
  choice.UpdateTime = model::now_datetime();
  // Falls with each smaller count, so the loop keeps the least loaded gate and the first of
  // equals. With limit 100 and counts 120, 80, 60, 60 the third is chosen; with none below 100 the
  // default choice stays.
  std::int32_t bound = limit;
  for (auto& gate : all.value()) {
    if (gate.CurPlayerCount < bound) {
      bound = gate.CurPlayerCount;
      choice = gate;
    }
  }
  chosen.push_back(std::move(choice));
  return chosen;
}

}  // namespace

boost::asio::awaitable<void> handler_server_list(Exchange& ex) {
  const std::int32_t limit = APP_CONFIG.get().gate_max_player;
  // choose_gates is a plain function that returns only when its lookups are done, so it goes
  // through run_blocking instead of being called in this coroutine. The limit is captured by
  // value.
  auto choose = [limit] { return choose_gates(limit); };
  auto gates = co_await run_blocking(runtime().blocking(), std::move(choose));
  if (!gates) {
    (void)reply_text(ex, "-1", false, kServerListFailure + gates.error().text);
    co_return;
  }
  // choose_gates never succeeds with an empty list, so slist has at least one entry.
  std::string json = "{\"slist\":[";
  for (std::size_t i = 0; i < gates.value().size(); ++i) {
    if (i) json += ",";
    json += server_entry(gates.value()[i]);
  }
  json += "]}";
  (void)write_json_base64(ex, json);
}

boost::asio::awaitable<void> handler_config_js(Exchange& ex) {
  (void)write_reply(ex, CONFIG_JS.get(), kContentTypeScript);
  // There is no co_await here: this co_return is what makes the function a coroutine.
  co_return;
}

// Completes at once and leaves the exchange untouched.
boost::asio::awaitable<void> handler_switch_login(Exchange&) { co_return; }

}  // namespace portico::handler
