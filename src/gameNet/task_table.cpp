#include "gameNet/task_table.h"

#include <fmt/format.h>

namespace portico::gameNet {

std::string AgentTask::debug() const { return fmt::format("({}, {}, \"{}\")", propid, done, task_status); }

TaskTable::TaskTable(std::size_t capacity, Clock::duration time_to_live, Clock::duration time_to_idle,
                     std::function<Clock::time_point()> now)
    : capacity_(capacity), time_to_live_(time_to_live), time_to_idle_(time_to_idle), now_(std::move(now)) {}

bool TaskTable::expired(const Entry& entry, Clock::time_point now) const {
  return now - entry.written >= time_to_live_ || now - entry.used >= time_to_idle_;
}

void TaskTable::erase(std::unordered_map<std::string, Entry>::iterator it) {
  write_order_.erase(it->second.order);
  entries_.erase(it);
}

void TaskTable::insert(const std::string& key, std::shared_ptr<const AgentTask> task) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) erase(it);
  // Lapsed entries go first; then, if still full, the oldest write.
  while (!write_order_.empty()) {
    auto oldest = entries_.find(write_order_.front());
    if (entries_.size() < capacity_ && !expired(oldest->second, now)) break;
    erase(oldest);
  }
  write_order_.push_back(key);
  entries_.emplace(key, Entry{std::move(task), now, now, std::prev(write_order_.end())});
}

std::shared_ptr<const AgentTask> TaskTable::get(const std::string& key) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (expired(it->second, now)) {
    erase(it);
    return nullptr;
  }
  it->second.used = now;
  return it->second.task;
}

std::size_t TaskTable::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

TaskTable& TASK_TABLE() {
  static TaskTable table(kTaskTableCapacity, kTaskTimeToLive, kTaskTimeToIdle);
  return table;
}

}  // namespace portico::gameNet
