// The agent task table: request text to the shared AgentTask that the waiting
// agent action polls and the result handler replaces. Entries are replaced
// whole, never changed in place. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/ttl_cache.h"

namespace portico::gameNet {

inline constexpr const char* kStatusProcess = "Process";
inline constexpr const char* kStatusOk = "Ok";

struct AgentTask {
  std::uint32_t propid = 0;
  bool done = false;
  std::string task_status;

  // (propid, done, "task_status")
  std::string debug() const;
};

using TaskTable = model::TtlCache<std::string, std::shared_ptr<const AgentTask>>;

inline constexpr std::size_t kTaskTableCapacity = 10000;
inline constexpr std::chrono::seconds kTaskTimeToLive{300};
inline constexpr std::chrono::seconds kTaskTimeToIdle{300};

// The process-wide task table, made on first use: at most 10000 entries, each
// lapsing 300 s after it was written.
TaskTable& TASK_TABLE();

// The live task under the key in TASK_TABLE, or an empty pointer.
std::shared_ptr<const AgentTask> find_task(const std::string& key);

}  // namespace portico::gameNet
