// The scene's world notices of big wins: each operation's threshold and room rule, the
// pattern's arguments in order with the VIP prefix and the UTF-8 amount texts, type 198,
// and the notices that are dropped: no host player, no pattern, no item row, a pattern
// that does not fit its arguments (logged).
#include <boost/make_shared.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "seating_fixture.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace seating_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_player;

constexpr int32_t kNoticeType = 198;

// Rooms of the suite, made from their own rows: {RoomID, RoomType, RoomName}.
struct room_row {
  int id;
  int type;
  const char* name;
};
// The numbers are picked so that each room rule can be told apart. Room 23 is chosen by its
// RoomType 3, while rooms 6 and 9 are chosen by their ids: room 9 shares RoomType 1 with room 21,
// yet the two give different execute notices.
constexpr room_row kRooms[] = {
    {21, 1, "普通场"}, {22, 2, "筹码场"}, {23, 3, "魔石场"}, {6, 4, "拆解场"}, {9, 1, "圣兽场"},
};
constexpr int kPlain = 21;
constexpr int kChip = 22;
constexpr int kDimensity = 23;
constexpr int kCard = 6;
constexpr int kBeast = 9;

// Warheads with an item row; 96 has none.
const std::map<int, std::string> kWarheads = {{24, "青铜鱼雷"}, {25, "白银鱼雷"}, {27, "黄金鱼雷"}, {28, "白金鱼雷"}};

// Each key's pattern names its key and shows its arguments in order, "|" between them.
const std::map<std::string, int> kKeyArgs = {
    {"BCKillTicketFish", 6}, {"BCExcute", 5},           {"BCGetDimensity", 5}, {"BCHitFish", 6},
    {"BCGetChip", 6},        {"BCTorpedoGetTicket", 4}, {"BCUseTorpedo", 4},
};
// Numbers the placeholders from 1, so pattern_of("BCUseTorpedo", 4) gives
// "BCUseTorpedo:%1%|%2%|%3%|%4%". The separators stay even when an argument is empty, which is why
// a player without VIP shows as ":|p9701" in the expected texts.
std::string pattern_of(const std::string& key, int args) {
  std::string p = key + ":";
  for (int i = 1; i <= args; ++i) p += (i > 1 ? "|%" : "%") + std::to_string(i) + "%";
  return p;
}

using notice_call = std::function<void(logic_scene&, logic_player&, const Fish_FishCFGData&)>;

// One call and its expected outcome. A non-null text is itself a printf format with a single %d
// for the player's id, because the id is only given out when the case runs.
struct notice_case {
  const char* name;
  int room;
  int64_t vip;
  notice_call call;
  const char* text;  // null: nothing sent
};

// Sets just the three amounts that the execute notice chooses between; the other fields stay as
// HitRewardEventData's constructor leaves them.
HitRewardEventData reward_of(int32_t gold, int32_t dimensity, int32_t card_score) {
  HitRewardEventData r;
  r.gold = gold;
  r.dimensity = dimensity;
  r.card.score = card_score;
  return r;
}

