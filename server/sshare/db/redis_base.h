// Redis client: one synchronous hiredis connection per object with a password login on
// every connect, and command operations that turn a reply into a plain result. −1 always
// means failure.
//
// Commands are written as templates ("zadd %s %lld %d"): the template is split at blanks
// into words first, and each placeholder is filled with its argument inside its own word,
// so an argument's blanks or '%' never change the command. Everything is sent in argv form.
//
// Every connection is made with the process's time-outs (redis_timeouts): a stalled server
// costs one command its command time-out. A command that finds the connection closed fails
// without being sent again and connects once more at once with the stored address; after a
// command that timed out, or a reconnect that failed, later commands fail at once without
// I/O and the connection is tried again by a command at most once per kReconnectPauseMs.
//
// Threads: one object is used by one thread at a time (the game thread, or a
// redis_worker's thread for its own object); no lock.
// set_timeouts is called before connections are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;
class redis_worker;

// The time-outs every Redis connection of the process is made with, in milliseconds.
struct redis_timeouts {
  static constexpr int kDefaultConnectMs = 1000;
  static constexpr int kDefaultCommandMs = 1000;
  int connect_ms = kDefaultConnectMs;
  int command_ms = kDefaultCommandMs;
};

// One argument of a command template.
class redis_arg {
 public:
  enum class kind { signed_int, unsigned_int, real, text };
  redis_arg(int v) : kind_(kind::signed_int), i_(v) {}
  redis_arg(long v) : kind_(kind::signed_int), i_(v) {}
  redis_arg(long long v) : kind_(kind::signed_int), i_(v) {}
  redis_arg(unsigned v) : kind_(kind::unsigned_int), u_(v) {}
  redis_arg(unsigned long v) : kind_(kind::unsigned_int), u_(v) {}
  redis_arg(unsigned long long v) : kind_(kind::unsigned_int), u_(v) {}
  redis_arg(double v) : kind_(kind::real), d_(v) {}
  redis_arg(const char* v) : kind_(kind::text), s_(v ? v : "") {}
  redis_arg(const std::string& v) : kind_(kind::text), s_(v) {}

  kind get_kind() const { return kind_; }
  long long as_signed() const { return kind_ == kind::unsigned_int ? static_cast<long long>(u_) : i_; }
  unsigned long long as_unsigned() const {
    return kind_ == kind::signed_int ? static_cast<unsigned long long>(i_) : u_;
  }
  double as_real() const { return d_; }
  const std::string& as_text() const { return s_; }

 private:
  kind kind_;
  long long i_ = 0;
  unsigned long long u_ = 0;
  double d_ = 0.0;
  std::string s_;
};

// Splits fmt at blanks into words and fills the placeholders (%d %i %u %x %s %f %g with
// optional h/l/ll/z modifiers, %% for a '%') from args in order. Nothing when the
// placeholders and the arguments do not match in number or kind.
std::optional<std::vector<std::string>> redis_format(const char* fmt, const std::vector<redis_arg>& args);

class CRedisClient {
 public:
  // The least time between two tries to connect again after a lost connection.
  static constexpr int kReconnectPauseMs = 2000;

  // The time-outs of connections made from now on (values below 1 keep the current ones).
  static void set_timeouts(const redis_timeouts& timeouts);
  static redis_timeouts get_timeouts();

  CRedisClient();
  virtual ~CRedisClient();
  CRedisClient(const CRedisClient&) = delete;
  CRedisClient& operator=(const CRedisClient&) = delete;

  // Hook run by the engine after a connect that returned 0; empty here.
  virtual void on_connected() {}

