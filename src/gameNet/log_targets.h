// Log targets of the agent link's service side.
#pragma once

namespace portico::gameNet {

inline constexpr const char* kGameNetTarget = "portico::gameNet";
inline constexpr const char* kGameNetHandlerTarget = "portico::gameNet::handler";

}  // namespace portico::gameNet
