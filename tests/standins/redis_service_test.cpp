// The real redis-server the tests start: AUTH, and the sorted sets, hashes and sets the
// caches use, through hiredis.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "services.h"

namespace redis_service_test {

// Checks a live redis-server through hiredis, with contexts and replies held in smart pointers
// that free them. Commands go through run(), which blocks for the reply, and strings() turns array
// replies into values. Except for the login test, each test opens its own connection with authed()
// and first deletes its key, because the server is shared and keeps data between tests.
struct ContextFree {
  void operator()(redisContext* c) const { redisFree(c); }
};
struct ReplyFree {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// The server object is created on the first call and lives until the program ends, so all tests
// use the same one.
testsupport::RedisServer& server() {
  static testsupport::RedisServer redis;
  return redis;
}

// Does not log in, because the Auth test needs a connection that has not been authenticated.
// hiredis reports failure either as a null context or through err, so both are checked.
Context connect() {
  Context c(redisConnect(server().host().c_str(), server().port()));
  EXPECT_TRUE(c && !c->err) << (c ? c->errstr : "no context");
  return c;
}

// Passes lengths next to the pointers, so arguments may contain NUL bytes. The pointers refer to
// argv and are needed only until the call returns. The reply is null when the connection fails.
Reply run(redisContext* c, const std::vector<std::string>& argv) {
  std::vector<const char*> args;
  std::vector<size_t> lens;
  for (const auto& a : argv) {
    args.push_back(a.data());
    lens.push_back(a.size());
  }
  return Reply(static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), args.data(), lens.data())));
}

std::vector<std::string> strings(const redisReply* r) {
  std::vector<std::string> out;
  // A null or non-array reply gives an empty list. Elements must be strings; they are copied by
  // length, so the reply can be freed afterwards.
  for (size_t i = 0; r && r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
    out.emplace_back(r->element[i]->str, r->element[i]->len);
  return out;
}

Context authed() {
  Context c = connect();
  Reply r = run(c.get(), {"AUTH", server().password()});
  EXPECT_TRUE(r && r->type == REDIS_REPLY_STATUS) << (r ? r->str : "no reply");
  return c;
}

// All steps share one connection: a refused command and a wrong password must not stop the right
// password from working on it.
TEST(RedisService, Auth) {
  Context c = connect();
  Reply denied = run(c.get(), {"GET", "k"});
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->type, REDIS_REPLY_ERROR);
  EXPECT_EQ(std::string(denied->str).rfind("NOAUTH", 0), 0u) << denied->str;

  Reply wrong = run(c.get(), {"AUTH", "not-the-password"});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->type, REDIS_REPLY_ERROR);
  EXPECT_NE(std::string(wrong->str).find("WRONGPASS"), std::string::npos) << wrong->str;

  Reply right = run(c.get(), {"AUTH", server().password()});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->type, REDIS_REPLY_STATUS);
  EXPECT_STREQ(right->str, "OK");
  Reply ping = run(c.get(), {"PING"});
  EXPECT_STREQ(ping->str, "PONG");
}

TEST(RedisService, SortedSet) {
  Context c = authed();
  run(c.get(), {"DEL", "rank"});
  Reply added = run(c.get(), {"ZADD", "rank", "30", "carol", "10", "alice", "20", "bob"});
  EXPECT_EQ(added->integer, 3);
  // alice rises from 10 to 25, which puts her between carol with 30 and bob with 20.
  run(c.get(), {"ZINCRBY", "rank", "15", "alice"});
  EXPECT_EQ(strings(run(c.get(), {"ZREVRANGE", "rank", "0", "-1"}).get()),
            (std::vector<std::string>{"carol", "alice", "bob"}));
  // Both bounds are inclusive, so the scores 20 and 25 are found, lowest first.
  EXPECT_EQ(strings(run(c.get(), {"ZRANGEBYSCORE", "rank", "20", "25"}).get()),
            (std::vector<std::string>{"bob", "alice"}));
  // Ranks count from 0 at the highest score, so third place is 2.
  EXPECT_EQ(run(c.get(), {"ZREVRANK", "rank", "bob"})->integer, 2);
  EXPECT_STREQ(run(c.get(), {"ZSCORE", "rank", "alice"})->str, "25");
  EXPECT_EQ(run(c.get(), {"ZCARD", "rank"})->integer, 3);
}

TEST(RedisService, Hash) {
  Context c = authed();
  run(c.get(), {"DEL", "player:7"});
  // The explicit length keeps the NUL and the x; without it the string would end after "n".
  run(c.get(), {"HSET", "player:7", "gold", "100", "name", std::string("n\0x", 3)});
  EXPECT_EQ(run(c.get(), {"HINCRBY", "player:7", "gold", "-30"})->integer, 70);
  Reply name = run(c.get(), {"HGET", "player:7", "name"});
  EXPECT_EQ(std::string(name->str, name->len), std::string("n\0x", 3));
  // The reply lists fields and values in turn, so two fields give four elements.
  EXPECT_EQ(strings(run(c.get(), {"HGETALL", "player:7"}).get()).size(), 4u);
  run(c.get(), {"HDEL", "player:7", "gold"});
  EXPECT_EQ(run(c.get(), {"HEXISTS", "player:7", "gold"})->integer, 0);
}

TEST(RedisService, Set) {
  Context c = authed();
  run(c.get(), {"DEL", "reloadList"});
  // The repeated name is not counted: SADD returns the number of new members.
  EXPECT_EQ(run(c.get(), {"SADD", "reloadList", "Fish_FishCFG", "M_ItemCFG", "Fish_FishCFG"})->integer, 2);
  EXPECT_EQ(run(c.get(), {"SISMEMBER", "reloadList", "M_ItemCFG"})->integer, 1);
  auto members = strings(run(c.get(), {"SMEMBERS", "reloadList"}).get());
  // SMEMBERS promises no order, so the names are sorted before the comparison.
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<std::string>{"Fish_FishCFG", "M_ItemCFG"}));
  EXPECT_EQ(run(c.get(), {"SREM", "reloadList", "M_ItemCFG"})->integer, 1);
  EXPECT_EQ(run(c.get(), {"SCARD", "reloadList"})->integer, 1);
}

}  // namespace redis_service_test
