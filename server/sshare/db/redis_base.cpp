/*
 * Turns command templates into hiredis calls and their replies into plain ints, texts, buffers or
 * lists. A command operation enters run, which builds the argument words with redis_format, gets a
 * connection from usable_context, sends, and hands the reply to judge under the operation's rule.
 * lost_ and lost_at_ms_ carry the reconnect state between commands, and connect, lose_connection
 * and usable_context keep it up to date. hget_field and pipeline_get go around run: they use the
 * current connection as it is and read their replies themselves. The time-outs are process-wide
 * and sit behind a mutex.
 */
#include "sshare/db/redis_base.h"

#include <hiredis/hiredis.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/time.h>

#include "sshare/frame/logger.h"

namespace {

constexpr const char* kSourceFile = "server/sshare/redis_base.cpp";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Fills one placeholder starting after '%'; advances p past it. False on a mismatch.
bool fill_placeholder(const char*& p, const std::vector<redis_arg>& args, size_t* next, std::string* word) {
  while (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'q' || *p == 'L') ++p;
  // The length modifiers were skipped because the width comes from redis_arg, which holds 64-bit
  // values: "%d" and "%lld" print the same text.
  const char conv = *p;
  if (conv == '\0') return false;
  ++p;
  if (*next >= args.size()) return false;
  const redis_arg& arg = args[(*next)++];
  // Holds converted numbers only; a 64-bit integer needs at most 20 characters and the terminator.
  // Texts bypass it.
  char text[64];
  switch (conv) {
    case 'd':
    case 'i':
      if (arg.get_kind() != redis_arg::kind::signed_int && arg.get_kind() != redis_arg::kind::unsigned_int) return false;
      snprintf(text, sizeof text, "%lld", arg.as_signed());
      break;
    case 'u':
      // Either integer kind is accepted and converted by as_unsigned, so −1 under "%u" is written
      // as 18446744073709551615.
      if (arg.get_kind() != redis_arg::kind::signed_int && arg.get_kind() != redis_arg::kind::unsigned_int) return false;
      snprintf(text, sizeof text, "%llu", arg.as_unsigned());
      break;
    case 'x':
      if (arg.get_kind() != redis_arg::kind::signed_int && arg.get_kind() != redis_arg::kind::unsigned_int) return false;
      snprintf(text, sizeof text, "%llx", arg.as_unsigned());
      break;
    case 'f':
    case 'g':
      // Integers are not promoted: an int argument under "%f" is a mismatch and fails the whole
      // command.
      if (arg.get_kind() != redis_arg::kind::real) return false;
      snprintf(text, sizeof text, conv == 'f' ? "%f" : "%g", arg.as_real());
      break;
    case 's':
      // Appended directly to the word, so a text may have any length and may hold zero bytes.
      if (arg.get_kind() != redis_arg::kind::text) return false;
      word->append(arg.as_text());
      return true;
    default:
      return false;
  }
  word->append(text);
  return true;
}

}  // namespace

// Splitting and filling happen in one pass over fmt, and only fmt is scanned for blanks and '%'.
// For example "zadd %s:%d %d m" with "rank", 3 and 50 gives the four words "zadd", "rank:3", "50",
// "m".
std::optional<std::vector<std::string>> redis_format(const char* fmt, const std::vector<redis_arg>& args) {
  std::vector<std::string> argv;
  size_t next = 0;
  const char* p = fmt ? fmt : "";
  while (*p) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    std::string word;
    while (*p && !is_blank(*p)) {
      if (*p != '%') {
        word.push_back(*p++);
        continue;
      }
      ++p;
      if (*p == '%') {
        word.push_back('%');
        ++p;
        continue;
      }
      if (!fill_placeholder(p, args, &next, &word)) return std::nullopt;
    }
    // Pushed even when its placeholder was filled with an empty text, so that argument keeps its
    // position and the later ones do not move up.
    argv.push_back(std::move(word));
  }
  // Arguments left over are a mismatch too. An empty or blank template also gives nothing, so run
  // never sends a command without words.
  if (next != args.size() || argv.empty()) return std::nullopt;
  return argv;
}

