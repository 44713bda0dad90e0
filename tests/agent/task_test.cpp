// The task entries and the result handler's effect on it; the command binding,
// the session and the address reader of the link start-up.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "gameNet/agent_action.h"
#include "gameNet/agent_link.h"
#include "gameNet/handler.h"
#include "gameNet/log_targets.h"
#include "gameNet/proto.h"
#include "gameNet/task_table.h"
#include "log_capture.h"

namespace {

using namespace portico::gameNet;
using vyr::Bytes;

// The entry is const and cannot be altered through this pointer, so the tests look a key up again
// after the handler has run to see its new state.
std::shared_ptr<const AgentTask> task(std::uint32_t propid, bool done, const char* status) {
  return std::make_shared<const AgentTask>(AgentTask{propid, done, status});
}

// A result payload of `size` bytes (310 in full), name and error as given.
Bytes result_payload(std::uint8_t res, const std::string& name, const std::string& error, std::size_t size = 310) {
  // The two copies below check no bounds: the name has to fit 32 bytes and the error 256.
  MSG_VARNEX_RESULT result;
  result.hero = vyr::make_base(kAgentCategory, 49);
  result.res = res;
  std::copy(name.begin(), name.end(), result.userNameRaw.begin());
  std::copy(error.begin(), error.end(), result.errorRaw.begin());
  Bytes out;
  result.write(out);
  // Below 310 this cuts the end of the error field; above 310 it appends 0xAB as filler that must
  // not affect the outcome.
  out.resize(size, 0xAB);
  return out;
}

TEST(AgentTaskTable, DebugFormShowsTheThreeElements) {
  EXPECT_EQ(task(7, false, kStatusProcess)->debug(), "(7, false, \"Process\")");
}

class AgentResultHandler : public ::testing::Test {
 protected:
  // The captured log belongs to the whole process, so the line counts below need an empty start.
  // The task table is not reset, which is why the tests use different keys.
  void SetUp() override { agenttest::clear_log(); }
};

TEST_F(AgentResultHandler, SuccessCompletesTheMatchingTaskAndKeepsItsPropid) {
  struct Case {
    const char* label;
    std::string key;
    Bytes payload;
  };
  // At 300 bytes the last ten bytes of the error field are gone, and at 400 there are ninety
  // filler bytes. The name ends before offset 54, so both still carry it whole.
  const std::vector<Case> cases = {
      {"name padded with zeros", "ord-10char", result_payload(1, "ord-10char", "")},
      {"short payload, error tail read as zeros", "ord-short", result_payload(1, "ord-short", "", 300)},
      {"long payload, first 310 bytes used", "ord-long", result_payload(1, "ord-long", "", 400)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TASK_TABLE().insert(c.key, task(42, false, kStatusProcess));
    EXPECT_TRUE(msgproc_server_varnex_result(c.payload));
    auto after = find_task(c.key);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(after->done);
    EXPECT_EQ(after->task_status, kStatusOk);
    // The answer is built without a propid, so 42 can only come from the entry stored before.
    EXPECT_EQ(after->propid, 42u);
  }
}

TEST_F(AgentResultHandler, FailureLogsTheErrorTextAndChangesNothing) {
  TASK_TABLE().insert("ord-fail", task(5, false, kStatusProcess));
  EXPECT_TRUE(msgproc_server_varnex_result(result_payload(0, "ord-fail", "player offline")));
  // Only res 1 completes a task: 2 is treated like 0. The handler still returns true, because a
  // reported failure is an answer it has dealt with.
  EXPECT_TRUE(msgproc_server_varnex_result(result_payload(2, "ord-fail", "")));
  // Ends with the header, before res at offset 21. Name and error read as empty too, yet the third
  // warning is still written.
  EXPECT_TRUE(msgproc_server_varnex_result(Bytes(17, 0)));  // res reads as 0
  auto after = find_task("ord-fail");
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->done);
  EXPECT_EQ(after->task_status, kStatusProcess);
  const auto warnings = agenttest::log_lines(kGameNetHandlerTarget, "msgproc_server_varnex_result errorMsg:");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].text, "msgproc_server_varnex_result errorMsg:player offline");
  EXPECT_EQ(warnings[0].level, spdlog::level::warn);
  EXPECT_EQ(warnings[1].text, "msgproc_server_varnex_result errorMsg:");
}

