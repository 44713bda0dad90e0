/*
 * Builds the shared task table on first use and reads from it, turning a missing or lapsed key
 * into an empty pointer.
 */
#include "gameNet/task_table.h"

#include <fmt/format.h>

namespace portico::gameNet {

std::string AgentTask::debug() const { return fmt::format("({}, {}, \"{}\")", propid, done, task_status); }

TaskTable& TASK_TABLE() {
  static TaskTable table(TaskTable::Settings{kTaskTableCapacity, kTaskTimeToLive, kTaskTimeToIdle});
  return table;
}

std::shared_ptr<const AgentTask> find_task(const std::string& key) { return TASK_TABLE().get(key).value_or(nullptr); }

}  // namespace portico::gameNet
