// The drop-rate request (10128) of a bankrupt player through the registry, over a table set
// of its own: room 1 of RoomType 1 and room 2 of RoomType 2 (the chip rooms, whose rules
// the chip palace's feature registers at the lobby's start), each with one table; the alms wait 60 s and one bankruptcy
// gift (ID 1, offers 5 and 6). Every seated player of the asker's table gets the answer;
// in a chip room the benefits manager is not asked, elsewhere the answer carries what it
// started: the wait and, on the day's first bankruptcy, the gift.
#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/make_shared.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace drop_rate_test {
namespace {

namespace fp = fish_protocols;
using module_test::local_time;
using module_test::ScopedClock;

constexpr int kGoldRoom = 1;
constexpr int kChipRoom = 2;
constexpr int64_t kWait = 60;  // "almsWaitTime"
constexpr int32_t kGiftId = 1;
constexpr int32_t kGiftOffersKind = 2;
constexpr long long kNoBankGiftBit = 0x1;

std::filesystem::path tables_folder() {
  return std::filesystem::temp_directory_path() / ("brine_drop_rate_test_" + std::to_string(static_cast<long>(::getpid())));
}

std::string drop_rate_tables_root() {
  const std::filesystem::path root = seating_test::make_base_tables(tables_folder());
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
  for (const auto& [id, type] : {std::pair{kGoldRoom, 1}, std::pair{kChipRoom, 2}}) {
    rooms << "  <Data RoomID=\"" << id << "\" RoomType=\"" << type
          << "\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" SkillTurret=\"0\" MinRate=\"1\""
          << " MaxRate=\"1000\" SceneIds=\"1\" ExpGet=\"0\" />\n";
  }
  rooms << "</Fish_RoomCFG>\n";
  std::ofstream base(root / "M_BaseInfoCFG.xml");
  base << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<M_BaseInfoCFG>\n"
       << "  <Data Key=\"almsWaitTime\" Value=\"" << kWait << "\" StringValue=\"\" />\n"
       << "  <Data Key=\"almsWaitAddTime\" Value=\"30\" StringValue=\"\" />\n"
       << "  <Data Key=\"almsMaxCount\" Value=\"3\" StringValue=\"\" />\n"
       << "</M_BaseInfoCFG>\n";
  std::ofstream gifts(root / "M_BankGiftCFG.xml");
  gifts << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<M_BankGiftCFG>\n"
        << "  <Data ID=\"" << kGiftId << "\" RechangId=\"5,6\" Weight=\"1\" Multiple=\"1\" />\n"
        << "</M_BankGiftCFG>\n";
  return root.string() + "/";
}

class DropRateTest : public seating_test::SeatingTest {
 protected:
  // The chip rooms' rules come from the chip palace's feature, whose registration hook the
  // lobby's start runs.
  static void SetUpTestSuite() { module_test::ModuleWorld::get(drop_rate_tables_root()); }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(tables_folder(), ignored);
  }

  // Player `id` seated at table 1 of `room` with 1000 gold, its sent packets forgotten.
  boost::shared_ptr<host::host_player> seat(int64_t id, int room) {
    auto p = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    p->set_attribute(host::attr_gold, 1000);
    p->set_attribute(host::attr_chip, 0);
    p->set_attribute(host::attr_turret_level, 4);
    host.add_player(p);
    EXPECT_TRUE(lobby->player_enter(p)) << id;
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    table(room, 1).flush_msgs();
    p->clear_changes();
    return p;
  }
  void go_bankrupt(int64_t id) { (void)player(id)->change_gold_now(-player(id)->get_gold_value(), 0, false); }
  long long alms_ready_at(int64_t id) {
    const boost::shared_ptr<BenefitsMgr> alms = player(id)->get_sys<BenefitsMgr>();
    return static_cast<Tfield<long long>&>(alms->field(BenefitsMgr::recvBenefitTime)).get();
  }
  // The drop-rate answers the host player received after its first `mark` packets.
  static std::vector<fp::packetl2c_req_drop_rate_result> answers(const host::host_player& p, std::size_t mark) {
    std::vector<fp::packetl2c_req_drop_rate_result> out;
    for (std::size_t i = mark; i < p.sent().size(); ++i) {
      if (p.sent()[i].packet_id != fp::packetl2c_req_drop_rate_result::default_instance().packet_id()) continue;
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(p.sent()[i].body));
    }
    return out;
  }
};

