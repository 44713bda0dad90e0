// CRedisClient against a real redis-server: login results, the reply rules of the
// command operations, argument safety, reconnecting after a dropped connection, failing
// fast after a stalled one, and the writer that keeps changes while Redis is away.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture_logger.h"
#include "services.h"
#include "sshare/db/redis_base.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"

namespace {

using persist_test::capture_logger;

// One server serves the whole suite, while each test gets a fixture object of its own with a new
// logger and a new client. Tests share the server's data, and the flush in SetUp is what separates
// them.
class RedisClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testsupport::RedisServer>(); }
  // Ends the server with the suite rather than leaving it to the destruction of statics at program
  // exit.
  static void TearDownTestSuite() { server_.reset(); }

  // A fatal failure here makes gtest skip the test body, so tests can rely on a logged-in client
  // and an empty database. The log is cleared last because a successful connect writes a line of
  // its own.
  void SetUp() override {
    ASSERT_EQ(client_.connect(server_->host(), port(), server_->password()), 0);
    ASSERT_EQ(client_.expect_ok("FLUSHALL"), 0);
    log_.clear();
  }
  static uint16_t port() { return static_cast<uint16_t>(server_->port()); }

  // Puts test data in place over a connection of its own.
  static void run_raw(const std::vector<std::string>& argv) {
    // Goes through hiredis directly, so the test data depends neither on the client under test nor
    // on its log.
    redisContext* ctx = redisConnect("127.0.0.1", port());
    // hiredis can return null or a context with err set, so both are checked. A failed assertion
    // leaves this helper but does not stop the calling test.
    ASSERT_TRUE(ctx && !ctx->err);
    freeReplyObject(redisCommand(ctx, "AUTH %s", server_->password().c_str()));
    // Pointers and lengths are passed side by side, so blanks and empty values, such as the empty
    // f2 in the HGETALL case, arrive unchanged. The pointers borrow from argv, which outlives the
    // call.
    std::vector<const char*> ptrs;
    std::vector<size_t> lens;
    for (const std::string& a : argv) {
      ptrs.push_back(a.data());
      lens.push_back(a.size());
    }
    // The reply is dropped unread, so a mistyped setup command shows up later as a wrong result of
    // its case.
    freeReplyObject(redisCommandArgv(ctx, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
    redisFree(ctx);
  }

  static std::unique_ptr<testsupport::RedisServer> server_;
  // Declared before client_, so the logger exists when the client is constructed and is destroyed
  // after it.
  capture_logger log_;
  CRedisClient client_;
};
std::unique_ptr<testsupport::RedisServer> RedisClientTest::server_;

TEST_F(RedisClientTest, ConnectResultsAndLogLines) {
  struct Case {
    const char* name;
    bool live_port;
    std::string password;
    int result;
    std::string log_line;
    // Tells whether the link is up, not whether the login worked: after a refused password connect
    // answers -1, yet isConnected stays true.
    bool connected_after;
  };
  const testsupport::ReservedPort dead_port;  // nothing listens there
  const std::vector<Case> cases = {
      {"right password", true, server_->password(), 0, "E redis connect success[" + std::to_string(port()) + "]!", true},
      {"wrong password", true, "not-the-password", -1, "E redis passwd assert fail!!!!!!", true},
      {"empty password", true, "", -1, "E redis passwd assert fail!!!!!!", true},
      {"nobody listening", false, server_->password(), -1, "E m_redis->err=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new logger for each case, so a line written by an earlier case cannot satisfy the check.
    capture_logger log;
    CRedisClient cli;
    EXPECT_FALSE(cli.isConnected());
    const uint16_t p = c.live_port ? port() : static_cast<uint16_t>(dead_port.port());
    EXPECT_EQ(cli.connect("127.0.0.1", p, c.password), c.result);
    // The message looks at lines()[0] only after the empty check, since a case that logged nothing
    // would index past the end.
    EXPECT_TRUE(log.has(c.log_line)) << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_EQ(cli.isConnected(), c.connected_after);
  }
}

TEST_F(RedisClientTest, NoConnectionSendsNothing) {
  CRedisClient never;
  std::vector<std::string> list;
  // A client that was not connected answers -1 and leaves the output list as it was.
  EXPECT_EQ(never.int_command("INCR %s", "k"), -1);
  EXPECT_EQ(never.SGet(list, "SMEMBERS ctrIDList"), -1);
  EXPECT_TRUE(list.empty());
  // Asks through the connected client: had the INCR above reached the server, k would now exist
  // and the answer would be 1.
  EXPECT_EQ(client_.get_integer("EXISTS %s", "k"), 0);
}

TEST_F(RedisClientTest, RefusedLoginMeetsErrorReplies) {
  capture_logger log;
  CRedisClient cli;
  // The refused login leaves the link open, so the next command does reach the server and comes
  // back as an error reply rather than failing locally.
  ASSERT_EQ(cli.connect("127.0.0.1", port(), "wrong"), -1);
  EXPECT_EQ(cli.int_command("INCR %s", "k"), -1);
  EXPECT_TRUE(log.has_prefix("E err_code:NOAUTH"));
}

// One case: data put in place first, the operation, its result, what it delivered and the
// exact log lines it wrote.
struct ReplyCase {
  const char* name;
  std::vector<std::vector<std::string>> setup;
  // Receives the fixture's client and the list that is later compared with delivered. Operations
  // that return their value in another way push it there as text.
  std::function<int(CRedisClient&, std::vector<std::string>&)> run;
  int result;
  std::vector<std::string> delivered;
  // The number and order of the lines must match exactly, but each expected text is compared as a
  // prefix of the line written.
  std::vector<std::string> logs;
};

// Stops at "line:" because the number after it moves with each edit of the client source. The
// prefix comparison in the loop accepts whatever follows.
std::string s_line(int len) { return "E strlen:" + std::to_string(len) + " file:server/sshare/redis_base.cpp line:"; }

TEST_F(RedisClientTest, ReplyRules) {
  // Results follow the client's own rules, not the raw reply. Deleting two keys gives -1 and two
  // log lines, although the server answers 2, so -1 there does not mean that the keys remain. HSet
  // of a new field gives 0 where the server answers 1. For zrevrank, member 8 with score 30 has
  // rank 0 and member 7 with score 10 has rank 1. The zadd score of 5000000000 does not fit in 32
  // bits, hence %lld.
  const std::vector<ReplyCase> cases = {
      {"del of an absent key", {}, [](CRedisClient& c, auto&) { return c.del("del %s", "nokey"); }, 0, {}, {}},
      {"del of two keys", {{"SET", "a", "1"}, {"SET", "b", "2"}},
       [](CRedisClient& c, auto&) { return c.del("DEL %s %s", "a", "b"); }, -1, {},
       {"D del reply info,type:3,integer:2, ", s_line(0)}},
      {"exists", {{"SET", "a", "1"}}, [](CRedisClient& c, auto&) { return c.exists("EXISTS %s", "a"); }, 1, {}, {}},
      {"zrevrange withscores alternates members and scores",
       {{"ZADD", "gp", "10", "7"}, {"ZADD", "gp", "30", "8"}},
       [](CRedisClient& c, auto& out) { return c.zrevrange(out, "zrevrange %s %d %d withscores", "gp", 0, -1); }, 4,
       {"8", "30", "7", "10"}, {}},
      {"zadd with a 64-bit score", {}, [](CRedisClient& c, auto&) { return c.zadd("zadd %s %lld %d", "gp", 5000000000LL, 9); },
       1, {}, {}},
      {"zrevrank of a member", {{"ZADD", "9", "10", "7"}, {"ZADD", "9", "30", "8"}},
       [](CRedisClient& c, auto&) { return c.zrevrank("ZREVRANK %d %d", 9, 7); }, 1, {}, {}},
      {"zrevrank of an absent member is -1 without a log", {{"ZADD", "9", "10", "7"}},
       [](CRedisClient& c, auto&) { return c.zrevrank("ZREVRANK %d %d", 9, 12345); }, -1, {}, {}},
      {"HSet of a new field", {}, [](CRedisClient& c, auto&) { return c.HSet("HSet %d %s %d", 42, "kills", 3); }, 0, {}, {}},
      {"HSet on a key of another type", {{"SET", "42", "x"}},
       [](CRedisClient& c, auto&) { return c.HSet("HSet %d %s %d", 42, "kills", 3); }, -1, {},
       {"D HSet reply info, type:6, integer:0, ",
        "E err_code:WRONGTYPE Operation against a key holding the wrong kind of value"}},
      {"HGET as text", {{"HSET", "42", "kills", "17"}},
       [](CRedisClient& c, auto& out) {
         std::string v;
         // The return value is the length of the text, 2 for "17", while the text itself arrives
         // in v.
         const int r = c.hget_str(v, "HGET %d %s", 42, "kills");
         out.push_back(v);
         return r;
       },
       2, {"17"}, {}},
      {"HINCRBY", {{"HSET", "42", "kills", "17"}},
       [](CRedisClient& c, auto&) { return c.hincrby("HINCRBY %d %s %d", 42, "kills", 5); }, 22, {}, {}},
      {"HINCRBY of a text value logs the error", {{"HSET", "42", "kills", "abc"}},
       [](CRedisClient& c, auto&) { return c.hincrby("HINCRBY %d %s %d", 42, "kills", 5); }, -1, {},
       {"E err_code:ERR hash value is not an integer"}},
      {"HGETALL skips an empty value but counts it", {{"HSET", "h", "f1", "v1"}, {"HSET", "h", "f2", ""}},
       [](CRedisClient& c, auto& out) { return c.HGETALL(out, "HGETALL %s", "h"); }, 4, {"f1", "v1", "f2"}, {}},
      {"SMEMBERS of the control list", {{"SADD", "ctrIDList", "5"}},
       [](CRedisClient& c, auto& out) { return c.SGet(out, "SMEMBERS ctrIDList"); }, 1, {"5"}, {}},
      {"smembers of an absent set", {}, [](CRedisClient& c, auto& out) { return c.smembers(out, "SMEMBERS %s", "none"); }, 0, {}, {}},
      {"SISMEMBER of a reload table", {{"SADD", "reloadList", "Fish_BaseInfo"}},
       [](CRedisClient& c, auto&) { return c.sismember("SISMEMBER reloadList %s", "Fish_BaseInfo"); }, 1, {}, {}},
      {"SREM of a reload table", {{"SADD", "reloadList", "Fish_BaseInfo"}},
       [](CRedisClient& c, auto&) { return c.srem("SREM reloadList %s", "Fish_BaseInfo"); }, 1, {}, {}},
      {"int_command on a status reply logs S", {},
       [](CRedisClient& c, auto&) { return c.int_command("SET %s %s", "k", "v"); }, -1, {}, {s_line(2)}},
      {"expect_ok_len", {}, [](CRedisClient& c, auto&) { return c.expect_ok_len("SET %s %s", "k", "v"); }, 2, {}, {}},
      {"expect_one", {}, [](CRedisClient& c, auto&) { return c.expect_one("SADD %s %s", "s", "m"); }, 0, {}, {}},
      {"ttl", {{"SET", "t", "v", "EX", "100"}},
       [](CRedisClient& c, auto& out) {
         // The seconds arrive in t and the return value is just a status. Starting from -5 makes
         // an untouched t show up as "-5" in the comparison.
         int t = -5;
         const int r = c.ttl(t, "TTL %s", "t");
         // The server counts down between SET and TTL, so any value from 1 to 100 passes.
         out.push_back(t > 0 && t <= 100 ? "positive" : std::to_string(t));
         return r;
       },
       0, {"positive"}, {}},
      {"get_int of a text value", {{"SET", "n", "  -12abc"}},
       [](CRedisClient& c, auto& out) {
         // Starts at 99 to prove that v is written. Parsing skips the leading blanks of "  -12abc"
         // and stops at the a, which gives -12.
         int v = 99;
         const int r = c.get_int(v, "GET %s", "n");
         out.push_back(std::to_string(v));
         return r;
       },
       0, {"-12"}, {}},
      {"a blank and a % in an argument stay inside it", {},
       [](CRedisClient& c, auto& out) {
         // The format has to be split into arguments before the values go in. If the finished text
         // were split at blanks, "a b%s %d" would turn into three arguments and its % signs could
         // be taken for placeholders. Reading the hash back shows one field with its name
         // unchanged.
         const int r = c.HSet("HSet %d %s %d", 7, "a b%s %d", 1);
         c.HGETALL(out, "HGETALL %d", 7);
         return r;
       },
       0, {"a b%s %d", "1"}, {}},
      {"placeholders that do not match the arguments send nothing", {},
       [](CRedisClient& c, auto&) { return c.int_command("INCR %d", "text"); }, -1, {},
       {"E redis command does not match its arguments: INCR %d"}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases reuse keys such as 42 and h with other types and values, so each one starts from an
    // empty database.
    ASSERT_EQ(client_.expect_ok("FLUSHALL"), 0);
    for (const auto& cmd : c.setup) run_raw(cmd);
    // Cleared after the setup, so the lines counted below come from the operation alone.
    log_.clear();
    std::vector<std::string> delivered;
    EXPECT_EQ(c.run(client_, delivered), c.result);
    EXPECT_EQ(delivered, c.delivered);
    std::vector<std::string> logs = log_.lines();
    // Fatal on purpose: the loop below indexes c.logs by the position in logs and would run past
    // its end if the counts differed.
    ASSERT_EQ(logs.size(), c.logs.size());
    for (size_t i = 0; i < logs.size(); ++i) {
      // S lines end with the logging statement's line number.
      EXPECT_EQ(logs[i].substr(0, c.logs[i].size()), c.logs[i]);
    }
  }
}

TEST_F(RedisClientTest, BuffersAreZeroFilledAndBounded) {
  ASSERT_EQ(client_.expect_ok("SET %s %s", "v", "hello"), 0);
  ASSERT_EQ(client_.HSet("HSET %s %s %s", "h", "f", "hello"), 0);
  struct Case {
    const char* name;
    int size;
    int result;
    std::string content;
  };
  // The value has five bytes. A buffer of five takes it whole, with no room asked for a
  // terminator; a buffer of four gets nothing, not a cut-off text.
  for (const Case& c : std::vector<Case>{{"exact size", 5, 5, "hello"}, {"one byte short", 4, -1, ""}}) {
    SCOPED_TRACE(c.name);
    char buf[8];
    // Filling with x makes both effects visible: zeroed bytes stand out, and the byte just past
    // the given size has to keep its x. The array has eight bytes, so that guard byte exists for
    // both sizes.
    std::memset(buf, 'x', sizeof buf);
    int len = -7;
    EXPECT_EQ(client_.get(buf, c.size, len, "GET %s", "v"), c.result);
    EXPECT_EQ(std::string(buf, c.content.size()), c.content);
    // For size 5 the loop does nothing, since the text fills the buffer. For size 4 all four bytes
    // must be zero.
    for (int i = static_cast<int>(c.content.size()); i < c.size; ++i) EXPECT_EQ(buf[i], '\0');
    EXPECT_EQ(buf[c.size], 'x');

    log_.clear();
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(client_.HGet(buf, c.size, "HGET %s %s", "h", "f"), c.result);
    // The overflow line must appear for the short buffer and be absent for the exact one. The log
    // was cleared before HGet, so a line from the get above does not count.
    EXPECT_EQ(log_.has("E get binary reply info, buf len over flow ,buflen=4,replay_len=5"), c.result < 0);

    std::memset(buf, 'x', sizeof buf);
    // This form takes key and field directly and reports a buffer that is too small as 0, where
    // get and HGet answer -1.
    EXPECT_EQ(client_.hget_field("h", "f", buf, c.size), c.result < 0 ? 0 : c.result);
    EXPECT_EQ(buf[c.size], 'x');
  }
}

TEST_F(RedisClientTest, PipelineReadsEveryReplyInOrder) {
  ASSERT_EQ(client_.expect_ok("SET %s %s", "a", "1"), 0);
  ASSERT_EQ(client_.expect_ok("SET %s %s", "c", "3%d"), 0);
  std::vector<std::string> values;
  std::vector<bool> found;
  // The call answers 0 even though b is absent and SADD returns an integer: a missing value is not
  // a failure of the pipeline.
  EXPECT_EQ(client_.pipeline_get(1, 0, {"GET a", "GET b", "GET c", "SADD s x"}, values, found), 0);
  // Both of those leave an empty text in their place, so positions stay in line with the commands.
  // Callers need found to tell such a gap from a value.
  EXPECT_EQ(values, (std::vector<std::string>{"1", "", "3%d", ""}));
  EXPECT_EQ(found, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RedisClientTest, DroppedConnectionFailsOnceThenReconnects) {
  ASSERT_EQ(client_.HSet("HSet %d %s %d", 1, "f", 1), 0);
  server_->restart();
  // Cleared so that the success line checked below must come from the failing call itself.
  log_.clear();
  // The command that meets the dead link answers -1, but the client connects and logs in again
  // before returning. The caller has to send the change again if it still matters.
  EXPECT_EQ(client_.HSet("HSet %d %s %d", 1, "f", 2), -1);
  EXPECT_TRUE(log_.has("E redis connect success[" + std::to_string(port()) + "]!"));
  EXPECT_TRUE(client_.isConnected());
  EXPECT_EQ(client_.HSet("HSet %d %s %d", 1, "f", 3), 0);
}

TEST_F(RedisClientTest, CachesAreDistinctSingletons) {
  EXPECT_EQ(task_cache::get_instance(), task_cache::get_instance());
  // The caches are different types, so their pointers are compared through the common base class.
  EXPECT_NE(static_cast<CRedisClient*>(task_cache::get_instance()),
            static_cast<CRedisClient*>(rank_cache::get_instance()));
  EXPECT_NE(static_cast<CRedisClient*>(global_cache::get_instance()),
            static_cast<CRedisClient*>(grandprix_cache::get_instance()));
  // Fetching an instance does not connect it. The instance is shared by the whole process, so this
  // holds only while no earlier test has connected it.
  EXPECT_FALSE(task_cache::get_instance()->isConnected());
}

TEST_F(RedisClientTest, AStalledServerCostsOneTimeOutThenCommandsFailAtOnce) {
  // The setting is static and applies to clients in general, so it is made before cli connects and
  // put back at the end; otherwise later tests would run with 300 ms limits.
  CRedisClient::set_timeouts({300, 300});
  CRedisClient cli;
  ASSERT_EQ(cli.connect(server_->host(), port(), server_->password()), 0);
  server_->pause();
  // Measured with the steady clock, which a change of the system time does not disturb.
  auto timed = [&] {
    const auto started = std::chrono::steady_clock::now();
    const int result = cli.hincrby("HINCRBY %s %s %d", "h", "f", 1);
    return std::make_pair(result, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  };
  // The first call waits out the command time-out. The second falls into the pause before the next
  // reconnect and fails without waiting, so the order of the two calls matters.
  const auto [first, first_s] = timed();
  const auto [second, second_s] = timed();
  // The server runs again before the checks, so it is left usable whatever their outcome.
  server_->resume();
  EXPECT_EQ(first, -1);
  EXPECT_TRUE(cli.last_command_lost());
  EXPECT_EQ(second, -1);
  EXPECT_TRUE(cli.last_command_lost());
  EXPECT_LT(first_s, 5.0) << "the command time-out, not the server's silence";
  // Compared with the first call rather than a fixed limit, so a slow machine does not upset it.
  EXPECT_LT(second_s, first_s) << "no second wait while the reconnect pause runs";
  CRedisClient::set_timeouts({redis_timeouts::kDefaultConnectMs, redis_timeouts::kDefaultCommandMs});
}

TEST_F(RedisClientTest, TheWriterKeepsChangesWhileRedisIsAwayAndSendsThemWhenItReturns) {
  // The writer gets its own address and password and so works over a connection separate from
  // client_.
  redis_worker writer(server_->host(), port(), server_->password());
  writer.start();
  auto add = [&](int n) {
    // n is captured by value because the change may run long after add has returned.
    writer.post("add " + std::to_string(n), [n](CRedisClient& c) {
      (void)c.hincrby("HINCRBY %s %s %d", "kept", "f", n);
      // False means that the command was lost and the writer must keep the change and try again.
      // An error reply from the server counts as done, since repeating it would not help.
      return !c.last_command_lost();
    });
  };
  add(1);
  // Waits for the queue to empty, which puts the first change in the old server's data before that
  // server stops.
  ASSERT_TRUE(writer.settle(std::chrono::seconds(10)));
  server_->stop();
  for (int n : {2, 3, 4}) add(n);
  // Here the time running out is the expected result: with no server the three changes cannot
  // leave the queue.
  EXPECT_FALSE(writer.settle(std::chrono::milliseconds(1500)));
  EXPECT_GE(writer.waiting(), 3u);
  server_->restart();  // empty again
  ASSERT_TRUE(writer.settle(std::chrono::seconds(20)));
  // The fixture's own client lost its link as well, and without this its first command would
  // answer -1.
  ASSERT_EQ(client_.reconnect(), 0);
  std::string value;
  EXPECT_GT(client_.hget_str(value, "HGET %s %s", "kept", "f"), 0);
  // The first change vanished with the old data, so the sum is 2 + 3 + 4 = 9. A dropped change
  // would give less, and one applied twice would give more.
  EXPECT_EQ(value, "9") << "the changes made while it was away, in full";
}

// A read through the writer runs after the changes posted before it and answers only at a
// pump on the calling thread; a failed command answers nothing.
TEST_F(RedisClientTest, TheWritersReadAnswersAtALaterPumpAfterEarlierChanges) {
  redis_worker writer(server_->host(), port(), server_->password());
  writer.start();
  writer.post("sadd", [](CRedisClient& c) {
    (void)c.int_command("SADD %s %s", "watched", "41");
    return !c.last_command_lost();
  });
  std::vector<std::string> seen;
  int answers = 0;
  auto read = [&](const char* command) {
    // The outer function runs the command on the writer's connection and returns a second function
    // that delivers the result. command is captured by value because it is a parameter that is
    // gone once read returns.
    writer.read(command, [&, command](CRedisClient& c) -> redis_worker::answer_fn {
      std::vector<std::string> members;
      // An empty function means there is nothing to deliver, so the pump has no answer to run for
      // a failed command.
      if (c.smembers(members, command, "watched") < 0) return {};
      // members is copied into the answer because it is local to the read and gone by the time of
      // the pump. seen and answers are touched only inside the pump, on the test's thread, and so
      // need no lock.
      return [&, members] {
        seen = members;
        ++answers;
      };
    });
  };
  // Queued behind the SADD, so it must already find the member 41.
  read("SMEMBERS %s");
  read("HGETALL %s");  // the wrong type: an error reply, no answer
  // Once settled, both reads have run against Redis, so the zero below shows that answers are held
  // back, not that the reads are late.
  ASSERT_TRUE(writer.settle(std::chrono::seconds(10)));
  EXPECT_EQ(answers, 0) << "answers wait for the pump";
  writer.pump();
  // One answer for two reads: the HGETALL on a set failed and delivered nothing.
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(seen, std::vector<std::string>{"41"});
}

}  // namespace
