// Routing of received agent messages: the command table (Category to
// CommandHandler) that the client's process task consults, and the
// sub-command table (Protocol to SubCommandFn) that a command may route by.
// Tables are filled once before the client starts and then only read; reads
// are safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "proto.h"
#include "session.h"
#include "status.h"

namespace vyr {

// A command. handle() gets the client's session and id, the connection, the
// received header and the whole payload (header included).
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual boost::asio::awaitable<Status> handle(std::shared_ptr<Session> session, std::uint64_t id,
                                                ConnectionHandle connection, const MSGROOT& header,
                                                const Bytes& payload) = 0;
};

using SubCommand = std::function<boost::asio::awaitable<Status>(
    std::shared_ptr<Session> session, std::uint64_t id, ConnectionHandle connection, const MSGROOT& header,
    const Bytes& payload)>;
using SubCommandFn = std::shared_ptr<const SubCommand>;

// A map behind a reader-writer lock; a later entry for a key replaces the
// earlier one.
template <class Key, class Value>
class LockedTable {
 public:
  explicit LockedTable(std::vector<std::pair<Key, Value>> entries) {
    for (auto& [key, value] : entries) entries_[key] = std::move(value);
  }
  LockedTable(LockedTable&& other) noexcept {
    std::unique_lock lock(other.mutex_);
    entries_ = std::move(other.entries_);
  }
  LockedTable& operator=(LockedTable&&) = delete;

  // A new reference to the value, or an empty one.
  Value find(const Key& key) const {
    std::shared_lock lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? Value{} : it->second;
  }
  // The bound keys in ascending order.
  std::vector<Key> keys() const {
    std::shared_lock lock(mutex_);
    std::vector<Key> out;
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<Key, Value> entries_;
};

using CommandTable = LockedTable<std::uint8_t, std::shared_ptr<CommandHandler>>;
using SubCommandTable = LockedTable<std::uint8_t, SubCommandFn>;

// Logs "bind_command count:{n}" and builds the table in list order.
CommandTable bind_command(std::vector<std::pair<std::uint8_t, std::shared_ptr<CommandHandler>>> commands);

// Builds the table in list order; no log.
SubCommandTable bind_sub_command(std::vector<std::pair<std::uint8_t, SubCommandFn>> sub_commands);

// The function bound to `protocol`, or an empty pointer.
SubCommandFn find_sub_command(const SubCommandTable& table, std::uint8_t protocol);

}  // namespace vyr
