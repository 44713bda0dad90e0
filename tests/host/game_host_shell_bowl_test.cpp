// game_host on the shipped tables: a client at rate 100 in room 1 shoots the shell fish
// (308) and the bowl fish (311, 312) until it has killed one of each. The shell kill opens
// its game: the client opens shells until the closing one, one pick per opening, and the
// table's result adds its total to the client's gold. The bowl kill tells the table, and
// the client's request pays the bowl: its gold to the client's gold, its items to the bag.
// The host writes no error line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_client.h"
#include "mongo_standin.h"
#include "msg_type_def.pb.h"
#include "services.h"
#include "shipped_host.h"
#include "table_view.h"

namespace game_host_shell_bowl_test {

using host_test::ShippedHost;
using testsupport::GameClient;
using namespace std::chrono_literals;
namespace fp = fish_protocols;

constexpr std::chrono::seconds kStopLimit{30};
constexpr int32_t kPlayer = 681;
constexpr int32_t kRate = 100;
constexpr int kLevelsToRate100 = 7;  // Fish_TurretLevelCFG: level 7 opens rate 100
constexpr int kShotLimit = 600;
constexpr std::chrono::seconds kPlayLimit{90};
constexpr int kResyncShots = 20;
constexpr int32_t kShellFish = 308;
const std::set<int32_t> kBowlFish = {311, 312};
constexpr int kShellCount = 12;
// The shell and bowl fish's hit rate on the case's tables: one shot in four kills (of 1,000,000).
constexpr int32_t kFewShotsRate = 250000;

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every frame the client got, by packet id, and the table it sees.
class table_watch {
 public:
  explicit table_watch(GameClient& client) : client_(client), view_(kPlayer) {}

  host_test::table_view& view() { return view_; }
  void catch_up() {
    for (; read_ < client_.skipped().size(); ++read_) keep(client_.skipped()[read_]);
  }
  void keep(const GameClient::frame& f) {
    view_.take(f);
    frames_[f.packet_id].push_back(f.body);
  }
  // The n-th (from 0) message of type M, waiting up to `limit` for it.
  template <class M>
  std::optional<M> nth(std::size_t n, std::chrono::milliseconds limit = 5s) {
    const uint16_t id = static_cast<uint16_t>(M().packet_id());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      catch_up();
      if (frames_[id].size() > n) {
        M msg;
        if (!msg.ParseFromString(frames_[id][n])) return std::nullopt;
        return msg;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      if (const auto got = client_.wait_frame(id, 100ms)) keep(*got);
    }
  }
  template <class M>
  std::size_t count() {
    catch_up();
    return frames_[static_cast<uint16_t>(M().packet_id())].size();
  }