  // Replaces any earlier connection, stores the address and the password, connects and
  // sends AUTH with the password. 0 when connected and logged in, −1 otherwise.
  [[nodiscard]] int connect(const std::string& host, uint16_t port, const std::string& password);
  // connect with the stored host, port and password.
  [[nodiscard]] int reconnect();
  // True when a connection exists and reports no error, or when a lost connection's
  // reconnect pause has passed (the next command tries to connect).
  bool isConnected() const;
  // Takes a connection made by the caller (owned from now on); the password stays.
  void attach(redisContext* ctx, const std::string& host, uint16_t port);
  // Forgets the connection and the current reply without releasing them; clears host and port.
  void reset();
  // Releases the connection and forgets the address and the password: the client is as
  // one never configured (isConnected false, get_host empty).
  void close();

  const std::string& get_host() const { return host_; }
  uint16_t get_port() const { return port_; }
  // Whether the last command failed for want of a connection (not sent, no reply, timed
  // out) rather than by its reply; such a command is worth sending again.
  bool last_command_lost() const { return last_lost_; }

  // The writer that sends this cache's counter changes off the calling thread; null when
  // they are sent by the caller. The writer must outlive its installation.
  void set_writer(redis_worker* writer) { writer_ = writer; }
  redis_worker* get_writer() const { return writer_; }