TEST_F(AgentResultHandler, AnswerForAnUnknownNameStoresNothing) {
  // Other tests leave entries in the shared table, so the size is compared with its earlier value
  // and not with zero.
  const auto before = TASK_TABLE().size();
  EXPECT_TRUE(msgproc_server_varnex_result(result_payload(1, "never-sent", "")));
  EXPECT_EQ(find_task("never-sent"), nullptr);
  EXPECT_EQ(TASK_TABLE().size(), before);
}

TEST_F(AgentResultHandler, CommandRoutesResultProtocolsAndPassesOthers) {
  boost::asio::io_context io;
  auto commands = bind_agent_commands();
  EXPECT_EQ(agenttest::log_lines("vyrProto::handler", "bind_command count:1").size(), 1u);
  EXPECT_EQ(commands.keys(), std::vector<std::uint8_t>{kAgentCategory});
  auto server = commands.find(kAgentCategory);
  ASSERT_NE(server, nullptr);

  // 49, 51, 53 and 55 complete the task. 47 is the greeting's protocol: handle() returns true for
  // it too but leaves the task open.
  for (std::uint8_t protocol : {49, 51, 53, 55, 47}) {
    SCOPED_TRACE(int(protocol));
    const std::string key = "route-" + std::to_string(protocol);
    TASK_TABLE().insert(key, task(1, false, kStatusProcess));
    Bytes payload = result_payload(1, key, "");
    // Offset 14 is Protocol, which result_payload() sets to 49. The change has to come before the
    // header is parsed from these bytes.
    payload[14] = protocol;
    auto header = vyr::MSGROOT::read(payload).value();
    auto done = boost::asio::co_spawn(io, server->handle(nullptr, 0, {}, header, payload), boost::asio::use_future);
    // run() leaves the context stopped when its work is done. Without the restart, the next
    // round's run() would return at once and done.get() would block.
    io.restart();
    io.run();
    EXPECT_TRUE(done.get());
    EXPECT_EQ(find_task(key)->done, protocol != 47);
  }
  // One line per round, so the protocol that is passed over is logged as well.
  EXPECT_EQ(agenttest::log_lines(kGameNetHandlerTarget, "now process MsgServer command uuid=0 header=MSGROOT {").size(),
            5u);
}

TEST(AgentSessionSetup, SessionKeepsTheLinkInClearAndNamesThePeerByIp) {
  AgentSessionFactory factory;
  auto session = factory.create(3, *vyr::parse_socket_address("10.0.0.5:16000"));
  EXPECT_EQ(session->peer_text(), "10.0.0.5");
  EXPECT_EQ(session->id(), 3u);
  EXPECT_FALSE(session->encrypted());
  // The session accepts the key but does not keep it, so key() stays empty.
  session->set_key({1, 2, 3});
  EXPECT_TRUE(session->key().empty());
}

TEST(AgentSessionSetup, AgentAddressMustBeALiteralIpAndPort) {
  // Refused are a host name, a missing or empty port, a port above 65535, and an IPv6 address
  // without brackets, whose own colons would blur where the port begins.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1:16000", true}, {"[::1]:16000", true},     {"localhost:16000", false}, {"127.0.0.1", false},
      {"127.0.0.1:", false},     {"127.0.0.1:70000", false}, {"::1:16000", false},       {"", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(vyr::parse_socket_address(text).has_value(), ok) << text;
  EXPECT_EQ(vyr::endpoint_text(*vyr::parse_socket_address("[::1]:5")), "[::1]:5");
}

}  // namespace
