/*
 * Lends out a bounded number of SqlConnections and takes them back for reuse. SqlPool::get hands
 * over an idle connection, opens a new one or waits; the PooledConnection it returns gives the
 * connection back when destroyed or assigned over, and a sweeper thread closes idle ones that have
 * expired. mutex_ guards the idle list, the counters and the stop flag, while logins, pings and
 * disconnects run with it released. connections_ counts idle, lent and currently opening
 * connections together, so each path that drops one must lower it.
 */
#include "model/sql_pool.h"

#include <fmt/format.h>

#include "blocking_call.h"
#include "model/call_gate.h"

namespace portico::model {

SqlPoolCell USER_DB_POOL;
SqlPoolCell GAME_DB_POOL;

// The first non-null pool stays for good; later calls return false. owner_ keeps the pool alive,
// and the release store publishes the raw pointer only after the pool is fully built.
bool SqlPoolCell::set(std::shared_ptr<SqlPool> pool) {
  std::lock_guard lock(set_mutex_);
  if (owner_ || !pool) return false;
  owner_ = std::move(pool);
  pool_.store(owner_.get(), std::memory_order_release);
  return true;
}

// ---- PooledConnection ---------------------------------------------------------------

PooledConnection::PooledConnection(std::shared_ptr<SqlPool> pool, std::unique_ptr<SqlConnection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

// Moving empties both smart pointers of `other`, so its destructor gives nothing back and the
// connection returns to the pool once.
PooledConnection::PooledConnection(PooledConnection&& other) noexcept = default;

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    // The connection held so far goes back to its own pool before being replaced, otherwise its
    // slot would stay counted as taken.
    if (pool_ && connection_) pool_->give_back(std::move(connection_));
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

PooledConnection::~PooledConnection() {
  if (pool_ && connection_) pool_->give_back(std::move(connection_));
}

// Needs a held connection: a moved-from object has a null connection_ and must not be queried.
SqlResult<std::vector<SqlRow>> PooledConnection::query(std::string_view sql, const SqlParams& params) {
  return connection_->query(sql, params);
}

SqlResult<std::vector<std::int64_t>> PooledConnection::execute(std::string_view sql, const SqlParams& params) {
  return connection_->execute(sql, params);
}

// The callable owns the SQL text and parameters but captures `this`, so the PooledConnection must
// neither be destroyed nor moved until the awaitable has finished.
boost::asio::awaitable<SqlResult<std::vector<SqlRow>>> PooledConnection::async_query(
    boost::asio::thread_pool& blocking, std::string sql, SqlParams params) {
  return run_gated(SQL_GATE, blocking, [this, sql = std::move(sql), params = std::move(params)] {
    return connection_->query(sql, params);
  });
}

boost::asio::awaitable<SqlResult<std::vector<std::int64_t>>> PooledConnection::async_execute(
    boost::asio::thread_pool& blocking, std::string sql, SqlParams params) {
  return run_gated(SQL_GATE, blocking, [this, sql = std::move(sql), params = std::move(params)] {
    return connection_->execute(sql, params);
  });
}

// The vector is moved in, but its string_views still point at the caller's text, which must live
// until the call has finished.
boost::asio::awaitable<SqlResult<std::vector<std::int64_t>>> PooledConnection::async_execute_together(
    boost::asio::thread_pool& blocking, std::vector<std::string_view> statements, SqlParams params) {
  return run_gated(SQL_GATE, blocking, [this, statements = std::move(statements), params = std::move(params)] {
    return connection_->execute_together(statements, params);
  });
}

// The async forms are plain functions returning run_gated's awaitable: the callable is
// built here and moved in, never written inside a co_await of the caller. Each passes
// SQL_GATE, so a stopped server holds at most the gate's share of the blocking pool.

// ---- SqlPool ------------------------------------------------------------------------

SqlResult<std::shared_ptr<SqlPool>> SqlPool::build(std::string_view connection_string, SqlPoolSettings settings) {
  // Nothing connects here, so a wrong host or password first shows up in get().
  auto config = parse_connection_string(connection_string);
  if (!config) return config.error();
  // With a limit of 0, get() could neither find an idle connection nor open one, and each call
  // would wait out its time.
  if (settings.max_size == 0)
    return SqlError{SqlErrorKind::Config, "SQL Server pool: the largest number of connections must be above 0"};
  return std::shared_ptr<SqlPool>(new SqlPool(std::move(*config), std::move(settings)));
}

SqlPool::SqlPool(SqlConnectConfig config, SqlPoolSettings settings)
    : config_(std::move(config)), settings_(std::move(settings)) {
  sweeper_ = std::thread([this] { sweep_loop(); });
}

SqlPool::~SqlPool() {
  {
    // The flag is set under the mutex so that the sweeper cannot miss the wake-up between testing
    // it and going to sleep. The join then keeps the members alive until the thread has left them.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_sweep_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

// Either limit is enough, and reaching it exactly counts. Age runs from the login, idle time from
// the last return. Lent connections are not examined, so one may outlive max_lifetime while in
// use.
bool SqlPool::expired(const Idle& idle, std::chrono::steady_clock::time_point now) const {
  return now - idle.connection->opened_at() >= settings_.max_lifetime || now - idle.since >= settings_.idle_timeout;
}

void SqlPool::sweep_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    stop_sweep_.wait_for(lock, settings_.reaper_interval, [this] { return stopping_; });
    if (stopping_) break;
    auto now = std::chrono::steady_clock::now();
    // Expired connections are collected first, because disconnecting under the lock would hold up
    // each get() and give_back().
    std::vector<std::unique_ptr<SqlConnection>> closing;
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (expired(*it, now)) {
        closing.push_back(std::move(it->connection));
        it = idle_.erase(it);
        --connections_;
      } else {
        ++it;
      }
    }
    if (closing.empty()) continue;
    // Several slots may have come free at once, so all waiters are woken to compete for them.
    returned_.notify_all();
    lock.unlock();
    closing.clear();  // disconnects outside the lock
    lock.lock();
  }
}

bool SqlPool::checked(SqlConnection& connection, std::chrono::seconds left) const {
  // The ping may take no longer than the caller has left. With a statement timeout of 30 s and 4 s
  // left it gets 4 s; a timeout of 0 means no limit, so `left` is used then too. The regular limit
  // is restored afterwards.
  auto limit = settings_.statement_timeout.count() > 0 ? std::min(settings_.statement_timeout, left) : left;
  connection.set_statement_timeout(limit);
  bool alive = connection.ping().ok();
  connection.set_statement_timeout(settings_.statement_timeout);
  return alive;
}

SqlResult<PooledConnection> SqlPool::get() {
  const auto deadline = std::chrono::steady_clock::now() + settings_.connection_timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return SqlError{SqlErrorKind::PoolTimeout,
                      fmt::format("SQL Server pool: no usable connection to {} within {} s", config_.target(),
                                  settings_.connection_timeout.count())};
    // Whole seconds are rounded down, so 2.7 s becomes 2 s. The floor of 1 s matters because 0.4 s
    // would become 0, which set_statement_timeout takes as no limit.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::seconds>(deadline - now),
                               std::chrono::seconds(1));
    if (!idle_.empty()) {
      // Takes the connection returned last, which lets the surplus at the front of the list grow
      // old and be swept. Once off the list it belongs to this thread alone, so it can be used
      // without the lock.
      Idle idle = std::move(idle_.back());
      idle_.pop_back();
      if (expired(idle, now)) {
        --connections_;
        lock.unlock();
        idle.connection.reset();
        lock.lock();
        continue;
      }
      lock.unlock();
      // Connections returned less than test_after_idle ago skip the ping, saving a round trip
      // under steady load.
      if (settings_.test_on_check_out && now - idle.since >= settings_.test_after_idle &&
          !checked(*idle.connection, left)) {
        idle.connection.reset();
        lock.lock();
        --connections_;
        returned_.notify_one();
        continue;
      }
      return PooledConnection(shared_from_this(), std::move(idle.connection));
    }
    if (connections_ < settings_.max_size) {
      // The slot is taken before the lock is released. With max_size 2 and two logins under way, a
      // third caller sees 2 and waits instead of opening one too many.
      ++connections_;
      lock.unlock();
      auto opened = SqlConnection::open(config_, settings_.odbc_driver, left);
      lock.lock();
      if (!opened) {
        // A failed login frees its slot and wakes one waiter to try in turn; this caller gets the
        // error at once, without a retry.
        --connections_;
        returned_.notify_one();
        return opened.error();
      }
      ++opened_;
      lock.unlock();
      (*opened)->set_statement_timeout(settings_.statement_timeout);
      return PooledConnection(shared_from_this(), std::move(*opened));
    }
    // Being woken promises nothing, as another caller may have been faster, so the loop starts
    // over and looks again.
    ++waiting_;
    bool timed_out = returned_.wait_until(lock, deadline) == std::cv_status::timeout;
    --waiting_;
    if (timed_out && idle_.empty() && connections_ >= settings_.max_size)
      return SqlError{SqlErrorKind::PoolTimeout,
                      fmt::format("SQL Server pool: timed out waiting for a connection to {} after {} s "
                                  "({} connections in use)",
                                  config_.target(), settings_.connection_timeout.count(), connections_)};
  }
}

boost::asio::awaitable<SqlResult<PooledConnection>> SqlPool::async_get(boost::asio::thread_pool& blocking) {
  // The captured shared_ptr keeps the pool alive until the blocking get() has returned.
  return run_gated(SQL_GATE, blocking, [self = shared_from_this()] { return self->get(); });
}

void SqlPool::give_back(std::unique_ptr<SqlConnection> connection) {
  // A broken connection is closed instead of becoming idle. The waiter woken here finds a free
  // slot and can open a replacement.
  if (connection->broken()) {
    connection.reset();
    std::lock_guard lock(mutex_);
    --connections_;
    returned_.notify_one();
    return;
  }
  std::lock_guard lock(mutex_);
  idle_.push_back(Idle{std::move(connection), std::chrono::steady_clock::now()});
  returned_.notify_one();
}

SqlPool::State SqlPool::state() const {
  // One lock covers all four numbers, so they describe the same moment.
  std::lock_guard lock(mutex_);
  return State{connections_, idle_.size(), waiting_, opened_};
}

}  // namespace portico::model