// Adds hand-made rooms beside the lobby's own. They are kept in rooms_ and not looked up through
// the lobby, so the fixture has to release them itself.
class NoticeTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    for (const room_row& r : kRooms) {
      // A std::map does not move its elements, so the row a room is built from keeps its address
      // while later rows are added. rows_ is also declared before rooms_ and is therefore
      // destroyed after it.
      Fish_RoomCFGData& row = rows_[r.id];
      row.mRoomID = r.id;
      row.mRoomType = r.type;
      row.mRoomName = r.name;
      row.mIsOpen = 1;
      row.mTableCount = 1;
      row.mRateList = {1, 10, 100};
      // Needs the lobby made by the base SetUp. The logic_table factory is what makes the cast in
      // scene() valid.
      rooms_[r.id] = boost::make_shared<logic_room>(row, lobby.get(), logic_table::factory());
    }
    // This map belongs to a process-wide singleton, so rows put here outlive the test unless
    // TearDown erases them.
    auto& items = M_ItemCFG::instance()->getMapData();
    for (const auto& [id, name] : kWarheads) {
      M_ItemCFGData row;
      row.mItemId = id;
      row.mItemName = name;
      items[id] = row;
    }
    // Makes the absence of row 96 certain, whatever the loaded item table holds.
    items.erase(96);
    fish_.mID = 101;
    fish_.mFishName = "金鲨";
  }
  // The rooms were given the lobby's raw pointer, so they are released and dropped before the base
  // TearDown destroys the lobby.
  void TearDown() override {
    for (auto& [id, room] : rooms_) room->release();
    rooms_.clear();
    for (const auto& [id, name] : kWarheads) M_ItemCFG::instance()->getMapData().erase(id);
    SeatingTest::TearDown();
  }

  // Table 1 exists because SetUp gives each row a mTableCount of 1. A room id that is not in
  // kRooms throws from at().
  logic_scene& scene(int room) {
    return *static_cast<logic_table&>(*rooms_.at(room)->get_tables().at(1)).get_scene();
  }
  // A player in the lobby whose host has a fitting pattern for every key.
  std::pair<boost::shared_ptr<host::host_player>, boost::shared_ptr<logic_player>> patterned(int64_t id, int64_t vip) {
    player_setup setup;
    setup.vip = static_cast<int32_t>(vip);
    // add() names the host player "p" plus the id, which is what the p%d of the expected texts
    // matches.
    boost::shared_ptr<host::host_player> h = add(id, setup);
    for (const auto& [key, args] : kKeyArgs) h->set_notice_pattern(key, pattern_of(key, args));
    return {h, player(id)};
  }

  std::map<int, Fish_RoomCFGData> rows_;
  std::map<int, boost::shared_ptr<logic_room>> rooms_;
  Fish_FishCFGData fish_;
};

