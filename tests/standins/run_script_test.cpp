// scripts/run: its check mode, and a stop and restart that keeps the MongoDB data.
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

bool accepts(int port) {
  int fd = testsupport::connect_loopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

bool closes(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (accepts(port)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four distinct free ports: Redis, MongoDB, SQL Server and its control port.
    std::vector<int> taken;
    for (int* port : {&redis_port_, &mongo_port_, &sql_port_, &sql_control_port_}) {
      do *port = testsupport::free_port();
      while (std::find(taken.begin(), taken.end(), *port) != taken.end());
      taken.push_back(*port);
    }
  }
  static void SetUpTestSuite() { mongoc_init(); }
  static void TearDownTestSuite() { mongoc_cleanup(); }

  void start(ChildProcess& proc, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {"env",
                                     "REDIS_PORT=" + std::to_string(redis_port_),
                                     "MONGO_PORT=" + std::to_string(mongo_port_),
                                     "SQL_PORT=" + std::to_string(sql_port_),
                                     "SQL_CONTROL_PORT=" + std::to_string(sql_control_port_),
                                     "REDIS_PASSWORD=run-test-pass",
                                     testsupport::source_dir() + "/scripts/run",
                                     "--no-setup",
                                     "--run-dir",
                                     run_dir_.path(),
                                     "--build-dir",
                                     testsupport::binary_dir()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    proc.start(argv, run_dir_.path() + "/script.log");
  }

  // Runs one command through libmongoc on the stand-in that scripts/run started.
  bool mongo(const char* collection_op, bson_t* found = nullptr) {
    std::string uri = "mongodb://127.0.0.1:" + std::to_string(mongo_port_) + "/?serverSelectionTimeoutMS=5000";
    mongoc_client_t* client = mongoc_client_new(uri.c_str());
    mongoc_collection_t* coll = mongoc_client_get_collection(client, "game", "players");
    bson_error_t error;
    bool ok = false;
    if (std::string(collection_op) == "insert") {
      bson_t* doc = BCON_NEW("_id", BCON_UTF8("p1"), "gold", BCON_INT64(42));
      ok = mongoc_collection_insert_one(coll, doc, nullptr, nullptr, &error);
      bson_destroy(doc);
    } else {
      bson_t filter = BSON_INITIALIZER;
      mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
      const bson_t* doc;
      ok = mongoc_cursor_next(cursor, &doc);
      if (ok && found) bson_copy_to(doc, found);
      if (!ok) mongoc_cursor_error(cursor, &error);
      mongoc_cursor_destroy(cursor);
      bson_destroy(&filter);
    }
    if (!ok) ADD_FAILURE() << collection_op << ": " << error.message << "\n" << log();
    mongoc_collection_destroy(coll);
    mongoc_client_destroy(client);
    return ok;
  }

  std::string log() {
    std::string cmd = "cat " + run_dir_.path() + "/script.log " + run_dir_.path() + "/mongo/mongo.log";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      ::pclose(f);
    }
    return out;
  }

  testsupport::TempDir run_dir_;
  int redis_port_ = 0;
  int mongo_port_ = 0;
  int sql_port_ = 0;
  int sql_control_port_ = 0;
};

TEST_F(RunScript, CheckStartsAndStopsEverything) {
  ChildProcess proc;
  start(proc, {"--check"});
  EXPECT_EQ(proc.wait(120s), 0);
  EXPECT_FALSE(accepts(redis_port_));
  EXPECT_FALSE(accepts(mongo_port_));
  EXPECT_FALSE(accepts(sql_port_));
}

TEST_F(RunScript, MongoDataSurvivesARestart) {
  {
    ChildProcess first;
    start(first);
    ASSERT_TRUE(testsupport::wait_for_port(mongo_port_, 60s));
    ASSERT_TRUE(testsupport::wait_for_port(redis_port_, 60s));
    ASSERT_TRUE(mongo("insert"));
    first.stop(20s);
  }
  // Stopping the script stops the services it started.
  EXPECT_TRUE(closes(redis_port_, 10s));
  EXPECT_TRUE(closes(mongo_port_, 10s));

  ChildProcess second;
  start(second);
  ASSERT_TRUE(testsupport::wait_for_port(mongo_port_, 60s));
  bson_t found = BSON_INITIALIZER;
  ASSERT_TRUE(mongo("find", &found));
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, &found, "gold"));
  EXPECT_TRUE(BSON_ITER_HOLDS_INT64(&it));
  EXPECT_EQ(bson_iter_int64(&it), 42);
  bson_destroy(&found);
  second.stop(20s);
  EXPECT_TRUE(closes(mongo_port_, 10s));
}

}  // namespace