 private:
  GameClient& client_;
  host_test::table_view view_;
  std::size_t read_ = 0;
  std::map<uint16_t, std::vector<std::string>> frames_;
};

// The client's bag: item id -> count.
std::map<int32_t, int32_t> bag(GameClient& client) {
  std::map<int32_t, int32_t> items;
  EXPECT_TRUE(client.send_packet(fp::packetc2l_check_state()));
  if (const auto state = client.wait_packet<fp::packetl2c_check_state_result>())
    for (const auto& item : state->itemlist()) items[item.item_id()] += item.item_count();
  return items;
}

// The shell game opened by the client's kill: openings until the closing shell, each
// answered with its pick; the table's result adds the total to the scene's gold.
void play_shells(GameClient& client, table_watch& watch) {
  const auto triggered = watch.nth<fp::packetl2c_bc_trigger_mysterous_shell>(0);
  ASSERT_TRUE(triggered) << "no shell game";
  EXPECT_EQ(triggered->playerid(), kPlayer);
  const int64_t before = host_test::scene_gold(client, kPlayer);
  int32_t opened_gold = 0;
  bool closed = false;
  int openings = 0;
  for (int32_t index = 0; index < kShellCount && !closed; ++index) {
    fp::packetc2l_req_lottery_mysterous_shell open;
    open.set_index(index);
    ASSERT_TRUE(client.send_packet(open));
    const auto pick = watch.nth<fp::packetl2c_req_lottery_mysterous_shell_result>(index);
    ASSERT_TRUE(pick) << "no pick for shell " << index;
    ++openings;
    EXPECT_EQ(pick->result(), 1);
    EXPECT_EQ(pick->lotteryinfo().index(), index);
    closed = pick->lotteryinfo().turretrate() == -1;
    EXPECT_EQ(pick->lotteryinfo().gold(), closed ? 0 : pick->lotteryinfo().turretrate() * kRate);
    opened_gold += pick->lotteryinfo().gold();
  }
  EXPECT_TRUE(closed) << "no closing shell in " << openings << " openings";
  const auto result = watch.nth<fp::packetl2c_bc_mysterous_shell_lottery_result>(0);
  ASSERT_TRUE(result) << "no shell result";
  EXPECT_EQ(result->playerid(), kPlayer);
  EXPECT_EQ(result->totalgold(), opened_gold) << "every multiplier was opened before the closing shell";
  EXPECT_EQ(result->lotteryinfo_size(), kShellCount);
  EXPECT_EQ(watch.count<fp::packetl2c_req_lottery_mysterous_shell_result>(), static_cast<std::size_t>(openings));
  EXPECT_EQ(host_test::scene_gold(client, kPlayer) - before, result->totalgold());
}

// The bowl filled by the client's kill of `kind`, paid on the client's request.
void take_bowl(GameClient& client, table_watch& watch, int32_t kind) {
  const auto triggered = watch.nth<fp::packetl2c_bc_trigger_treasure_bowl>(0);
  ASSERT_TRUE(triggered) << "no bowl";
  EXPECT_EQ(triggered->playerid(), kPlayer);
  EXPECT_EQ(triggered->fishid(), kind);
  EXPECT_EQ(triggered->turrerrate(), kRate);
  const int64_t before = host_test::scene_gold(client, kPlayer);
  const std::map<int32_t, int32_t> held = bag(client);
  ASSERT_TRUE(client.send_packet(fp::packetc2l_treasure_bowl_lottery()));
  const auto paid = watch.nth<fp::packetl2c_treasure_bowl_lottery_result>(0);
  ASSERT_TRUE(paid) << "the bowl was not paid";
  EXPECT_EQ(paid->result(), 1);
  EXPECT_EQ(paid->playerid(), kPlayer);
  int64_t gold = 0;
  std::map<int32_t, int32_t> items;
  for (const auto& item : paid->items()) {
    if (item.item_id() == 1) gold += item.item_count();
    else items[item.item_id()] += item.item_count();
  }
  EXPECT_GE(gold, 50 * kRate * 70 / 100) << "the bowl's gold share";
  EXPECT_EQ(host_test::scene_gold(client, kPlayer) - before, gold);
  const std::map<int32_t, int32_t> after = bag(client);
  for (const auto& [item, count] : items) {
    const auto had = held.find(item);
    const auto has = after.find(item);
    EXPECT_EQ((has == after.end() ? 0 : has->second) - (had == held.end() ? 0 : had->second), count) << "item " << item;
  }
}

// The fish the scene has now, in place of those the client was told of (fish that swam
// off the screen are gone from it).
void resync(GameClient& client, table_watch& watch) {
  ASSERT_TRUE(client.send_packet(fp::packetc2l_get_scene_info()));
  const auto scene = client.wait_packet<fp::packetl2c_get_scene_info_result>();
  ASSERT_TRUE(scene);
  watch.catch_up();
  host_test::table_view& view = watch.view();
  view.fish.clear();
  view.kind_of.clear();
  for (const auto& fish : scene->scene_info().fish_infos()) view.add(fish.id(), fish.fish_id());
}

TEST(GameHostShellBowl, AShellKillPlaysItsGameAndABowlKillPaysItsBowl) {
  testsupport::TempDir dir;
  testsupport::MongoStandin mongo;
  // The games are played here, not the odds (the odds suite's): on the case's copy of the
  // tables the shell fish and the bowl fish die within a few shots, so that a loaded
  // machine reaches both draws well inside the shot limit.
  ShippedHost host(dir, mongo, [](const std::string& config) {
    for (const auto& [kind, rate] : std::vector<std::pair<int32_t, const char*>>{
             {kShellFish, "46300"}, {311, "10650"}, {312, "9600"}}) {
      host_test::edit_table(config, "Fish_OddsCFG.xml", "<Data ID=\"" + std::to_string(kind) + "\" ",
                            "HitRate=\"" + std::string(rate) + "\"", "HitRate=\"" + std::to_string(kFewShotsRate) + "\"");
    }
  });
  ASSERT_TRUE(host.start("start_gold=2000000\nstart_diamonds=20\n"));
  GameClient client(host.port());
  ASSERT_EQ(client.login(kPlayer, "shell seeker"), 1);
  ASSERT_NO_FATAL_FAILURE(host_test::raise_turret(client, kLevelsToRate100));
  fp::packetc2l_enter_table enter;
  enter.set_roomid(1);
  ASSERT_TRUE(client.send_packet(enter));
  const auto seated = client.wait_packet<fp::packetl2c_enter_table_result>();
  ASSERT_TRUE(seated);
  ASSERT_EQ(seated->result(), msg_type_def::e_rmt_success);
  table_watch watch(client);
  host_test::table_view& view = watch.view();
  ASSERT_NO_FATAL_FAILURE(resync(client, watch));
  view.wanted = {kShellFish, 311, 312};
  bool shells_played = false;
  bool bowl_taken = false;
  int shots = 0;
  int since_resync = 0;
  const auto deadline = std::chrono::steady_clock::now() + kPlayLimit;
  for (int32_t bullet = 1; bullet <= kShotLimit && !(shells_played && bowl_taken) &&
                           std::chrono::steady_clock::now() < deadline;) {
    watch.catch_up();
    if (since_resync == kResyncShots) {
      ASSERT_NO_FATAL_FAILURE(resync(client, watch));
      since_resync = 0;
    }
    const int32_t target = view.target();
    if (target == 0) {
      if (const auto created = client.wait_frame(fp::e_mst_l2c_bc_create_fish, 200ms)) watch.keep(*created);
      continue;
    }
    fp::packetc2l_manual_fire fire = host_test::shot(bullet++, 1);
    fire.set_bullet_rate(kRate);
    ASSERT_TRUE(client.send_packet(fire));
    const auto fired = client.wait_packet<fp::packetl2c_bc_manual_fire>();
    ASSERT_TRUE(fired);
    ASSERT_EQ(fired->result(), 1) << "shot " << fire.bullet_id();
    ++shots;
    ++since_resync;
    fp::packetc2l_hit_fish hit;
    hit.set_bullet_id(fire.bullet_id());
    hit.set_fish_id(target);
    ASSERT_TRUE(client.send_packet(hit));
    // A kill's broadcast comes with the table's next flush, by the next shot's answer.
    if (const auto died = client.wait_frame(fp::e_mst_l2c_bc_fish_die, 20ms)) watch.keep(*died);
    watch.catch_up();
    if (!view.kill) continue;
    // A kill of a wanted kind: its game, then the kinds still wanted.
    const int32_t kind = view.kill->fishcfgid();
    view.kill.reset();
    if (kind == kShellFish) {
      ASSERT_NO_FATAL_FAILURE(play_shells(client, watch));
      shells_played = true;
      view.wanted.erase(kShellFish);
    } else {
      ASSERT_NO_FATAL_FAILURE(take_bowl(client, watch, kind));
      bowl_taken = true;
      for (int32_t bowl : kBowlFish) view.wanted.erase(bowl);
    }
  }
  EXPECT_TRUE(shells_played) << "no shell fish killed in " << shots << " shots";
  EXPECT_TRUE(bowl_taken) << "no bowl fish killed in " << shots << " shots";

  EXPECT_EQ(host.proc().stop(kStopLimit), 0);
  const std::string logs = dir.path() + "/host/logs/";
  EXPECT_EQ(file_text(logs + "game_host_Log4error.log"), "");
  EXPECT_EQ(file_text(logs + "game_host_Log4crit.log"), "");
}

}  // namespace game_host_shell_bowl_test
