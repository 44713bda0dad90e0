// The link as the service starts it (start_agent_link, AGENT_CLIENT) and the
// agent action's send-and-wait against the stand-in. AGENT_CLIENT is set at
// most once per process, so the steps run in order in one test.
#include <gtest/gtest.h>

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "agent_standin.h"
#include "gameNet/agent_action.h"
#include "gameNet/agent_link.h"
#include "gameNet/log_targets.h"
#include "gameNet/proto.h"
#include "gameNet/task_table.h"
#include "link_runtime.h"
#include "log_capture.h"

namespace {

using namespace portico::gameNet;
using testsupport::AgentStandin;

class AgentStartup : public ::testing::Test {
 protected:
  // The link started here stops before its runtime, so its tasks end.
  ~AgentStartup() override {
    if (auto client = AGENT_CLIENT.get()) client->stop();
  }
  // "ok", or the failure's text, marked "not sent: " when the request never left.
  static boost::asio::awaitable<std::string> outcome_text(boost::asio::awaitable<portico::Status> call) {
    auto status = co_await std::move(call);
    if (status) co_return "ok";
    co_return (status.error().code == portico::ErrorCode::NotSent ? "not sent: " : "") + status.error().text;
  }
  std::future<std::string> action(std::string id, std::uint32_t propid, int kind, std::int32_t point) {
    return boost::asio::co_spawn(runtime_.executor(), outcome_text(agent_action(std::move(id), propid, kind, point)),
                                 boost::asio::use_future);
  }
  static std::string outcome(std::future<std::string> done) { return done.get(); }

  agenttest::LinkRuntime runtime_;
};

TEST_F(AgentStartup, ActionsFailFastUntilTheLinkIsUpThenWaitForTheirResult) {
  EXPECT_EQ(outcome(action("ord-1", 1, 1, 10)), "not sent: agent server not connected!");
  EXPECT_EQ(outcome(boost::asio::co_spawn(runtime_.executor(), outcome_text(send_message_and_wait("ord-1", 1, {})),
                                         boost::asio::use_future)),
            "not sent: sender disconnected...");

  // A host name is not an IP address: the link stays off, the commands are bound anyway.
  start_agent_link(runtime_.executor(), "localhost:16000");
  EXPECT_EQ(AGENT_CLIENT.get(), nullptr);
  EXPECT_EQ(agenttest::log_lines("vyrProto::handler", "bind_command count:1").size(), 1u);
  EXPECT_EQ(outcome(action("ord-1", 1, 1, 10)), "not sent: agent server not connected!");

  // The agent server is not up yet: a client exists but is not connected.
  // Refused until the stand-in listens there.
  const testsupport::ReservedPort port(true);
  start_agent_link(runtime_.executor(), "127.0.0.1:" + std::to_string(port.port()));
  auto client = AGENT_CLIENT.get();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->id(), 0u);
  ASSERT_TRUE(agenttest::wait_for_log("vyrProto::client", "failed(wait 5sec,retry...):"));
  EXPECT_EQ(outcome(action("ord-1", 1, 3, 10)), "not sent: agent server not connected!");
  for (int kind : {0, 5}) EXPECT_EQ(outcome(action("ord-1", 1, kind, 10)), "not sent: unknow action!");
  EXPECT_TRUE(find_task("ord-1") == nullptr);

  AgentStandin standin(port.port());
  ASSERT_TRUE(standin.wait_frames(0, 1));
  ASSERT_TRUE(agenttest::wait_for_log(kGameNetTarget, "connect to server connection:0 from 127.0.0.1:"));
  EXPECT_EQ(standin.frames(0).front(), vyr::make_frame(connect_payload()));

  // A success answer ends the wait.
  standin.answer_ok();
  EXPECT_EQ(outcome(action("A1", 0x01020304, 1, -1)), "ok");
  ASSERT_TRUE(standin.wait_frames(0, 2));
  EXPECT_EQ(standin.frames(0)[1], vyr::make_frame(action_payload(52, "A1", 0x01020304, -1)));
  EXPECT_EQ(find_task("A1")->task_status, kStatusOk);
  EXPECT_FALSE(agenttest::log_lines(kGameNetTarget, "do agent_action protocol:52").empty());
  EXPECT_FALSE(agenttest::log_lines(kGameNetTarget, "send message and wait result,started task :A1").empty());
  // The first look follows the send at once; the answer may come before it or after it.
  EXPECT_FALSE(agenttest::log_lines(kGameNetTarget, "task:A1 status:(16909060, ").empty());

  // An answer that comes during the pauses is found at a later look.
  standin.answer_ok(std::chrono::milliseconds(1500));
  EXPECT_EQ(outcome(action("ord-slow", 5, 3, 100)), "ok");
  EXPECT_GE(agenttest::log_lines(kGameNetTarget, "task:ord-slow status:(5, false, \"Process\")").size(), 2u);

  // No success answer for the whole key: the wait gives up after its looks.
  const std::string long_id(40, 'L');
  auto truncated = action(long_id, 6, 1, 1);  // answered under its first 32 bytes
  ASSERT_TRUE(standin.wait_frames(0, 4));
  standin.answer_failure(0, "player-offline");
  auto refused = action("ord-refused", 7, 3, 1);
  EXPECT_EQ(outcome(std::move(truncated)), "task timeout...");
  EXPECT_EQ(outcome(std::move(refused)), "task timeout...");
  EXPECT_FALSE(agenttest::log_lines(kGameNetHandlerTarget, "msgproc_server_varnex_result errorMsg:player-offline").empty());
  EXPECT_EQ(agenttest::log_lines(kGameNetTarget, "task:ord-refused status:").size(), static_cast<std::size_t>(kWaitLooks));
  EXPECT_EQ(find_task("ord-refused")->task_status, kStatusProcess);
  EXPECT_EQ(find_task(long_id)->task_status, kStatusProcess);
}

}  // namespace