TEST_F(NoticeTest, EachNoticeByItsThresholdAndRoom) {
  // These helpers return a call to be run later by the loop, so they capture their numbers by
  // value: the arguments of hit(100, 2000000) are gone by the time the notice is made.
  const auto hit = [](int32_t rate, int64_t gold) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData& f) { s.notice_hit_fish(p, rate, &f, gold); };
  };
  const auto ticket = [](int32_t tickets) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData& f) {
      s.notice_kill_ticket_fish(p, f, 10, tickets);
    };
  };
  const auto torpedo_ticket = [](int32_t tickets, int32_t warhead) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData&) {
      s.notice_torpedo_get_ticket(p, tickets, warhead);
    };
  };
  // The floor depends on the warhead: the cases send at 100,000 for 24 and at 400,000 but not
  // 399,999 for 25, while 27 sends even at 0 and 28 stays silent at 100,000,000.
  const auto torpedo = [](int64_t gold, int32_t warhead) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData&) { s.notice_use_torpedo(p, gold, warhead); };
  };
  // Each room reads a different amount: room 23 dimensity, room 6 card.score, room 9 gold. The
  // cases that expect silence put the deciding amount one below its threshold and the others high,
  // so reading the wrong field would send a notice and fail.
  const auto execute = [](int32_t gold, int32_t dimensity, int32_t card_score) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData& f) {
      s.notice_execute(p, f, reward_of(gold, dimensity, card_score));
    };
  };
  const auto dimensity = [](int32_t amount) {
    return [=](logic_scene& s, logic_player& p, const Fish_FishCFGData& f) {
      s.notice_get_dimensity(f, amount, 50, p);
    };
  };
  // Thresholds are inclusive, so most come as a pair, such as 2,000,000 sent and 1,999,999
  // dropped. Ticket counts print as hundredths: 150 becomes 1.50. The VIP case passes 65536 + 3 =
  // 65539, whose low 16 bits are 3, hence [Vip3]. In the plain room an execute notice has no
  // threshold and leaves its last two arguments empty.
  const notice_case cases[] = {
      {"a 2,000,000 win", kPlain, 5, hit(100, 2000000), "BCHitFish:[Vip5]|p%d|普通场|100|金鲨|2000000"},
      {"a win of 1,999,999", kPlain, 5, hit(100, 1999999), nullptr},
      {"a big win in the chip room", kChip, 0, hit(10, 3000000), "BCGetChip:|p%d|筹码场|10|金鲨|3000000"},
      {"a big win without a fish row", kPlain, 0,
       [](logic_scene& s, logic_player& p, const Fish_FishCFGData&) { s.notice_hit_fish(p, 100, nullptr, 5000000); },
       nullptr},
      {"VIP read as 16 bits", kPlain, 65536 + 3, hit(1, 2000000), "BCHitFish:[Vip3]|p%d|普通场|1|金鲨|2000000"},
      {"99 tickets", kPlain, 0, ticket(99), nullptr},
      {"100 tickets", kPlain, 2, ticket(100), "BCKillTicketFish:[Vip2]|p%d|普通场|10|金鲨|1.00话费"},
      {"150 tickets", kPlain, 0, ticket(150), "BCKillTicketFish:|p%d|普通场|10|金鲨|1.50话费"},
      {"warhead tickets", kPlain, 0, torpedo_ticket(100, 25), "BCTorpedoGetTicket:|p%d|白银鱼雷|1.00话费"},
      {"99 warhead tickets", kPlain, 0, torpedo_ticket(99, 25), nullptr},
      {"warhead tickets without an item row", kPlain, 0, torpedo_ticket(1000, 96), nullptr},
      {"warhead 25 at 399,999", kPlain, 0, torpedo(399999, 25), nullptr},
      {"warhead 25 at 400,000", kPlain, 0, torpedo(400000, 25), "BCUseTorpedo:|p%d|白银鱼雷|400000"},
      {"warhead 24 at 100,000", kPlain, 0, torpedo(100000, 24), "BCUseTorpedo:|p%d|青铜鱼雷|100000"},
      {"warhead 27 always", kPlain, 0, torpedo(0, 27), "BCUseTorpedo:|p%d|黄金鱼雷|0"},
      {"warhead 28 never", kPlain, 0, torpedo(100000000, 28), nullptr},
      {"warhead 96 without an item row", kPlain, 0, torpedo(100, 96), nullptr},
      {"execute in RoomType 3", kDimensity, 0, execute(0, 300, 0), "BCExcute:|p%d|魔石场|诛龙箭|300魔石"},
      {"execute in RoomType 3 under 300", kDimensity, 0, execute(900000, 299, 900000), nullptr},
      {"execute in room 6", kCard, 0, execute(0, 0, 500000), "BCExcute:|p%d|拆解场|拆解|500000金币"},
      {"execute in room 6 under 500,000", kCard, 0, execute(900000, 900, 499999), nullptr},
      {"execute in room 9", kBeast, 0, execute(500000, 0, 0), "BCExcute:|p%d|圣兽场|圣兽令|500000金币"},
      {"execute in room 9 under 500,000", kBeast, 0, execute(499999, 900, 900000), nullptr},
      {"execute in any other room", kPlain, 0, execute(0, 0, 0), "BCExcute:|p%d|普通场||"},
      {"dimensity in RoomType 3", kDimensity, 1, dimensity(300), "BCGetDimensity:[Vip1]|p%d|50|金鲨|300"},
      {"dimensity under 300", kDimensity, 0, dimensity(299), nullptr},
      {"dimensity outside RoomType 3", kPlain, 0, dimensity(5000), nullptr},
  };
  int64_t id = 9700;
  for (const notice_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case gives a host player with no earlier notices, so the counts below
    // belong to this case alone.
    const auto [h, p] = patterned(++id, c.vip);
    // Cleared after the player has entered, so the error check at the end covers the notice call
    // only.
    world.log().clear();
    c.call(scene(c.room), *p, fish_);
    if (!c.text) {
      EXPECT_TRUE(h->notices().empty());
    } else {
      char text[256];
      std::snprintf(text, sizeof text, c.text, static_cast<int>(id));
      ASSERT_EQ(h->notices().size(), 1u);
      EXPECT_EQ(h->notices()[0].first, text);
      EXPECT_EQ(h->notices()[0].second, kNoticeType);
    }
    // Checked for dropped notices too: a missed threshold, a wrong room or a missing row is
    // silent, unlike the misfitting pattern of the next test.
    EXPECT_TRUE(world.log().error_lines().empty());
  }
}

