// The agent client against the stand-in: greeting, reconnects, malformed
// frames, dispatch and the result handler's effect on the task table.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "agent_standin.h"
#include "gameNet/agent_link.h"
#include "gameNet/proto.h"
#include "gameNet/task_table.h"
#include "vyrProto/src/crypto/rc4.h"
#include "link_runtime.h"
#include "log_capture.h"

namespace {

using namespace portico::gameNet;
using testsupport::AgentStandin;
using vyr::Bytes;

const char* kClient = "vyrProto::client";

// Built from the client's own connect_payload, so the tests check when and how the greeting
// arrives, not whether its fields are right.
Bytes greeting_frame() { return vyr::make_frame(connect_payload()); }

// A client made like the service's, outside AGENT_CLIENT, on its own runtime.
class AgentLink : public ::testing::Test {
 protected:
  // Several tests count log lines, so lines left by an earlier test would spoil the counts.
  void SetUp() override { agenttest::clear_log(); }
  // Stopped clients end their tasks, so the runtime ends with nothing left suspended.
  ~AgentLink() override {
    // Runs before the members are destroyed. The runtime's destructor then waits for the stopped
    // loops, for five seconds at most.
    for (auto& client : clients_) client->stop();
  }

  // Returns as soon as the connect loop is spawned, so a test must wait for the greeting before it
  // relies on a connection. The client and its session share one id.
  std::shared_ptr<vyr::AgentClient> start(const std::string& address, std::shared_ptr<vyr::Session> session = {}) {
    const auto id = vyr::next_client_id();
    // The parse result is dereferenced unchecked, so a test that passes no session must give a
    // literal socket address.
    if (!session) session = AgentSessionFactory().create(id, *vyr::parse_socket_address(address));
    auto client = std::make_shared<vyr::AgentClient>(address, std::make_shared<AgentHandler>(), std::move(session),
                                                     bind_agent_commands(), id, true);
    boost::asio::co_spawn(runtime_.executor(), vyr::client::connect_loop(client), boost::asio::detached);
    clients_.push_back(client);
    return client;
  }

  // Polls the task table until the task under `key` is done (or `limit` passes).
  static bool wait_done(const std::string& key, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // Looked up anew each round, because entries are inserted as const objects and a pointer
      // taken earlier would not show the completion. A missing task counts as not done yet.
      auto task = find_task(key);
      if (task && task->done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The stand-in outlives the runtime, so the client never sees it vanish mid-test.
  std::unique_ptr<AgentStandin> standin_ = std::make_unique<AgentStandin>();
  agenttest::LinkRuntime runtime_;
  std::vector<std::shared_ptr<vyr::AgentClient>> clients_;
};

TEST_F(AgentLink, EveryConnectionStartsWithTheGreeting) {
  auto client = start(standin_->address());
  ASSERT_TRUE(standin_->wait_frames(0, 1));
  EXPECT_EQ(standin_->frames(0).front(), greeting_frame());
  EXPECT_TRUE(agenttest::wait_for_log("portico::gameNet", "connect to server connection:" + std::to_string(client->id()) +
                                                              " from 127.0.0.1:"));

  standin_->drop();
  ASSERT_TRUE(agenttest::wait_for_log("portico::gameNet", "close server connection:" + std::to_string(client->id()) +
                                                              " from 127.0.0.1:"));
  ASSERT_TRUE(standin_->wait_frames(1, 1));
  EXPECT_EQ(standin_->frames(1).front(), greeting_frame());
  // Connection 0 has ended and connection 1 is still up, so the one header line and the two finish
  // lines all come from that single end.
  EXPECT_EQ(agenttest::log_lines(kClient, "read header len:").size(), 1u);
  EXPECT_EQ(agenttest::log_lines(kClient, "connection finished: id ").size(), 2u);

  standin_->close_after_greeting(true);
  standin_->drop();
  ASSERT_TRUE(standin_->wait_frames(3, 1));
  for (int i = 2; i <= 3; ++i) EXPECT_EQ(standin_->frames(i).front(), greeting_frame());
}

TEST_F(AgentLink, AbsentServerIsRetriedUntilItComesUp) {
  // Refused until the stand-in listens there.
  const testsupport::ReservedPort port(true);
  const std::string address = "127.0.0.1:" + std::to_string(port.port());
  auto client = start(address);
  const std::string failure = "connect to " + address + " failed(wait 5sec,retry...):";
  ASSERT_TRUE(agenttest::wait_for_log(kClient, failure, 2));
  // While nothing is connected there is no sender, so callers have to expect null from it.
  EXPECT_FALSE(client->connected());
  EXPECT_EQ(client->sender(), nullptr);
  EXPECT_EQ(agenttest::log_lines(kClient, failure).front().level, spdlog::level::err);

  // Listens on the port the client is already trying. The client was started only once, so the
  // greeting proves that its own loop kept retrying.
  AgentStandin late(port.port());
  ASSERT_TRUE(late.wait_frames(0, 1));
  EXPECT_EQ(late.frames(0).front(), greeting_frame());
  EXPECT_TRUE(client->connected());
}

// Each bad frame uses up one connection. The greeting on the next one proves the reconnect and
// also readies the connection that the following case needs.
TEST_F(AgentLink, MalformedLengthsEndTheConnectionAndTheClientReconnects) {
  struct Case {
    AgentStandin::RawFrame frame;
    const char* line;
  };
  const std::vector<Case> cases = {
      {AgentStandin::RawFrame::ZeroLength, "read len failed..."},
      {AgentStandin::RawFrame::OverLong, "packet too large failed:63000..."},
  };
  start(standin_->address());
  int connection = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(standin_->wait_frames(connection, 1));
    standin_->send_raw(c.frame);
    EXPECT_TRUE(standin_->wait_closed(connection));
    EXPECT_TRUE(agenttest::wait_for_log(kClient, c.line));
    EXPECT_EQ(agenttest::log_lines(kClient, c.line).front().level, spdlog::level::warn);
    ++connection;
    ASSERT_TRUE(standin_->wait_frames(connection, 1));
    EXPECT_EQ(standin_->frames(connection).front(), greeting_frame());
  }
}

// The valid result is sent last on the same connection. Once it has completed its task, the three
// frames before it have been read, and the log counts can be checked without further waiting.
TEST_F(AgentLink, ShortBodiesAndUnboundCategoriesAreSkippedOnALiveConnection) {
  start(standin_->address());
  ASSERT_TRUE(standin_->wait_frames(0, 1));
  TASK_TABLE().insert("after-skips", std::make_shared<const AgentTask>(AgentTask{9, false, kStatusProcess}));

  standin_->send_raw(AgentStandin::RawFrame::ShortBody);
  standin_->send_raw(AgentStandin::RawFrame::UnboundCategory);
  // The greeting's Protocol under the bound Category reaches MsgServer and is dropped.
  standin_->send_bytes(greeting_frame());
  standin_->send_result(49, 1, "after-skips");

  ASSERT_TRUE(wait_done("after-skips"));
  EXPECT_EQ(find_task("after-skips")->propid, 9u);
  const auto unknown = agenttest::log_lines("vyrProto::handler", "unknow command:");
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].text, "unknow command:85 bind:[84]");
  // The two lines are the greeting sent back and the result; the short body and category 85 never
  // get that far.
  EXPECT_EQ(agenttest::log_lines("portico::gameNet::handler", "now process MsgServer command uuid=").size(), 2u);
  // A single connection shows that the bad frames were skipped and not answered with a reconnect.
  EXPECT_EQ(standin_->connections(), 1);
  EXPECT_TRUE(agenttest::log_lines(kClient, "client process error:").empty());
}

