// Log targets of the agent protocol library. A target is a module path such as
// "vyrProto::client"; its spdlog logger is the one registered under that name,
// or else a new one that shares the default logger's sinks and level.
// Any thread.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace vyr {

inline constexpr const char* kClientTarget = "vyrProto::client";
inline constexpr const char* kNetworkTarget = "vyrProto::network";
inline constexpr const char* kHandlerTarget = "vyrProto::handler";

std::shared_ptr<spdlog::logger> log_target(const std::string& target);

}  // namespace vyr
