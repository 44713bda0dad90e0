// The seams features plug into the kill road: the typed fish-killed event (its payload and
// the order of its subscribers), room rules chosen per room (what a kill pays), and the
// registries' refusal of a second subscription or registration.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "road_fixture.h"

namespace hit_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;

constexpr int32_t kSeamsRate = 50;
// A room id no table of the suite uses, for the rules a test registers.
constexpr int32_t kRulesRoom = 77;

bool logged(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A feature listening to the fish-killed event: what each of its handlers saw, in order.
struct kill_listener {
  struct seen {
    std::string handler;
    const fish_space::logic_player* player;
    int32_t kind;
    int32_t bullet_rate;
    const HitRewardEventData* reward;
    const void* scene;
    int32_t dropped;  // count of kBagItem in the drops when the handler ran
  };
  void on_kill_observe(play::fish_killed& kill) { note("observe", kill); }
  void on_kill_add_drops(play::fish_killed& kill) {
    note("add_drops", kill);
    kill.drops[kBagItem] += 2;
  }
  void note(const char* handler, play::fish_killed& kill) {
    const auto found = kill.drops.find(kBagItem);
    seen_.push_back({handler, &kill.player, kill.fish.get_fish_id(), kill.bullet.get_rate(), &kill.reward, kill.scene,
                     found == kill.drops.end() ? 0 : found->second});
  }
  std::vector<seen> seen_;
};

// The room's row as another RoomID and RoomType for the life of the object.
class ScopedRoomKind {
 public:
  ScopedRoomKind(const logic_room& room, int32_t room_id, int32_t room_type)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(*row_) {
    row_->mRoomID = room_id;
    row_->mRoomType = room_type;
  }
  ~ScopedRoomKind() { *row_ = saved_; }

 private:
  Fish_RoomCFGData* row_;
  Fish_RoomCFGData saved_;
};

// Rules of a test room: its kills are chip outlay.
class test_room_rules : public play::room_rules {
 public:
  bool pays_in_chips() const override { return true; }
};

class PlaySeamsTest : public RoadTest {
 protected:
  // Kills the fish through the settlement with an ordinary bullet.
  HitRewardEventData settle(const fish_space::fish_ptr& fish) {
    HitRewardEventData reward;
    EXPECT_TRUE(scene().on_fish_die(fish, make_bullet(logic_bullet::kOrdinary, kSeamsRate), *player, reward));
    return reward;
  }
};

TEST_F(PlaySeamsTest, FishKilledReachesItsSubscribersTypedAndInTheDeclaredOrder) {
  seat(kPlainRoom);
  kill_listener listener;
  // Subscribed observer first: the drop adders still run before it.
  play::subscription observe =
      play::subscribe<&kill_listener::on_kill_observe>(&listener, play::fish_killed::observe);
  play::subscription add_drops =
      play::subscribe<&kill_listener::on_kill_add_drops>(&listener, play::fish_killed::add_drops);
  ASSERT_TRUE(observe && add_drops);

  const fish_space::fish_ptr fish = make_fish(kAlways);
  const HitRewardEventData reward = settle(fish);
  ASSERT_EQ(listener.seen_.size(), 2u);
  EXPECT_EQ(listener.seen_[0].handler, "add_drops");
  EXPECT_EQ(listener.seen_[1].handler, "observe");
  for (const kill_listener::seen& s : listener.seen_) {
    SCOPED_TRACE(s.handler);
    EXPECT_EQ(s.player, player.get());
    EXPECT_EQ(s.kind, kAlways);
    EXPECT_EQ(s.bullet_rate, kSeamsRate);
    EXPECT_NE(s.reward, nullptr);
    EXPECT_EQ(s.scene, static_cast<const fish_space::fish_scene_port*>(&scene()));
  }
  EXPECT_EQ(listener.seen_[0].dropped, 0);
  EXPECT_EQ(listener.seen_[1].dropped, 2) << "the observer sees the drop added before it";
  const bool paid = std::any_of(reward.items.begin(), reward.items.end(),
                                [](const fish_space::reward_item& i) { return i.item_id == kBagItem && i.count == 2; });
  EXPECT_TRUE(paid) << "a subscriber's drop is paid with the kill";

  observe.reset();
  add_drops.reset();
  (void)settle(make_fish(kAlways));
  EXPECT_EQ(listener.seen_.size(), 2u) << "an ended subscription hears no more kills";
}

TEST_F(PlaySeamsTest, ARoomsRulesChangeWhatAKillPays) {
  static const bool registered = play::register_room_rules(kRulesRoom, std::make_shared<test_room_rules>());
  ASSERT_TRUE(registered);
  struct pay_case {
    const char* name;
    int32_t room_id, room_type;  // the seated room's row while the kill is settled
    bool chips;
  };
  const pay_case cases[] = {
      {"normal room", kPlainRoom, 1, false},
      {"chip palace (RoomType 2)", kPlainRoom, 2, true},
      {"a room with its own rules", kRulesRoom, 1, true},
  };
  seat(kPlainRoom);
  for (const pay_case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRoomKind kind(room(), c.room_id, c.room_type);
    const play::room_rules_set rules = play::rules_of_room(*room().get_room_cfg());
    EXPECT_EQ(rules.pays_in_chips(), c.chips);
    const fish_space::fish_ptr fish = make_fish(kAlways);
    const HitRewardEventData reward = settle(fish);
    ASSERT_GT(reward.gold, 0);
    EXPECT_EQ(fish->get_chip_outlay(), c.chips ? reward.gold : 0);
    EXPECT_EQ(fish->get_outlay(), c.chips ? 0 : reward.gold);
  }
}

TEST_F(PlaySeamsTest, ASecondSubscriptionOrRegistrationIsLoggedAndChangesNothing) {
  seat(kPlainRoom);
  kill_listener listener;
  play::subscription first = play::subscribe<&kill_listener::on_kill_observe>(&listener, play::fish_killed::observe);
  world.log().clear();
  play::subscription second = play::subscribe<&kill_listener::on_kill_observe>(&listener, play::fish_killed::observe);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(logged(world.log().error_lines(), "play event 6 (fish_killed): this handler listens already"));
  (void)settle(make_fish(kAlways));
  EXPECT_EQ(listener.seen_.size(), 1u) << "the handler runs once per kill";

  // The warhead settlement takes one subscriber, and the torpedo system has it.
  struct settler {
    void on_settle(play::warhead_settle& kill) { kill.settled = true; }
  } other;
  world.log().clear();
  EXPECT_FALSE(play::subscribe<&settler::on_settle>(&other));
  EXPECT_TRUE(logged(world.log().error_lines(), "play event 1004 (warhead_settle) takes one subscriber"));

  // A room's rules stay with the first system that registered them.
  world.log().clear();
  EXPECT_FALSE(play::register_room_rules(kLegendaryRoom, std::make_shared<test_room_rules>()));
  EXPECT_TRUE(logged(world.log().error_lines(), "room rules for RoomID 8 are registered already"));
  EXPECT_FALSE(play::rules_of_room(kLegendaryRoom).pays_in_chips());
  EXPECT_TRUE(play::rules_of_room(kLegendaryRoom).announces_boss_countdown());
}

}  // namespace
}  // namespace hit_test
