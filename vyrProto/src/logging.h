// Log targets of the agent protocol library. A target is a module path such as
// "vyrProto::client". The owner may route targets into its own logging with
// set_log_target_provider; until then a target is an spdlog logger that shares
// the default logger's sinks and level. Any thread.
#pragma once

#include <string_view>

#include <spdlog/spdlog.h>

namespace vyr {

inline constexpr const char* kClientTarget = "vyrProto::client";
inline constexpr const char* kNetworkTarget = "vyrProto::network";
inline constexpr const char* kHandlerTarget = "vyrProto::handler";

// Returns the logger of a target; the logger must live as long as the process.
using LogTargetProvider = spdlog::logger& (*)(std::string_view target);

// Routes every later log_target call to `provider`.
void set_log_target_provider(LogTargetProvider provider);

spdlog::logger& log_target(std::string_view target);

}  // namespace vyr
