// The agent task table: request text to the shared AgentTask that the waiting
// agent action polls and the result handler replaces. Entries are replaced
// whole, never changed in place. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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

// A bounded map whose entries lapse `time_to_live` after they were written and
// `time_to_idle` after they were last read or written. When full, a new key
// pushes out the entry written longest ago.
class TaskTable {
 public:
  using Clock = std::chrono::steady_clock;

  TaskTable(std::size_t capacity, Clock::duration time_to_live, Clock::duration time_to_idle,
            std::function<Clock::time_point()> now = Clock::now);

  // Stores the task under the key, replacing any entry there.
  void insert(const std::string& key, std::shared_ptr<const AgentTask> task);
  // The live task under the key, or an empty pointer.
  std::shared_ptr<const AgentTask> get(const std::string& key);
  std::size_t size();

 private:
  struct Entry {
    std::shared_ptr<const AgentTask> task;
    Clock::time_point written;
    Clock::time_point used;
    std::list<std::string>::iterator order;
  };
  bool expired(const Entry& entry, Clock::time_point now) const;
  void erase(std::unordered_map<std::string, Entry>::iterator it);

  const std::size_t capacity_;
  const Clock::duration time_to_live_;
  const Clock::duration time_to_idle_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> write_order_;  // oldest write first
};

inline constexpr std::size_t kTaskTableCapacity = 10000;
inline constexpr std::chrono::seconds kTaskTimeToLive{300};
inline constexpr std::chrono::seconds kTaskTimeToIdle{300};

// The process-wide task table, made on first use.
TaskTable& TASK_TABLE();

}  // namespace portico::gameNet
