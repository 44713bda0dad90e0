// A small concurrent in-memory cache with a size limit, a time to live (since the last
// write) and a time to idle (since the last read or write). Expired entries are never
// returned and are removed during the cache's own maintenance, which runs inside its
// operations; when full, the least recently used entry makes room. Every operation may be
// called from any thread; each holds the cache's lock only briefly and never waits on I/O.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace portico::model {

template <typename K, typename V, typename Hash = std::hash<K>>
class TtlCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Settings {
    std::size_t capacity = 0;
    std::chrono::steady_clock::duration time_to_live{};
    std::chrono::steady_clock::duration time_to_idle{};
  };

  // `clock` is the time source (tests pass one they control).
  explicit TtlCache(Settings settings, Clock clock = [] { return std::chrono::steady_clock::now(); })
      : settings_(settings), clock_(std::move(clock)) {}

  // The live value of `key`, or none; a hit restarts the entry's time to idle.
  std::optional<V> get(const K& key) {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    if (expired(it->second, now)) {
      erase(it);
      return std::nullopt;
    }
    it->second.accessed = now;
    lru_.splice(lru_.end(), lru_, it->second.order);
    return it->second.value;
  }

  // Creates or replaces the entry; both of its timers start again.
  void insert(K key, V value) {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    auto it = map_.find(key);
    if (it != map_.end()) {
      it->second.value = std::move(value);
      it->second.written = it->second.accessed = now;
      lru_.splice(lru_.end(), lru_, it->second.order);
      return;
    }
    if (settings_.capacity == 0) return;
    if (map_.size() >= settings_.capacity) sweep(now);
    if (map_.size() >= settings_.capacity) erase(map_.find(lru_.front()));
    lru_.push_back(key);
    auto order = std::prev(lru_.end());
    map_.emplace(std::move(key), Entry{std::move(value), now, now, order});
  }

  // Removes the entry of `key`, if any.
  void remove(const K& key) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(key);
    if (it != map_.end()) erase(it);
  }

  // Live entries, after removing the expired ones.
  std::size_t size() {
    std::lock_guard lock(mutex_);
    sweep(clock_());
    return map_.size();
  }

 private:
  struct Entry {
    V value;
    std::chrono::steady_clock::time_point written;
    std::chrono::steady_clock::time_point accessed;
    typename std::list<K>::iterator order;
  };
  using Map = std::unordered_map<K, Entry, Hash>;

  bool expired(const Entry& e, std::chrono::steady_clock::time_point now) const {
    return now - e.written >= settings_.time_to_live || now - e.accessed >= settings_.time_to_idle;
  }
  void erase(typename Map::iterator it) {
    lru_.erase(it->second.order);
    map_.erase(it);
  }
  void sweep(std::chrono::steady_clock::time_point now) {
    for (auto it = map_.begin(); it != map_.end();) {
      auto next = std::next(it);
      if (expired(it->second, now)) erase(it);
      it = next;
    }
  }

  const Settings settings_;
  Clock clock_;
  std::mutex mutex_;
  Map map_;
  std::list<K> lru_;  // least recently used first
};

}  // namespace portico::model