  // Command operations; see the reply rules in the source. All return −1 on failure.
  template <class... A> int del(const char* fmt, const A&... a) { return run(rule::del, out_place{}, fmt, {a...}); }
  template <class... A> int exists(const char* fmt, const A&... a) { return run(rule::exists, out_place{}, fmt, {a...}); }
  template <class... A> int expect_one(const char* fmt, const A&... a) { return run(rule::expect_one, out_place{}, fmt, {a...}); }
  template <class... A> int get_str(std::string& out, const char* fmt, const A&... a) { return run(rule::get_str, text_out(out), fmt, {a...}); }
  template <class... A> int hget_str(std::string& out, const char* fmt, const A&... a) { return run(rule::get_str, text_out(out), fmt, {a...}); }
  template <class... A> int get_str2(std::string& out, const char* fmt, const A&... a) { return run(rule::get_str, text_out(out), fmt, {a...}); }
  template <class... A> int get_str3(std::string& out, const char* fmt, const A&... a) { return run(rule::get_str, text_out(out), fmt, {a...}); }
  template <class... A> int get(char* buf, int size, int& len, const char* fmt, const A&... a) { return run(rule::get, buf_out(buf, size, &len), fmt, {a...}); }
  template <class... A> int get_int(int& out, const char* fmt, const A&... a) { return run(rule::get_int, int_out(out), fmt, {a...}); }
  template <class... A> int HGETALL(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::hgetall, list_out(out), fmt, {a...}); }
  template <class... A> int HGet(char* buf, int size, const char* fmt, const A&... a) { return run(rule::hget, buf_out(buf, size, nullptr), fmt, {a...}); }
  template <class... A> int hincrby(const char* fmt, const A&... a) { return run(rule::hincrby, out_place{}, fmt, {a...}); }
  template <class... A> int SGet(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::sget, list_out(out), fmt, {a...}); }
  template <class... A> int list_command(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::sget, list_out(out), fmt, {a...}); }
  template <class... A> int list_command2(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::sget, list_out(out), fmt, {a...}); }
  template <class... A> int zrevrange(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::sget, list_out(out), fmt, {a...}); }
  template <class... A> int HMGet(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::hmget, list_out(out), fmt, {a...}); }
  template <class... A> int hmget_buffer(char* buf, int size, const char* fmt, const A&... a) { return run(rule::hmget_buffer, buf_out(buf, size, nullptr), fmt, {a...}); }
  template <class... A> int expect_ok(const char* fmt, const A&... a) { return run(rule::expect_ok, out_place{}, fmt, {a...}); }
  template <class... A> int expect_ok2(const char* fmt, const A&... a) { return run(rule::expect_ok, out_place{}, fmt, {a...}); }
  template <class... A> int HSet(const char* fmt, const A&... a) { return run(rule::hset, out_place{}, fmt, {a...}); }
  template <class... A> int get_integer(const char* fmt, const A&... a) { return run(rule::get_integer, out_place{}, fmt, {a...}); }
  template <class... A> int int_command(const char* fmt, const A&... a) { return run(rule::int_command, out_place{}, fmt, {a...}); }
  template <class... A> int int_command2(const char* fmt, const A&... a) { return run(rule::int_command, out_place{}, fmt, {a...}); }
  template <class... A> int int_command3(const char* fmt, const A&... a) { return run(rule::int_command, out_place{}, fmt, {a...}); }
  template <class... A> int int_command4(const char* fmt, const A&... a) { return run(rule::int_command, out_place{}, fmt, {a...}); }
  template <class... A> int zadd(const char* fmt, const A&... a) { return run(rule::int_command, out_place{}, fmt, {a...}); }
  template <class... A> int expect_ok_len(const char* fmt, const A&... a) { return run(rule::expect_ok_len, out_place{}, fmt, {a...}); }
  template <class... A> int sismember(const char* fmt, const A&... a) { return run(rule::sismember, out_place{}, fmt, {a...}); }
  template <class... A> int smembers(std::vector<std::string>& out, const char* fmt, const A&... a) { return run(rule::smembers, list_out(out), fmt, {a...}); }
  template <class... A> int srem(const char* fmt, const A&... a) { return run(rule::srem, out_place{}, fmt, {a...}); }
  template <class... A> int ttl(int& out, const char* fmt, const A&... a) { return run(rule::ttl, int_out(out), fmt, {a...}); }
  template <class... A> int zrevrank(const char* fmt, const A&... a) { return run(rule::zrevrank, out_place{}, fmt, {a...}); }

  // HGET key field into buf (zero-filled first); the value's length, or 0 for anything
  // else, also for a value longer than size (nothing copied). No reconnect, no log.
  int hget_field(const std::string& key, const std::string& field, char* buf, int size);
  // Sets the connection's time-out, sends every command (split at blanks) before reading
  // the first reply, then appends per command whether a string reply came and its text up
  // to its first zero byte. Always 0; nothing is retried.
  int pipeline_get(int timeout_sec, int timeout_usec, const std::vector<std::string>& commands,
                   std::vector<std::string>& values, std::vector<bool>& found);

 private:
  enum class rule {
    del, exists, expect_one, get_str, get, get_int, hgetall, hget, hincrby, sget, hmget,
    hmget_buffer, expect_ok, hset, get_integer, int_command, expect_ok_len, sismember,
    smembers, srem, ttl, zrevrank
  };
  struct out_place {
    std::string* text = nullptr;
    char* buf = nullptr;
    int size = 0;
    int* len = nullptr;
    int* integer = nullptr;
    std::vector<std::string>* list = nullptr;
  };
  static out_place text_out(std::string& s) { out_place o; o.text = &s; return o; }
  static out_place buf_out(char* b, int size, int* len) { out_place o; o.buf = b; o.size = size; o.len = len; return o; }
  static out_place int_out(int& v) { out_place o; o.integer = &v; return o; }
  static out_place list_out(std::vector<std::string>& l) { out_place o; o.list = &l; return o; }

  int run(rule r, out_place out, const char* fmt, const std::vector<redis_arg>& args);
  int judge(rule r, const redisReply* reply, const out_place& out);
  void release_context();
  // The connection to send on: the current one, or a new one when the last was lost and
  // the reconnect pause has passed; null otherwise.
  redisContext* usable_context();
  void lose_connection();

  std::string host_;
  std::string password_;
  uint16_t port_ = 0;
  redisContext* m_redis = nullptr;
  redisReply* reply_ = nullptr;
  bool last_lost_ = false;
  bool lost_ = false;  // the connection was lost; m_redis is null until a reconnect
  int64_t lost_at_ms_ = 0;
  redis_worker* writer_ = nullptr;
};
