// scripts/run: its check mode, a stop and restart that keeps the MongoDB data, and kept
// configuration files that follow the embedded services to other ports.
#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mongoc/mongoc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_client.h"
#include "http_client.h"
#include "services.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;

// Makes one connection attempt and drops it at once. A port that is bound but not listening
// refuses the attempt and so gives false.
bool accepts(int port) {
  int fd = testsupport::connect_loopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Connects again every 50 ms until an attempt fails. The port is tried before the clock is looked
// at, so even a zero limit makes one attempt, and a port already closed returns true without
// sleeping.
bool closes(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (accepts(port)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// search in the caller and not as an error here.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds what has to outlive a single run of the script: the run directory and the port numbers.
// Each start() in a test passes both again, so a second run finds the files and data of the first.
class RunScript : public ::testing::Test {
 protected:
  void SetUp() override { pick_ports(); }

  // A port for every service and both programs, none used before in this test, reserved
  // for them until the test ends (also across the script's restarts): the script must know
  // them before it starts anything, and the tests never use the defaults, which anything
  // else on the machine may hold.
  void pick_ports() {
    for (int* port : {&redis_port_, &mongo_port_, &sql_port_, &sql_control_port_, &host_port_, &portico_port_})
      *port = reserved_.emplace_back(std::make_unique<testsupport::ReservedPort>(true))->port();
  }
  // libmongoc must be initialised before its first use and cannot be initialised again after
  // mongoc_cleanup, so the pair brackets the whole suite and not each test.
  static void SetUpTestSuite() { mongoc_init(); }
  static void TearDownTestSuite() { mongoc_cleanup(); }

  // Runs the script through env, which keeps the settings out of the test's own environment. It
  // does not wait for the services: callers wait for the exit with --check, and otherwise for a
  // port or a log line.
  void start(ChildProcess& proc, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {"env",
                                     "REDIS_PORT=" + std::to_string(redis_port_),
                                     "MONGO_PORT=" + std::to_string(mongo_port_),
                                     "SQL_PORT=" + std::to_string(sql_port_),
                                     "SQL_CONTROL_PORT=" + std::to_string(sql_control_port_),
                                     "HOST_PORT=" + std::to_string(host_port_),
                                     "PORTICO_PORT=" + std::to_string(portico_port_),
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
      // The document belongs to the cursor and goes with it, so it is copied out before the cursor
      // is destroyed; the caller then owns the copy.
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

  // Gives the script's output followed by MongoDB's log, so a search covers both. A file that does
  // not exist yet adds nothing, because cat complains on stderr and popen reads only stdout.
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

  std::string file(const std::string& name) { return run_dir_.path() + "/" + name; }

  testsupport::TempDir run_dir_;
  std::vector<std::unique_ptr<testsupport::ReservedPort>> reserved_;
  int redis_port_ = 0;
  int mongo_port_ = 0;
  int sql_port_ = 0;
  int sql_control_port_ = 0;
  int host_port_ = 0;
  int portico_port_ = 0;
};

TEST_F(RunScript, CheckStartsAndStopsEverything) {
  ChildProcess proc;
  start(proc, {"--check"});
  EXPECT_EQ(proc.wait(120s), 0) << log();
  const std::string out = log();
  // The newline in the searched text pins the end of the number, so port 4000 is not found inside
  // 40001.
  for (int port : {redis_port_, mongo_port_, sql_port_, host_port_, portico_port_})
    EXPECT_NE(out.find("127.0.0.1:" + std::to_string(port) + "\n"), std::string::npos) << port << "\n" << out;
  EXPECT_NE(out.find("run: ready\nrun: check passed\n"), std::string::npos) << out;
  for (int port : {redis_port_, mongo_port_, sql_port_, host_port_, portico_port_}) EXPECT_FALSE(accepts(port)) << port;
  // A new host.conf gives a new player gold to try every room, and names the text table.
  const std::string host_conf = read_text(file("host/host.conf"));
  // One nonzero digit and at least six more means a start_gold of 1000000 or above, and the
  // comment line has to stand directly over the setting.
  EXPECT_TRUE(std::regex_search(host_conf, std::regex("\n# [^\n]*trying the game[^\n]*\nstart_gold=[1-9][0-9]{6,}\n")))
      << host_conf;
  EXPECT_NE(host_conf.find("\nstart_diamonds="), std::string::npos) << host_conf;
  EXPECT_NE(host_conf.find("\ntext_table=../host_texts.txt\n"), std::string::npos) << host_conf;
  EXPECT_TRUE(std::ifstream(file("host_texts.txt")).good()) << "the shipped text table is linked";
}

// A socket on a port of 127.0.0.1 that the kernel chooses, bound (not to be shared) and,
// when `listen` is set, listening; -1 on failure. *port is the port.
int hold_port(int* port, bool listen) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // The port in addr is still 0 at the bind, which makes the kernel choose one; getsockname then
  // writes the chosen number into addr. The chain stops at the first call that fails.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listen && ::listen(fd, 4) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Both cases hold portico's port, and in both the script must exit with 1, name portico and stop
// what else it started. The other ports stay the ones from SetUp, so only portico's is in the way.
TEST_F(RunScript, CheckFailsNamingTheProgramWhosePortIsHeld) {
  struct Case {
    const char* name;
    bool listen;       // a listener is seen before the start; a bound socket only by the bind
    std::string line;  // what the script says
  };
  const Case cases[] = {
      {"listening", true, "run: port %d for portico is taken"},
      {"bound only", false, "run: portico did not start: it ended with status 101"},
  };
  for (const auto& c : cases) {
    // hold_port replaces portico_port_ with the number it holds, and start() passes that number on
    // as PORTICO_PORT, so the script is sent straight to the taken port.
    int held = hold_port(&portico_port_, c.listen);
    ASSERT_GE(held, 0) << c.name;
    // Fills in the port where the case has a %d: with 40001 the first line becomes "run: port
    // 40001 for portico is taken". The second has no %d and stays as it is.
    const std::string line = std::regex_replace(c.line, std::regex("%d"), std::to_string(portico_port_));
    ChildProcess proc;
    start(proc, {"--check"});
    EXPECT_EQ(proc.wait(120s), 1) << c.name;
    ::close(held);
    const std::string out = log();
    EXPECT_NE(out.find(line), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find("check passed"), std::string::npos) << c.name;
    EXPECT_FALSE(accepts(host_port_)) << c.name << ": the script stops what it started";
    EXPECT_FALSE(accepts(mongo_port_)) << c.name;
    ::truncate((run_dir_.path() + "/script.log").c_str(), 0);
  }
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
  // The old server has to be gone before the second start: both use the same port, and
  // wait_for_port would otherwise be satisfied by the first run's server.
  EXPECT_TRUE(closes(mongo_port_, 10s));

  ChildProcess second;
  start(second);
  ASSERT_TRUE(testsupport::wait_for_port(mongo_port_, 60s));
  bson_t found = BSON_INITIALIZER;
  ASSERT_TRUE(mongo("find", &found));
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, &found, "gold"));
  // The type is checked as well as the value, since bson_iter_int64 gives 0 for a field that is
  // not a 64-bit integer.
  EXPECT_TRUE(BSON_ITER_HOLDS_INT64(&it));
  EXPECT_EQ(bson_iter_int64(&it), 42);
  bson_destroy(&found);
  second.stop(20s);
  EXPECT_TRUE(closes(mongo_port_, 10s));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

// `text` with the line that sets `key` replaced by `line`.
std::string with_line(const std::string& text, const std::string& key, const std::string& line) {
  // The [ =] after the key keeps a longer key with the same beginning from matching and accepts
  // both key=value and key = value. Group 1 puts the preceding newline back. With key max_player,
  // "\nmax_player=200\n" becomes "\nmax_player=lots\n". A text without the key comes back
  // unchanged, and a $ in line would be read as part of the replacement format.
  return std::regex_replace(text, std::regex("(^|\n)" + key + "[ =][^\n]*"), "$1" + line);
}

// The text goes through the shell in single quotes, so it must not contain one itself. printf '%s'
// adds no newline, which would change the digest. md5sum prints 32 hex digits and then a file
// name, of which only the digits are kept; without output the result is empty.
std::string md5_hex(const std::string& text) {
  std::string cmd = "printf '%s' '" + text + "' | md5sum";
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[64];
    if (fgets(buf, sizeof buf, f)) out.assign(buf, 32);
    ::pclose(f);
  }
  return out;
}

// Takes a function and not a text because the log grows while the script runs and has to be read
// again on each round. The search is for a substring, so callers end line with a newline to match
// a finished line.
bool wait_for_line(const std::function<std::string()>& log, const std::string& line, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (log().find(line) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

TEST_F(RunScript, KeptFilesFollowTheServicesToOtherPorts) {
  {
    ChildProcess first;
    start(first, {"--check"});
    ASSERT_EQ(first.wait(120s), 0) << log();
  }
  // The user's own edits beside the generated keys.
  write_text(file("host/host.conf"), read_text(file("host/host.conf")) + "\nstart_gold=500\n");
  write_text(file("portico/app.toml"), read_text(file("portico/app.toml")) + "\nhttp_idle_timeout_secs = 31\n");
  // The old six ports stay reserved, so an address left over from the first run cannot equal a new
  // one and pass the checks below.
  pick_ports();
  ::truncate(file("script.log").c_str(), 0);

  ChildProcess second;
  start(second);
  ASSERT_TRUE(wait_for_line([this] { return log(); }, "run: ready\n", 120s)) << log();
  const std::string host_conf = read_text(file("host/host.conf"));
  const std::string app_toml = read_text(file("portico/app.toml"));
  const std::string mongo = "127.0.0.1:" + std::to_string(mongo_port_);
  for (const char* key : {"gamedb_url", "logdb_url", "configdb_url"})
    EXPECT_NE(host_conf.find(std::string(key) + "=" + mongo + "\n"), std::string::npos) << key << "\n" << host_conf;
  for (const char* cache : {"globalCache", "grandPrixCache", "rankCache", "taskCache"})
    EXPECT_NE(host_conf.find(std::string(cache) + "_port=" + std::to_string(redis_port_) + "\n"), std::string::npos)
        << cache << "\n" << host_conf;
  EXPECT_NE(host_conf.find("host_port=" + std::to_string(host_port_) + "\n"), std::string::npos) << host_conf;
  EXPECT_NE(host_conf.find("\nstart_gold=500\n"), std::string::npos) << host_conf;
  EXPECT_NE(app_toml.find("mongodb_uri = \"mongodb://" + mongo + "\""), std::string::npos) << app_toml;
  EXPECT_NE(app_toml.find("Server=127.0.0.1," + std::to_string(sql_port_) + ";Database=UserDB"), std::string::npos);
  EXPECT_NE(app_toml.find("listen = \"127.0.0.1:" + std::to_string(portico_port_) + "\""), std::string::npos);
  EXPECT_NE(app_toml.find("\nhttp_idle_timeout_secs = 31\n"), std::string::npos) << app_toml;

  // The programs of the second run reach their databases: the host takes a player it
  // reads from MongoDB, the web service checks an account in SQL Server and looks an
  // exchange code up in MongoDB.
  testsupport::GameClient client(host_port_);
  EXPECT_EQ(client.login(4242, "tester"), 1) << log();
  // The adjacent literals form one string: account, password, time, loginWay, deviceId and the
  // key, in that order. The request has to carry the same values; channel and op are outside the
  // signature.
  const std::string sign = md5_hex("nobody" "secret" "0" "1" "dev1" "portico-sign-key");
  auto login = testsupport::http_request(portico_port_, "POST", "/newAcc/checkGameLogin.aspx",
                                         {{"Content-Type", "application/x-www-form-urlencoded"}},
                                         "acc=nobody&pwd=secret&loginWay=1&deviceId=dev1&time=0&channel=7&sign=" + sign +
                                             "&op=x");
  EXPECT_NE(login.body.find("账号不存在或密码错误！"), std::string::npos) << login.body;
  auto lookup = testsupport::http_request(portico_port_, "GET", "/PostItem.aspx?account=nobody&exchangeId=none&payId=1&payCount=1");
  EXPECT_NE(lookup.body.find("兑换码不存在!"), std::string::npos) << lookup.body;

  // The try client plays room 1 of the running host and prints its kills and a summary.
  ChildProcess tryer;
  // Another player id than in the login above, so this player is new and begins with the
  // configured start gold.
  tryer.start({testsupport::binary_dir() + "/host/try_client", "--port", std::to_string(host_port_), "--player", "4343",
               "--room", "1", "--seconds", "30"},
              file("try_client.out"));
  EXPECT_EQ(tryer.wait(60s), 0);
  const std::string played = read_text(file("try_client.out"));
  EXPECT_NE(played.find("\nkill: fish kind "), std::string::npos) << played;
  EXPECT_TRUE(std::regex_search(played, std::regex("\nsummary: [1-9][0-9]* shots, [1-9][0-9]* kills, gold 500 before, "
                                                   "[0-9]+ after\n")))
      << played;
  second.stop(20s);
}

// The activity schedule of the configuration database: the ids of its documents, after
// `edit` ran on the collection (when given).
std::vector<int32_t> schedule_ids(int mongo_port, const std::function<void(mongoc_collection_t*)>& edit = nullptr) {
  const std::string uri = "mongodb://127.0.0.1:" + std::to_string(mongo_port) + "/?serverSelectionTimeoutMS=5000";
  mongoc_client_t* client = mongoc_client_new(uri.c_str());
  mongoc_collection_t* coll = mongoc_client_get_collection(client, "fish_config", "global_activity_cfg");
  if (edit) edit(coll);
  std::vector<int32_t> ids;
  bson_t filter = BSON_INITIALIZER;
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
  const bson_t* doc;
  bson_iter_t it;
  while (mongoc_cursor_next(cursor, &doc)) {
    if (bson_iter_init_find(&it, doc, "activityIds") && BSON_ITER_HOLDS_INT32(&it)) ids.push_back(bson_iter_int32(&it));
  }
  mongoc_cursor_destroy(cursor);
  bson_destroy(&filter);
  mongoc_collection_destroy(coll);
  mongoc_client_destroy(client);
  return ids;
}

// An empty configuration database gets the shipped schedule, whose activity the host then
// reads as today's; a kept one, edited by an operator, is not loaded over.
TEST_F(RunScript, TheShippedScheduleFillsOnlyAnEmptyCollection) {
  const std::string loaded = "run: activity schedule: 4 documents of " + testsupport::source_dir() +
                             "/data/global_activity_cfg.json loaded into fish_config.global_activity_cfg\n";
  {
    ChildProcess first;
    start(first);
    ASSERT_TRUE(wait_for_line([this] { return log(); }, "run: ready\n", 120s)) << log();
    EXPECT_NE(log().find(loaded), std::string::npos) << log();
    EXPECT_EQ(schedule_ids(mongo_port_), (std::vector<int32_t>{200000, 190720, 200011, 1}));
    // The operator's schedule: another activity in place of the shipped one.
    const std::vector<int32_t> edited = schedule_ids(mongo_port_, [](mongoc_collection_t* coll) {
      bson_t all = BSON_INITIALIZER;
      EXPECT_TRUE(mongoc_collection_delete_many(coll, &all, nullptr, nullptr, nullptr));
      // BCON_DATE_TIME counts milliseconds from the epoch, so this activity runs from 0 to
      // 2000000000 seconds after it.
      bson_t* doc = BCON_NEW("activityIds", BCON_INT32(200001), "startTime", BCON_DATE_TIME(0), "endTime",
                             BCON_DATE_TIME(2000000000000LL));
      EXPECT_TRUE(mongoc_collection_insert_one(coll, doc, nullptr, nullptr, nullptr));
      bson_destroy(doc);
      bson_destroy(&all);
    });
    EXPECT_EQ(edited, std::vector<int32_t>{200001});
    first.stop(20s);
    const std::string info = read_text(file("host/logs/game_host/game_host_Log4info.log"));
    // The log text says which activities were read for today; the part in brackets may be
    // anything. The blank after 200000 keeps a longer id from matching.
    EXPECT_TRUE(std::regex_search(info, std::regex("读取今日\\([^)]*\\)活动: 200000 "))) << info;
  }
  ::truncate(file("script.log").c_str(), 0);
  ChildProcess second;
  start(second);
  ASSERT_TRUE(wait_for_line([this] { return log(); }, "run: ready\n", 120s)) << log();
  // The log was emptied after the first run, so a schedule line found here could only come from
  // the second.
  EXPECT_EQ(log().find("run: activity schedule:"), std::string::npos) << log();
  EXPECT_EQ(schedule_ids(mongo_port_), std::vector<int32_t>{200001});
  second.stop(20s);
}

// The first run must pass and supplies working files. Each case then spoils one setting, and the
// script has to exit with 1, say which setting is at fault and leave that line as the user wrote
// it.
TEST_F(RunScript, CheckFailsNamingTheDatabaseAProgramCannotReach) {
  {
    ChildProcess first;
    start(first, {"--check"});
    ASSERT_EQ(first.wait(120s), 0) << log();
  }
  const std::string original_host = read_text(file("host/host.conf"));
  const std::string original_portico = read_text(file("portico/app.toml"));
  const std::string original_record = read_text(file("addresses"));
  // An outside server where nothing listens: left as it is while the services move, and named.
  const testsupport::ReservedPort nothing_there;
  const int unused = nothing_there.port();
  const std::string outside = "127.0.0.1:" + std::to_string(unused);
  struct Case {
    const char* name;
    const char* path;
    std::string key, line;
    std::string said;
  };
  const Case cases[] = {
      // The host does not start without its game database, and says why among the script's lines.
      {"game database", "host/host.conf", "gamedb_url", "gamedb_url=" + outside,
       "game_host: the game database gamedb_url=" + outside + " cannot be reached within 2000 ms"},
      // A bad value of the host: the host's own line shows among the script's.
      {"bad host setting", "host/host.conf", "max_player", "max_player=lots",
       "game_host: bad setting max_player=lots: a whole number from 0 to 2147483647 is due"},
      {"web MongoDB", "portico/app.toml", "mongodb_uri", "mongodb_uri = \"mongodb://" + outside + "\"",
       "run: not ready: portico: MongoDB " + outside + " (mongodb_uri) not reachable"},
      {"web SQL Server", "portico/app.toml", "userdb_uri",
       "userdb_uri = \"Server=127.0.0.1," + std::to_string(unused) + ";Database=UserDB;User Id=sa;Password=x\"",
       "run: not ready: portico: SQL Server 127.0.0.1," + std::to_string(unused) + " (userdb_uri) not reachable"},
  };
  for (const auto& c : cases) {
    // Puts all three files back first, so that the change of one case does not reach the next.
    write_text(file("host/host.conf"), original_host);
    write_text(file("portico/app.toml"), original_portico);
    write_text(file("addresses"), original_record);
    // New ports in each case give the script addresses to move in the restored files; the last
    // comparison on the kept file depends on that.
    pick_ports();
    write_text(file(c.path), with_line(read_text(file(c.path)), c.key, c.line));
    ::truncate(file("script.log").c_str(), 0);
    ChildProcess proc;
    start(proc, {"--check"});
    EXPECT_EQ(proc.wait(120s), 1) << c.name << "\n" << log();
    const std::string out = log();
    EXPECT_NE(out.find(c.said), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(out.find("run: ready"), std::string::npos) << c.name;
    const std::string kept = read_text(file(c.path));
    EXPECT_NE(kept.find(c.line + "\n"), std::string::npos) << c.name << "\n" << kept;
    // Both sides must agree. For gamedb_url the other database keys in host.conf follow to the new
    // MongoDB port, so the address is found: false equals false. For mongodb_uri the key itself
    // points outside and the new address must not appear in app.toml: true equals true.
    EXPECT_EQ(kept.find("127.0.0.1:" + std::to_string(mongo_port_)) == std::string::npos, c.key == "mongodb_uri")
        << c.name << ": the embedded services' keys moved\n" << kept;
    EXPECT_FALSE(accepts(host_port_)) << c.name << ": the script stops what it started";
  }
}

}  // namespace
