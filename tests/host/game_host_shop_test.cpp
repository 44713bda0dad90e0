// game_host with the built module and the shipped tables, laid out as scripts/run does: a
// client with the configured starting diamonds buys a diamond entry of the shop, its state
// then shows the item (again after a new login: the bag was stored), and the host's log
// shows its diamonds fallen by the price.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fish_protocol.pb.h"
#include "game_client.h"
#include "host_start.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"

namespace game_host_shop_test {

using testsupport::GameClient;
constexpr std::chrono::seconds kStopLimit{30};
constexpr int64_t kStartDiamonds = 100;
constexpr int32_t kPlayer = 603;
// The shipped shop's entry 1: one lock card (item 5) for 20 diamonds; a VIP 0 buyer pays
// it in full.
constexpr int32_t kEntry = 1;
constexpr int32_t kEntryItem = 5;
constexpr int64_t kEntryPrice = 20;

// The diamonds the host's last change of the player's diamonds left, from its info lines.
std::optional<long long> last_diamonds(const std::string& log, int32_t player) {
  const std::string marker = "game_host: player " + std::to_string(player) + " change_diamond ";
  const std::string balance = "attribute 2 now ";
  std::optional<long long> found;
  for (std::size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
    const std::size_t value = log.find(balance, at);
    const std::size_t line_end = log.find('\n', at);
    if (value == std::string::npos || value > line_end) continue;
    found = std::strtoll(log.c_str() + value + balance.size(), nullptr, 10);
  }
  return found;
}

// The count of the entry's item that a state shows.
int32_t held(const fish_protocols::packetl2c_check_state_result& state) {
  int32_t count = 0;
  for (const auto& item : state.itemlist())
    if (item.item_id() == kEntryItem) count += item.item_count();
  return count;
}

TEST(GameHostShop, ADiamondPurchaseShowsInTheStateAndInTheHostsDiamonds) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  const std::string work = dir.path() + "/host";
  std::filesystem::create_directory(work);
  std::filesystem::create_directory_symlink(testsupport::source_dir() + "/data/Config", dir.path() + "/Config");
  const std::string config = work + "/host.conf";
  {
    std::ofstream out(config);
    out << "host_port = 0\nheartbeat_ms=20\nlog_dir=" << work << "/logs\nmax_player=100\ngamedb_url="
        << mongo.host_port() << "\ngamedb_name=host_shop\nstart_gold=1000\nstart_diamonds=" << kStartDiamonds
        << "\n";
  }
  testsupport::ChildProcess host;
  const int port = host_test::start_host(host, {GAME_HOST_BIN, config, MODULE_PATH}, dir.path() + "/host.out", work);
  ASSERT_NE(port, 0);

  auto buyer = std::make_unique<GameClient>(port);
  ASSERT_TRUE(buyer->connected());
  ASSERT_EQ(buyer->login(kPlayer, "buyer"), 1) << host_test::console_text(dir.path() + "/host.out");

  fish_protocols::packetc2l_buy_item buy;
  buy.set_isshop(true);
  buy.set_shop_id(kEntry);
  ASSERT_TRUE(buyer->send_packet(buy));
  const auto bought = buyer->wait_packet<fish_protocols::packetl2c_buy_item_result>();
  ASSERT_TRUE(bought);
  EXPECT_EQ(bought->shop_id(), kEntry);
  EXPECT_EQ(bought->result(), msg_type_def::e_rmt_success);
  EXPECT_FALSE(bought->has_shop_count());

  ASSERT_TRUE(buyer->send_packet(fish_protocols::packetc2l_check_state()));
  const auto state = buyer->wait_packet<fish_protocols::packetl2c_check_state_result>();
  ASSERT_TRUE(state);
  EXPECT_EQ(held(*state), 1);

  // The diamonds reach the host with the player's currency flush, which its leave makes.
  buyer.reset();
  std::unique_ptr<GameClient> again;
  int entered = -1;
  for (int attempt = 0; attempt < 50 && entered != 1; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto probe = std::make_unique<GameClient>(port);
    entered = probe->login(kPlayer, "buyer");
    if (entered == 1) again = std::move(probe);
  }
  ASSERT_EQ(entered, 1) << "the first connection's leave";
  ASSERT_TRUE(again->send_packet(fish_protocols::packetc2l_check_state()));
  const auto stored = again->wait_packet<fish_protocols::packetl2c_check_state_result>();
  ASSERT_TRUE(stored);
  EXPECT_EQ(held(*stored), 1) << "the bag was stored with the purchase";

  EXPECT_TRUE(host.running());
  EXPECT_EQ(host.stop(kStopLimit), 0);

  std::ifstream info(work + "/logs/game_host_Log4info.log");
  const std::string log((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_EQ(last_diamonds(log, kPlayer), kStartDiamonds - kEntryPrice) << log;
}

}  // namespace game_host_shop_test