namespace {

// Sends one command and blocks for its reply. The pointers refer to argv's strings, which outlive
// the call, and the explicit lengths let words hold zero bytes. The caller frees the reply; null
// means that none came and the context carries the error.
redisReply* send_argv(redisContext* ctx, const std::vector<std::string>& argv) {
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (const std::string& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  return static_cast<redisReply*>(redisCommandArgv(ctx, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
}

// The "strlen:%d file:%s line:%d" line.
#define REDIS_LOG_S(reply) \
  get_logger()->errorFmt("strlen:%d file:%s line:%d", static_cast<int>((reply)->len), kSourceFile, __LINE__)

// Keeps the low 32 bits, read as signed: 4294967298 becomes 2 and 3000000000 becomes −1294967296.
int low32(long long v) { return static_cast<int>(static_cast<uint32_t>(v)); }

bool status_ok(const redisReply* r) {
  return r->type == REDIS_REPLY_STATUS && r->str && std::strncmp(r->str, "OK", 2) == 0;
}

// A function-local static is built at its first use, so this works however early the first caller
// runs.
std::mutex& redis_timeouts_mutex() {
  static std::mutex m;
  return m;
}

// The reference is to shared state: read or write through it only while holding
// redis_timeouts_mutex.
redis_timeouts& redis_process_timeouts() {
  static redis_timeouts t;
  return t;
}

// Splits the time because tv_usec counts only the part below one second: 1500 ms becomes 1 s and
// 500000 µs.
timeval as_timeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

// Taken from the steady clock, so a change of the wall clock neither stretches nor cuts the
// reconnect pause. Only differences between two values mean anything.
int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CRedisClient::set_timeouts(const redis_timeouts& timeouts) {
  std::lock_guard<std::mutex> lock(redis_timeouts_mutex());
  redis_timeouts& t = redis_process_timeouts();
  if (timeouts.connect_ms > 0) t.connect_ms = timeouts.connect_ms;
  if (timeouts.command_ms > 0) t.command_ms = timeouts.command_ms;
}

// Returns a copy made under the lock, so connect works with one consistent pair.
redis_timeouts CRedisClient::get_timeouts() {
  std::lock_guard<std::mutex> lock(redis_timeouts_mutex());
  return redis_process_timeouts();
}

CRedisClient::CRedisClient() = default;

CRedisClient::~CRedisClient() {
  if (reply_) freeReplyObject(reply_);
  reply_ = nullptr;
  release_context();
}

void CRedisClient::release_context() {
  if (m_redis) redisFree(m_redis);
  m_redis = nullptr;
}

// reconnect, usable_context and run pass the members themselves as arguments, so nothing before
// the assignments may clear host_ or password_.
int CRedisClient::connect(const std::string& host, uint16_t port, const std::string& password) {
  release_context();
  host_ = host;
  password_ = password;
  port_ = port;
  lost_ = false;
  const redis_timeouts timeouts = get_timeouts();
  m_redis = redisConnectWithTimeout(host_.c_str(), port_, as_timeval(timeouts.connect_ms));
  if (!m_redis) return -1;
  // hiredis can return a context that holds an error. It stays in m_redis until the next
  // release_context, and usable_context refuses it because err is set.
  if (m_redis->err) {
    get_logger()->errorFmt("m_redis->err=%d", m_redis->err);
    lost_ = true;
    lost_at_ms_ = steady_ms();
    return -1;
  }
  (void)redisSetTimeout(m_redis, as_timeval(timeouts.command_ms));
  // AUTH goes out after the command time-out is set, so a server that accepts the connection but
  // stays silent cannot block here without limit.
  redisReply* reply = send_argv(m_redis, {"AUTH", password_});
  if (!reply) {
    // A server that does not answer: the connection counts as lost.
    get_logger()->errorFmt("redis %s:%d does not answer", host_.c_str(), static_cast<int>(port_));
    lose_connection();
    return -1;
  }
  if (reply->type == REDIS_REPLY_ERROR) {
    get_logger()->errorFmt("redis passwd assert fail!!!!!!");
    freeReplyObject(reply);
    return -1;
  }
  get_logger()->errorFmt("redis connect success[%d]!", static_cast<int>(port_));
  freeReplyObject(reply);
  return 0;
}

int CRedisClient::reconnect() { return connect(host_, port_, password_); }

void CRedisClient::lose_connection() {
  release_context();
  lost_ = true;
  lost_at_ms_ = steady_ms();
}

// With a loss at 10000 ms and a pause of 2000, a command at 11999 gets null without I/O and one at
// 12000 connects. If the server still cannot be reached, connect renews lost_at_ms_, which starts
// the next pause.
redisContext* CRedisClient::usable_context() {
  if (m_redis && m_redis->err == 0) return m_redis;
  if (!lost_ || steady_ms() - lost_at_ms_ < kReconnectPauseMs) return nullptr;
  (void)connect(host_, port_, password_);
  return m_redis && m_redis->err == 0 ? m_redis : nullptr;
}

// Only looks at the state and opens nothing, so true after a pause promises an attempt, not a
// working connection.
bool CRedisClient::isConnected() const {
  if (m_redis && m_redis->err == 0) return true;
  return lost_ && steady_ms() - lost_at_ms_ >= kReconnectPauseMs;
}

// m_redis is overwritten, not released, so the client must hold no context of its own when this is
// called. The context keeps the time-outs its maker gave it.
void CRedisClient::attach(redisContext* ctx, const std::string& host, uint16_t port) {
  m_redis = ctx;
  host_ = host;
  port_ = port;
}

void CRedisClient::close() {
  release_context();
  host_.clear();
  password_.clear();
  port_ = 0;
  // Without this, usable_context would try to connect to the emptied address once the pause had
  // passed.
  lost_ = false;
  last_lost_ = false;
}

// With both pointers null the destructor frees nothing, so whoever else holds the context and the
// reply must release them.
void CRedisClient::reset() {
  m_redis = nullptr;
  reply_ = nullptr;
  host_.clear();
  port_ = 0;
}

// Text, buffer and get_int's integer are cleared before anything can fail, so the caller never
// reads old values after −1. Lists are not cleared: replies are appended to what they hold. ttl's
// integer and get's len change only on an accepted reply.
int CRedisClient::run(rule r, out_place out, const char* fmt, const std::vector<redis_arg>& args) {
  if (out.text) out.text->clear();
  if (out.integer && r == rule::get_int) *out.integer = 0;
  if (out.buf && out.size > 0) std::memset(out.buf, 0, static_cast<size_t>(out.size));
  const std::optional<std::vector<std::string>> argv = redis_format(fmt, args);
  if (!argv) {
    get_logger()->errorFmt("redis command does not match its arguments: %s", fmt ? fmt : "");
    return -1;
  }
  // Cleared only after the template matched: a mismatch returns earlier and leaves the flag of the
  // command before it.
  last_lost_ = false;
  redisContext* ctx = usable_context();
  if (!ctx) {
    last_lost_ = true;
    return -1;
  }
  reply_ = send_argv(ctx, *argv);
  if (!reply_) {
    last_lost_ = true;
    // A closed connection (a restarted server) is made again at once; a server that did
    // not answer in time is tried again after the pause, so a stall costs one time-out.
    const bool timed_out = ctx->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT ||
                                                        std::strstr(ctx->errstr, "temporarily unavailable") ||
                                                        std::strstr(ctx->errstr, "timed out"));
    if (timed_out) {
      // Logged before lose_connection, which frees ctx and its errstr.
      get_logger()->errorFmt("redis %s:%d does not answer: %s", host_.c_str(), static_cast<int>(port_), ctx->errstr);
      lose_connection();
    } else {
      (void)connect(host_, port_, password_);
    }
    return -1;
  }
  const int result = judge(r, reply_, out);
  freeReplyObject(reply_);
  // Nulled after the release, because the destructor frees whatever reply_ still points to.
  reply_ = nullptr;
  return result;
}

// The reply rules of the command operations: the accepted reply and its result, and the
// logs written for any other reply.
int CRedisClient::judge(rule r, const redisReply* reply, const out_place& out) {
  CLOG* log = get_logger();
  const int type = reply->type;
  const bool is_int = type == REDIS_REPLY_INTEGER;
  const bool is_nil = type == REDIS_REPLY_NIL;
  const bool is_str = type == REDIS_REPLY_STRING;
  const bool is_arr = type == REDIS_REPLY_ARRAY;
  const bool is_err = type == REDIS_REPLY_ERROR;
  const int integer = low32(reply->integer);
  // R: the error text of an error reply, else S.
  auto log_r = [&] {
    if (is_err) {
      log->errorFmt("err_code:%s", reply->str ? reply->str : "");
    } else {
      // __LINE__ is this lambda's own line for every rule that logs through it; the debug line
      // written just before names the command.
      REDIS_LOG_S(reply);
    }
  };
  // Returns the number of elements in the reply, not the number appended: three HMGET fields with
  // one nil append two texts and return 3. With skip_empty false a missing element becomes an
  // empty string, so positions match the reply.
  auto append_all = [&](bool skip_empty) {
    for (size_t i = 0; i < reply->elements; ++i) {
      const redisReply* e = reply->element[i];
      const bool has_text = e && e->type != REDIS_REPLY_NIL && e->str;
      if (skip_empty && (!has_text || e->len == 0)) continue;
      out.list->push_back(has_text ? std::string(e->str, e->len) : std::string());
    }
    return static_cast<int>(reply->elements);
  };
  // Does not check the size: each caller first compares the length with out.size. No terminator is
  // added, so a value that exactly fills the buffer ends without a zero byte.
  auto copy_to_buf = [&](const char* data, size_t len) {
    std::memcpy(out.buf, data, len);
    return static_cast<int>(len);
  };

  switch (r) {
    case rule::del:
      // Fits a command naming one key: removing two keys replies 2, which counts as a failure
      // here.
      if (is_int && (reply->integer == 0 || reply->integer == 1)) return 0;
      log->debugFmt("del reply info,type:%d,integer:%d, ", type, integer);
      REDIS_LOG_S(reply);
      return -1;
    case rule::exists:
      if (is_int) return integer;
      log->debugFmt("exists reply info,type:%d,integer:%d, ", type, integer);
      REDIS_LOG_S(reply);
      return -1;
    case rule::expect_one:
      return is_int && reply->integer == 1 ? 0 : -1;
    case rule::get_str:
      if (is_nil) return 0;
      if (!is_str) return -1;
      out.text->assign(reply->str, reply->len);
      return static_cast<int>(reply->len);
    case rule::get:
      if (is_nil) return 0;
      if (is_str) {
        // The buffer stays zero-filled when the value is too long; nothing is cut to fit.
        if (reply->len > static_cast<size_t>(out.size)) return -1;
        *out.len = copy_to_buf(reply->str, reply->len);
        return *out.len;
      }
      log->infoFmt("get reply info,type:%d,integer:%d, ", type, integer);
      REDIS_LOG_S(reply);
      return -1;
    case rule::get_int:
      if (is_nil) return 0;
      if (is_int) {
        *out.integer = integer;
        return 0;
      }
      // GET returns a stored number as text. strtoll reads the leading digits, so "12abc" gives 12
      // and "abc" gives 0, both with result 0.
      if (is_str) {
        *out.integer = low32(std::strtoll(std::string(reply->str, reply->len).c_str(), nullptr, 10));
        return 0;
      }
      return -1;
    case rule::hgetall:
    case rule::hmget: {
      const bool all = r == rule::hgetall;
      if (is_nil) {
        log->errorFmt(all ? "HGETALL:return value = NULL " : "HMGet:return value = NULL ");
        return 0;
      }
      if (is_arr) return append_all(true);
      log->debugFmt(all ? "HGETALL reply info,type:%d,integer:%lld," : "HMGet reply info,type:%d,integer:%lld,",
                    type, static_cast<long long>(reply->integer));
      log_r();
      return -1;
    }
    case rule::hget:
      if (is_nil) return 0;
      if (is_str) {
        if (reply->len > static_cast<size_t>(out.size)) {
          log->errorFmt("get binary reply info, buf len over flow ,buflen=%d,replay_len=%d", out.size,
                        static_cast<int>(reply->len));
          return -1;
        }
        return copy_to_buf(reply->str, reply->len);
      }
      log->debugFmt("HGet reply info,type:%d,integer:%d, ", type, integer);
      log_r();
      return -1;
    case rule::hincrby:
      if (is_int) return integer;
      if (is_err) log->errorFmt("err_code:%s", reply->str ? reply->str : "");
      return -1;
    case rule::sget:
      if (is_nil) return 0;
      // Empty elements are kept, so lists whose entries belong together by position, such as
      // members with scores, stay aligned.
      if (is_arr) return append_all(false);
      log->debugFmt("SGet reply info,type:%d,integer:%d", type, integer);
      REDIS_LOG_S(reply);
      return -1;
    case rule::hmget_buffer: {
      if (is_nil) return 0;
      if (is_arr) {
        // The first requested field's value, when it is a string that fits.
        const redisReply* first = reply->elements > 0 ? reply->element[0] : nullptr;
        // A nil field gives 0, the same result as an empty string.
        if (!first || first->type != REDIS_REPLY_STRING) return 0;
        if (first->len > static_cast<size_t>(out.size)) return -1;
        return copy_to_buf(first->str, first->len);
      }
      log->debugFmt("HMGet reply info,type:%d,integer:%d, ", type, integer);
      log_r();
      return -1;
    }
    case rule::expect_ok:
      return status_ok(reply) ? 0 : -1;
    case rule::hset:
      if (is_int && (reply->integer == 0 || reply->integer == 1)) return 0;
      log->debugFmt("HSet reply info, type:%d, integer:%d, ", type, integer);
      log_r();
      return -1;
    case rule::get_integer:
      return is_int ? integer : -1;
    case rule::int_command:
    // Both return the integer, but zrevrank fails without a log on a nil reply, which is Redis's
    // normal answer for a member that is not in the set.
    case rule::zrevrank:
      if (is_int) return integer;
      if (is_err) {
        log->errorFmt("err_code:%s ", reply->str ? reply->str : "");
      } else if (r == rule::int_command) {
        REDIS_LOG_S(reply);
      }
      return -1;
    case rule::expect_ok_len:
      // SET with NX replies nil when the key exists, giving 0; an "OK" reply gives its length, 2.
      if (is_nil) return 0;
      return status_ok(reply) ? static_cast<int>(reply->len) : -1;
    case rule::sismember:
      if (is_int) return integer;
      if (is_err) {
        log->debugFmt("err_code:%s \n", reply->str ? reply->str : "");
      } else {
        REDIS_LOG_S(reply);
      }
      return -1;
    case rule::smembers:
      if (is_nil) return 0;
      return is_arr ? append_all(true) : -1;
    case rule::srem:
      if (is_int) return integer;
      if (is_err) {
        log->errorFmt("err_code:%s", reply->str ? reply->str : "");
      } else {
        REDIS_LOG_S(reply);
      }
      return -1;
    case rule::ttl:
      // The value goes to the out parameter because TTL itself answers −1 for a key without expiry
      // and −2 for a missing key, which would be mistaken for a failure as a return value.
      if (is_int) {
        *out.integer = integer;
        return 0;
      }
      log->debugFmt("ttl reply info,type:%d,integer:%d, ", type, integer);
      REDIS_LOG_S(reply);
      return -1;
  }
  return -1;
}

// Leaves last_lost_ alone, so last_command_lost still speaks of the last command sent through run.
int CRedisClient::hget_field(const std::string& key, const std::string& field, char* buf, int size) {
  if (buf && size > 0) std::memset(buf, 0, static_cast<size_t>(size));
  if (!m_redis) return 0;
  redisReply* reply = send_argv(m_redis, {"HGET", key, field});
  if (!reply) return 0;
  int result = 0;
  if (reply->type == REDIS_REPLY_STRING && buf && reply->len <= static_cast<size_t>(size)) {
    std::memcpy(buf, reply->str, reply->len);
    result = static_cast<int>(reply->len);
  }
  freeReplyObject(reply);
  return result;
}

int CRedisClient::pipeline_get(int timeout_sec, int timeout_usec, const std::vector<std::string>& commands,
                               std::vector<std::string>& values, std::vector<bool>& found) {
  if (!m_redis) {
    // One entry per command is appended here as well, so the caller can index both vectors by
    // command without checking for a connection.
    for (size_t i = 0; i < commands.size(); ++i) {
      found.push_back(false);
      values.emplace_back();
    }
    return 0;
  }
  timeval tv{};
  tv.tv_sec = timeout_sec;
  tv.tv_usec = timeout_usec;
  redisSetTimeout(m_redis, tv);
  std::vector<bool> queued;
  for (const std::string& text : commands) {
    // The text is a literal command line: its words are arguments, never placeholders.
    std::vector<std::string> argv;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && is_blank(text[i])) ++i;
      size_t j = i;
      while (j < text.size() && !is_blank(text[j])) ++j;
      // Trailing blanks leave i equal to j at the end of the text, and no empty word is added.
      if (j > i) argv.push_back(text.substr(i, j - i));
      i = j;
    }
    bool ok = false;
    if (!argv.empty()) {
      std::vector<const char*> ptrs;
      std::vector<size_t> lens;
      for (const std::string& a : argv) {
        ptrs.push_back(a.data());
        lens.push_back(a.size());
      }
      // Only puts the command in hiredis's output buffer; the first redisGetReply below writes the
      // buffer out.
      ok = redisAppendCommandArgv(m_redis, static_cast<int>(argv.size()), ptrs.data(), lens.data()) == REDIS_OK;
    }
    // Remembers whether a reply is due. Replies arrive in command order without a tag, so reading
    // one for a blank command that was never queued would hand it the next command's value.
    queued.push_back(ok);
  }
  for (bool ok : queued) {
    void* raw = nullptr;
    if (ok && redisGetReply(m_redis, &raw) == REDIS_OK && raw) {
      redisReply* reply = static_cast<redisReply*>(raw);
      const bool is_str = reply->type == REDIS_REPLY_STRING;
      found.push_back(is_str);
      values.push_back(is_str ? std::string(reply->str) : std::string());
      freeReplyObject(reply);
    } else {
      found.push_back(false);
      values.emplace_back();
    }
  }
  return 0;
}