// Sends a failure for a known task, a success for an unknown one and then a success for the known
// one. Only the last may change the table, and the earlier failure must not block it.
TEST_F(AgentLink, OnlyASuccessAnswerCompletesItsTask) {
  start(standin_->address());
  ASSERT_TRUE(standin_->wait_frames(0, 1));
  TASK_TABLE().insert("ord-77", std::make_shared<const AgentTask>(AgentTask{77, false, kStatusProcess}));

  standin_->send_result(51, 0, "ord-77", "no-such-player");
  ASSERT_TRUE(agenttest::wait_for_log("portico::gameNet::handler", "msgproc_server_varnex_result errorMsg:no-such-player"));
  // No task was inserted under this name. The handler still logs that it finished, but it must not
  // create an entry.
  standin_->send_result(53, 1, "ord-78");
  ASSERT_TRUE(agenttest::wait_for_log("portico::gameNet::handler", "msgproc_server_varnex_result Finished"));
  auto unchanged = find_task("ord-77");
  ASSERT_NE(unchanged, nullptr);
  EXPECT_FALSE(unchanged->done);
  EXPECT_EQ(unchanged->task_status, kStatusProcess);
  EXPECT_EQ(find_task("ord-78"), nullptr);

  standin_->send_result(55, 1, "ord-77");
  ASSERT_TRUE(wait_done("ord-77"));
  EXPECT_EQ(find_task("ord-77")->task_status, kStatusOk);
  // The task keeps the propid it was inserted with; the answer changes only its state.
  EXPECT_EQ(find_task("ord-77")->propid, 77u);
}

// A session that enciphers bodies, which the service's own never does.
class CipherSession : public AgentSession {
 public:
  CipherSession() : AgentSession("127.0.0.1", 0) {}
  bool encrypted() const override { return true; }
  Bytes key() const override { return {'l', 'i', 'n', 'k'}; }
};

// RC4 is its own inverse, so this serves both directions. Each call starts the keystream anew, as
// the link does for each frame.
Bytes rc4(const Bytes& plain) {
  vyr::Rc4 cipher(CipherSession().key());
  Bytes out(plain.size());
  cipher.process(plain, out);
  return out;
}

TEST_F(AgentLink, CipherSessionEnciphersBodiesBothWays) {
  start(standin_->address(), std::make_shared<CipherSession>());
  ASSERT_TRUE(standin_->wait_frames(0, 1));
  const Bytes plain = greeting_frame();
  // The first 19 bytes, two of length and 17 of header, travel in clear; the keystream starts at
  // the byte after them.
  Bytes expected(plain.begin(), plain.begin() + 19);
  const auto body = rc4(Bytes(plain.begin() + 19, plain.end()));
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(standin_->frames(0).front(), expected);

  // An answer enciphered after its 17 header bytes is deciphered before dispatch.
  TASK_TABLE().insert("ciphered", std::make_shared<const AgentTask>(AgentTask{3, false, kStatusProcess}));
  MSG_VARNEX_RESULT result;
  result.hero = vyr::make_base(kAgentCategory, 49);
  result.res = 1;
  const std::string name = "ciphered";
  std::copy(name.begin(), name.end(), result.userNameRaw.begin());
  Bytes payload;
  result.write(payload);
  // The offset is 17 here and not 19, because the payload has no length prefix until make_frame
  // adds it.
  const auto tail = rc4(Bytes(payload.begin() + 17, payload.end()));
  std::copy(tail.begin(), tail.end(), payload.begin() + 17);
  standin_->send_bytes(vyr::make_frame(payload));
  // The name lies in the enciphered part, so the task is found only if the client deciphered the
  // payload correctly.
  EXPECT_TRUE(wait_done("ciphered"));
}

}  // namespace