TEST_F(NoticeTest, APatternThatDoesNotFitDropsTheNoticeWithALogLine) {
  struct pattern_case {
    const char* name;
    const char* pattern;
    const char* text;  // null: dropped and logged
  };
  // The hit notice supplies six arguments, so three placeholders are too few and seven too many.
  // The printf-style pattern has six and takes them in order; at VIP 0 the first is empty, so its
  // text starts straight with the player's name.
  const pattern_case cases[] = {
      {"printf placeholders", "%s%s在%s以%d倍击杀%s获得%d金币", "p%d在普通场以100倍击杀金鲨获得2000000金币"},
      {"too few placeholders", "%1% %2% %3%", nullptr},
      {"too many placeholders", "%1% %2% %3% %4% %5% %6% %7%", nullptr},
      {"a broken placeholder", "%1% %2% %3% %4% %5% %", nullptr},
  };
  int64_t id = 9800;
  for (const pattern_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [h, p] = patterned(++id, 0);
    // Replaces only this key's fitting pattern; the other keys keep theirs, which the torpedo call
    // below depends on.
    h->set_notice_pattern("BCHitFish", c.pattern);
    world.log().clear();
    // 2,000,000 in the plain room meets the threshold, so only the pattern can stop this notice.
    scene(kPlain).notice_hit_fish(*p, 100, &fish_, 2000000);
    if (c.text) {
      char text[256];
      std::snprintf(text, sizeof text, c.text, static_cast<int>(id));
      ASSERT_EQ(h->notices().size(), 1u);
      EXPECT_EQ(h->notices()[0].first, text);
      EXPECT_TRUE(world.log().error_lines().empty());
      continue;
    }
    EXPECT_TRUE(h->notices().empty());
    EXPECT_TRUE(world.log().has_error("BCHitFish")) << "the dropped notice is logged with its key";
    // Warhead 27 has no minimum, so this notice is due even at 0 gold. It must be the only one
    // recorded, as the hit notice was dropped.
    scene(kPlain).notice_use_torpedo(*p, 0, 27);
    EXPECT_EQ(h->notices().size(), 1u) << "the player's other notices still go out";
  }
}

TEST_F(NoticeTest, NothingIsSentWithoutAHostPlayerOrAPattern) {
  const boost::shared_ptr<host::host_player> h = add(9900);
  const boost::shared_ptr<logic_player> unpatterned = player(9900);
  // Created directly instead of through the lobby, so no host player stands behind it.
  const boost::shared_ptr<logic_player> hostless = logic_player::create();
  world.log().clear();
  for (logic_player* p : {unpatterned.get(), hostless.get()}) {
    // A RoomType 3 scene with amounts of 300 meets both the room rule and the threshold of the
    // execute and dimensity notices, leaving the missing host or pattern as the reason for
    // silence.
    logic_scene& s = scene(kDimensity);
    s.notice_hit_fish(*p, 100, &fish_, 2000000);
    s.notice_kill_ticket_fish(*p, fish_, 10, 100);
    s.notice_execute(*p, fish_, reward_of(0, 300, 0));
    s.notice_get_dimensity(fish_, 300, 10, *p);
    s.notice_torpedo_get_ticket(*p, 100, 25);
    s.notice_use_torpedo(*p, 0, 27);
  }
  // h records for the first player only. For the hostless one the test is that the calls return
  // and log no error.
  EXPECT_TRUE(h->notices().empty());
  EXPECT_TRUE(world.log().error_lines().empty());
}

}  // namespace
}  // namespace seating_test