TEST_F(DropRateTest, ABankruptPlayersAnswerGoesToTheWholeTableWithTheWaitOnlyOutsideTheChipRooms) {
  const time_t now = local_time(2026, 12, 3, 10);
  ScopedClock clock(now);
  struct drop_case {
    const char* name;
    int room;
    bool offered_gifts;  // bit 0 of "NewPlayerCheckMap" clear
    bool bankrupt;
    int64_t wait;  // the answer's recvBenefitTime and the wait started
    int32_t gift;  // the answer's triggerGiftId
  };
  const drop_case cases[] = {
      {"chip room, 0 gold: the benefits manager is not asked", kChipRoom, true, true, 0, 0},
      {"gold room, first bankruptcy today: the wait and the gift", kGoldRoom, true, true, kWait, kGiftId},
      {"gold room, a player offered no gifts: the wait only", kGoldRoom, false, true, kWait, 0},
      {"gold room, gold left: nothing asked", kGoldRoom, true, false, 0, 0},
  };
  int64_t id = 5001;
  for (const drop_case& c : cases) {
    const int64_t asker_id = id++;
    const int64_t other_id = id++;
    auto asker = seat(asker_id, c.room);
    auto other = seat(other_id, c.room);
    fish_space::logic_player& p = *player(asker_id);
    p.NewPlayerCheckMap().set(c.offered_gifts ? 0 : kNoBankGiftBit);
    if (c.bankrupt) go_bankrupt(asker_id);
    const int64_t gold = p.get_mode_gold();
    EXPECT_EQ(gold, c.bankrupt ? 0 : 1000) << c.name;
    const std::size_t asker_mark = asker->sent().size();
    const std::size_t other_mark = other->sent().size();

    EXPECT_TRUE(proc_test::request(asker, boost::make_shared<fp::packetc2l_req_drop_rate>())) << c.name;
    for (const auto& [seen, mark] : {std::pair{asker, asker_mark}, std::pair{other, other_mark}}) {
      const auto got = answers(*seen, mark);
      ASSERT_EQ(got.size(), 1u) << c.name << ": player " << seen->get_player_id();
      EXPECT_EQ(got.front().id(), asker_id) << c.name;
      EXPECT_EQ(got.front().curgold(), gold) << c.name;
      EXPECT_EQ(got.front().recvbenefittime(), c.wait) << c.name;
      EXPECT_EQ(got.front().triggergiftid(), c.gift) << c.name;
    }
    // What the benefits manager did: the wait it started, the gift it offered.
    EXPECT_EQ(alms_ready_at(asker_id), c.wait == 0 ? 0 : now + c.wait) << c.name;
    EXPECT_EQ(p.DailyTriggerBrokenGift().get(), c.gift != 0) << c.name;
    const auto& given = asker->given_items();
    ASSERT_EQ(given.size(), c.gift != 0 ? 1u : 0u) << c.name;
    if (c.gift != 0) {
      EXPECT_EQ(given.front().first, kGiftOffersKind) << c.name;
      ASSERT_EQ(given.front().second.size(), 2u) << c.name;
      EXPECT_EQ(given.front().second[0].item_id, 5) << c.name;
      EXPECT_EQ(given.front().second[1].item_id, 6) << c.name;
    }
    lobby->player_leave(asker_id);
    lobby->player_leave(other_id);
  }
}

// The day's first bankruptcy offers the gift; asked again while the wait runs, the answer
// is the seconds left and no gift, and nothing is offered again.
TEST_F(DropRateTest, AskedAgainWhileTheWaitRunsTheAnswerIsTheSecondsLeftWithoutAGift) {
  const time_t now = local_time(2026, 12, 3, 10);
  ScopedClock clock(now);
  auto asker = seat(6001, kGoldRoom);
  player(6001)->NewPlayerCheckMap().set(0);
  go_bankrupt(6001);
  struct ask {
    time_t at;
    int64_t wait;
    int32_t gift;
  };
  const ask asks[] = {{now, kWait, kGiftId}, {now + 20, kWait - 20, 0}};
  for (const ask& a : asks) {
    clock.set(a.at);
    const std::size_t mark = asker->sent().size();
    EXPECT_TRUE(proc_test::request(asker, boost::make_shared<fp::packetc2l_req_drop_rate>()));
    const auto got = answers(*asker, mark);
    ASSERT_EQ(got.size(), 1u) << a.at - now;
    EXPECT_EQ(got.front().recvbenefittime(), a.wait) << a.at - now;
    EXPECT_EQ(got.front().triggergiftid(), a.gift) << a.at - now;
  }
  EXPECT_EQ(asker->given_items().size(), 1u) << "one gift a day";
  EXPECT_EQ(alms_ready_at(6001), now + kWait);
}

}  // namespace
}  // namespace drop_rate_test
