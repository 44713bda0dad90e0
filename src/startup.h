// Start-up and run of the web service: main builds the runtime and runs async_main on the
// main thread, which fills the process-wide cells in a fixed order (configuration,
// configuration script, SQL pools, MongoDB client, agent link, game tables) and then serves
// the route table. Called once, from main.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "handler/router.h"

namespace portico {

inline constexpr const char* kBuildNumber = "4143";
inline constexpr const char* kBuildDate = "240425";
inline constexpr const char* kBuildTime = "2024-04-25T09:55:34";
inline constexpr const char* kBuildYear = "2024";

// What start-up calls in the rooms that it does not own.
struct StartupHooks {
  // Step 8: starts the agent-server link for `agent_server` (the link parses the address and
  // skips itself silently when it is not a literal socket address). Unset: no agent link.
  std::function<void(const std::string& agent_server)> start_agent_link;
  // Step 10: the route table, built after the listener is bound.
  std::function<std::shared_ptr<const handler::Router>()> build_router;
};

// Runs the service to its end and returns the process exit status: 0 when serving ended
// normally, 1 after a failed start-up step (its error line is logged), 101 after a fatal
// error (its dump is written).
int run_service(const StartupHooks& hooks);

// "1.0.4143 beta 240425".
std::string version_text();
// The marker text for the current environment: `emoji` when WT_SESSION holds valid text.
std::string marker(std::string_view emoji, std::string_view fallback);
// `text` with every connection string, URI and password of `secrets` replaced by "***".
std::string redact(std::string text, const std::vector<std::string>& secrets);

}  // namespace portico
