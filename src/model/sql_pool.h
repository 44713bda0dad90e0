// SQL Server connection pools of the web service: a bounded pool of SqlConnection
// built from an ADO.NET connection string, and the two process-wide pools
// USER_DB_POOL (user database) and GAME_DB_POOL (game database).
// Start-up builds the pools and stores them once; request tasks then take connections
// from any thread, or from coroutines through the async forms, which run the blocking
// calls on a thread pool.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "blocking_call.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "model/sql_connection.h"
#include "model/sql_connection_string.h"
#include "model/sql_error.h"
#include "model/sql_value.h"

namespace portico::model {

// The pool settings of the web service, the same for both pools. (TCP no-delay on every
// connection is the FreeTDS driver's own default.)
struct SqlPoolSettings {
  std::size_t max_size = 2048;                         // connections in all, taken or idle
  bool test_on_check_out = true;                       // a round trip before handing one out
  std::chrono::milliseconds test_after_idle{0};        // ... only for one idle at least this long
  std::chrono::seconds max_lifetime{1800};             // closed when older
  std::chrono::seconds idle_timeout{600};              // closed when idle longer
  std::chrono::seconds connection_timeout{30};         // limit of get() in all: waiting, check, login
  std::chrono::seconds statement_timeout{0};           // limit of each statement (0: none)
  std::chrono::seconds reaper_interval{30};            // sweep that closes expired / idle ones
  std::string odbc_driver = default_odbc_driver();     // ODBC driver name or library path
};

// The web service's test_after_idle: a connection given back less than this long ago is
// handed out without the round trip (it answered then); an older one is checked first.
inline constexpr std::chrono::seconds kServiceTestAfterIdle{3};

class SqlPool;

// A connection taken from a pool; goes back to it when destroyed, or is closed and
// dropped when it broke. Move-only. One thread at a time.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  ~PooledConnection();

  [[nodiscard]] SqlResult<std::vector<SqlRow>> query(std::string_view sql, const SqlParams& params = {});
  [[nodiscard]] SqlResult<std::vector<std::int64_t>> execute(std::string_view sql, const SqlParams& params = {});

  // The same, run on `blocking` through SQL_GATE and awaited (a call the gate refuses
  // fails as PoolTimeout without running). The connection must outlive the call.
  boost::asio::awaitable<SqlResult<std::vector<SqlRow>>> async_query(boost::asio::thread_pool& blocking,
                                                                     std::string sql, SqlParams params = {});
  boost::asio::awaitable<SqlResult<std::vector<std::int64_t>>> async_execute(boost::asio::thread_pool& blocking,
                                                                             std::string sql, SqlParams params = {});
  boost::asio::awaitable<SqlResult<std::vector<std::int64_t>>> async_execute_together(
      boost::asio::thread_pool& blocking, std::vector<std::string_view> statements, SqlParams params = {});
  // The values one by one: co_await conn.async_query(blocking, "... @p1 ... @p2", acc, point).
  // (gcc 12 cannot compile a braced list inside a co_await expression.)
  template <class... Values>
    requires(sizeof...(Values) > 0 && (std::constructible_from<SqlParam, Values> && ...))
  boost::asio::awaitable<SqlResult<std::vector<SqlRow>>> async_query(boost::asio::thread_pool& blocking,
                                                                     std::string sql, Values... values) {
    return async_query(blocking, std::move(sql), SqlParams{SqlParam(std::move(values))...});
  }
  template <class... Values>
    requires(sizeof...(Values) > 0 && (std::constructible_from<SqlParam, Values> && ...))
  boost::asio::awaitable<SqlResult<std::vector<std::int64_t>>> async_execute(boost::asio::thread_pool& blocking,
                                                                             std::string sql, Values... values) {
    return async_execute(blocking, std::move(sql), SqlParams{SqlParam(std::move(values))...});
  }

  SqlConnection& connection() { return *connection_; }

 private:
  friend class SqlPool;
  PooledConnection(std::shared_ptr<SqlPool> pool, std::unique_ptr<SqlConnection> connection);
  std::shared_ptr<SqlPool> pool_;
  std::unique_ptr<SqlConnection> connection_;
};

// Opens connections on demand, up to max_size; building the pool opens none.
// Thread-safe: get() may be called from any number of threads at once.
class SqlPool : public std::enable_shared_from_this<SqlPool> {
 public:
  // Reads the connection string (see parse_connection_string). Errors: Config.
  [[nodiscard]] static SqlResult<std::shared_ptr<SqlPool>> build(std::string_view connection_string,
                                                                 SqlPoolSettings settings = {});
  ~SqlPool();
  SqlPool(const SqlPool&) = delete;
  SqlPool& operator=(const SqlPool&) = delete;

  // An idle connection that passes the check, or a new one while fewer than max_size
  // exist; otherwise waits for one to come back. The whole call, checks and login
  // included, ends within connection_timeout. Errors: PoolTimeout ("SQL Server pool:
  // timed out waiting for a connection ..."), or the Connect error of a new connection.
  [[nodiscard]] SqlResult<PooledConnection> get();
  // get() run on `blocking` through SQL_GATE and awaited.
  boost::asio::awaitable<SqlResult<PooledConnection>> async_get(boost::asio::thread_pool& blocking);

  struct State {
    std::size_t connections = 0;  // open or being opened
    std::size_t idle = 0;
    std::size_t waiting = 0;      // get() calls waiting for a connection to come back
    std::uint64_t opened = 0;     // connections opened over the pool's life
  };
  State state() const;
  const SqlConnectConfig& config() const { return config_; }
  const SqlPoolSettings& settings() const { return settings_; }

 private:
  struct Idle {
    std::unique_ptr<SqlConnection> connection;
    std::chrono::steady_clock::time_point since;
  };
  SqlPool(SqlConnectConfig config, SqlPoolSettings settings);
  friend class PooledConnection;
  void give_back(std::unique_ptr<SqlConnection> connection);
  bool expired(const Idle& idle, std::chrono::steady_clock::time_point now) const;
  // The check-out round trip, limited by the statement limit and by `left`.
  bool checked(SqlConnection& connection, std::chrono::seconds left) const;
  void sweep_loop();

  const SqlConnectConfig config_;
  const SqlPoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::condition_variable stop_sweep_;
  std::deque<Idle> idle_;  // most recently returned at the back
  std::size_t connections_ = 0;
  std::size_t waiting_ = 0;
  std::uint64_t opened_ = 0;
  bool stopping_ = false;
  std::thread sweeper_;
};

// A process-wide pool cell: set once at start-up, then read without locking.
// A second set keeps the first pool and returns false.
class SqlPoolCell {
 public:
  bool set(std::shared_ptr<SqlPool> pool);
  SqlPool* get() const { return pool_.load(std::memory_order_acquire); }  // nullptr until set
  SqlPool& operator*() const { return *get(); }                            // requires set
  SqlPool* operator->() const { return get(); }

 private:
  std::mutex set_mutex_;
  std::shared_ptr<SqlPool> owner_;
  std::atomic<SqlPool*> pool_{nullptr};
};

extern SqlPoolCell USER_DB_POOL;
extern SqlPoolCell GAME_DB_POOL;

}  // namespace portico::model
