// The seams features plug into the kill road: the typed fish-killed event (its payload and
// the order of its subscribers), room rules chosen per room (what a kill pays, the enter
// rate, the item a kill costs), the typed forms of the seat's and the host's events, and
// the registries' refusal of a second subscription or registration.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "road_fixture.h"
#include "sshare/frame/event_manager.h"

namespace hit_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;

constexpr int32_t kSeamsRate = 50;
// A room id no table of the suite uses, for the rules a test registers.
constexpr int32_t kRulesRoom = 77;
// A room id for the seat and the execute rules.
constexpr int32_t kSeatRulesRoom = 78;
// A room id whose rules are registered after its room was asked.
constexpr int32_t kLateRulesRoom = 79;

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

// Rules of a test room: its kills are chip outlay.
class test_room_rules : public play::room_rules {
 public:
  bool pays_in_chips() const override { return true; }
};

// Rules of a test room: seated at the turret's rate, and an execute kill costs nothing.
class free_execute_rules : public play::room_rules {
 public:
  enter_rate enter_rate_from() const override { return enter_rate::turret; }
  bool take_kill_item(fish_space::item_owner&, int32_t, HitRewardEventData&) const override { return true; }
};

// What the typed subscribers of the seat's, the rate's and the statistics events saw, in
// the order they ran.
struct seat_listener {
  std::vector<std::string> order;
  std::vector<int32_t> rates;
  int32_t asked_room = 0;
  int asked_flag = -1;
  const logic_table* asked_table = nullptr;
  int32_t refusal = 0;  // the result a refusing subscriber answers; 0 lets the player sit
  std::vector<int32_t> stat_kinds;
  std::vector<void*> stat_b;

  void on_asked_first(play::seat_asked& asked) {
    order.push_back("asked first");
    asked_room = asked.room_id;
    asked_flag = asked.flag;
    asked_table = &asked.table;
  }
  void on_asked_then(play::seat_asked& asked) {
    order.push_back("asked then");
    if (refusal == 0) return;
    asked.stop = true;
    asked.result = refusal;
  }
  void on_rate(play::rate_set& set) {
    order.push_back("rate");
    rates.push_back(set.rate);
  }
  void on_statistics(play::statistics& record) {
    record.buffer.rewind();
    stat_kinds.push_back(record.buffer.readInt());
    stat_b.push_back(record.b);
  }
};

class PlaySeamsTest : public RoadTest {
 protected:
  // Kills the fish through the settlement with an ordinary bullet.
  HitRewardEventData settle(const fish_space::fish_ptr& fish) {
    HitRewardEventData reward;
    EXPECT_TRUE(scene().on_fish_die(fish, make_bullet(logic_bullet::kOrdinary, kSeamsRate), *player, reward));
    return reward;
  }
  // Leaves the table and sits at table 1 of the seated room again: the join's result.
  int reseat() {
    player->leave_table(false);
    return lobby->join_room(static_cast<int32_t>(kPlayerId), room_id, 1);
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

// The play roads ask the rules of the room kinds their features register; each rule says of
// every kind what the player's room test by id or type says.
TEST_F(PlaySeamsTest, TheRoomKindsRulesAnswerAsTheRoomTests) {
  struct kind_case {
    const char* name;
    int32_t room_id, room_type;
  };
  const kind_case cases[] = {
      {"ordinary room (RoomType 1)", kPlainRoom, 1}, {"ordinary room (RoomType 4)", kPlainRoom, 4},
      {"chip palace (RoomType 2)", kPlainRoom, 2},   {"dragon type (RoomType 3)", kPlainRoom, 3},
      {"arena type (RoomType 5)", kPlainRoom, 5},    {"freedom type (RoomType 6)", kPlainRoom, 6},
      {"medium room (RoomID 2)", 2, 1},              {"legendary room (RoomID 8)", kLegendaryRoom, 4},
      {"arena (RoomID 11)", 11, 1},                  {"dragon room of the dragon type", 5, 3},
  };
  seat(kPlainRoom);
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRoomKind kind(room(), c.room_id, c.room_type);
    const play::room_rules_set rules = play::rules_of_player(*player);
    const int room_type = player->get_room_type();
    EXPECT_EQ(rules.pays_in_chips(), room_type == 2);
    EXPECT_EQ(rules.refuses_warheads(), room_type == 2);
    EXPECT_EQ(rules.counts_shot_statistics(), room_type == 1 || room_type == 4);
    EXPECT_EQ(rules.feeds_special_boss(), player->get_room_id() == kLegendaryRoom);
    EXPECT_EQ(rules.gives_starter_gift(), player->get_room_id() == 2);
    EXPECT_EQ(rules.enter_rate_from() == play::room_rules::enter_rate::turret, player->get_room_id() == 11);
  }
  const play::room_rules_set outside = play::rules_outside_rooms();
  EXPECT_FALSE(outside.pays_in_chips() || outside.refuses_warheads() || outside.feeds_special_boss() ||
               outside.gives_starter_gift());
}

TEST_F(PlaySeamsTest, ARoomsAnswerFollowsItsRowAndALaterRegistration) {
  seat(kPlainRoom);
  const Fish_RoomCFGData& row = *room().get_room_cfg();
  {
    ScopedRoomKind kind(room(), kPlainRoom, 2);
    EXPECT_TRUE(play::rules_of_room(row).pays_in_chips()) << "the row became a chip palace";
  }
  EXPECT_FALSE(play::rules_of_room(row).pays_in_chips()) << "and an ordinary room again";

  ScopedRoomKind late(room(), kLateRulesRoom, 1);
  static bool registered = false;  // the registration outlives a repeated run
  if (!registered) { EXPECT_FALSE(play::rules_of_room(row).pays_in_chips()) << "no rules of its own yet"; }
  registered = play::register_room_rules(kLateRulesRoom, std::make_shared<test_room_rules>());
  ASSERT_TRUE(registered);
  EXPECT_TRUE(play::rules_of_room(row).pays_in_chips()) << "the rules registered after the question answer the next";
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

TEST_F(PlaySeamsTest, ARoomsRulesChangeTheEnterRateAndTheItemAKillCosts) {
  static const bool registered = play::register_room_rules(kSeatRulesRoom, std::make_shared<free_execute_rules>());
  ASSERT_TRUE(registered);
  seat(kPlainRoom);
  int32_t room_rate = player->get_max_rate();
  int32_t turret_rate = player->get_max_rate();
  room().get_enter_rate(*player, room_rate);
  room().get_arena_enter_rate(*player, turret_rate);
  ASSERT_NE(room_rate, turret_rate) << "the fixture must tell the two rates apart";

  struct rules_case {
    const char* name;
    int32_t room_id;
    int32_t seat_rate;
    int32_t items_left;  // of 2, after one execute kill
  };
  const rules_case cases[] = {
      {"normal room", kPlainRoom, room_rate, 1},
      {"the arena (RoomID 11)", 11, turret_rate, 1},
      {"a room with its own rules", kSeatRulesRoom, turret_rate, 2},
  };
  for (const rules_case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedRoomKind kind(room(), c.room_id, 1);
    seat_listener listener;
    play::subscription rate = play::subscribe<&seat_listener::on_rate>(&listener);
    ASSERT_EQ(reseat(), 1);
    EXPECT_EQ(listener.rates, std::vector<int32_t>{c.seat_rate});

    const int32_t held = player->get_item_bag()->get_item_count(kBagItem);
    give_item(kBagItem, 2 - held);
    HitRewardEventData reward;
    ASSERT_TRUE(scene().on_fish_die(make_fish(kAlways), make_bullet(logic_bullet::kExecute, kSeamsRate, kBagItem),
                                    *player, reward));
    EXPECT_EQ(player->get_item_bag()->get_item_count(kBagItem), c.items_left);
  }
}

TEST_F(PlaySeamsTest, TheSeatsAnsweringFormReachesTypedSubscribersInOrderAndMayRefuse) {
  seat(kPlainRoom);
  seat_listener listener;
  // Subscribed in reverse: the declared orders decide.
  play::subscription then = play::subscribe<&seat_listener::on_asked_then>(&listener, 1);
  play::subscription first = play::subscribe<&seat_listener::on_asked_first>(&listener, 0);
  play::subscription rate = play::subscribe<&seat_listener::on_rate>(&listener);
  ASSERT_TRUE(then && first && rate);

  ASSERT_EQ(reseat(), 1);
  EXPECT_EQ(listener.order, (std::vector<std::string>{"asked first", "asked then", "rate"}));
  EXPECT_EQ(listener.asked_room, kPlainRoom);
  EXPECT_EQ(listener.asked_flag, 0);
  EXPECT_EQ(listener.asked_table, &table());
  EXPECT_TRUE(player->get_table());

  constexpr int32_t kRefused = 77;
  listener.refusal = kRefused;
  listener.order.clear();
  EXPECT_EQ(reseat(), kRefused);
  EXPECT_EQ(listener.order, (std::vector<std::string>{"asked first", "asked then"})) << "a refused player gets no rate";
  EXPECT_FALSE(player->get_table()) << "a refused player does not sit";
}

TEST_F(PlaySeamsTest, TheStatisticsEventReachesTypedSubscribersOnceFromTheHostAndTheModule) {
  seat(kPlainRoom);
  seat_listener listener;
  play::subscription stats = play::subscribe<&seat_listener::on_statistics>(&listener);
  ASSERT_TRUE(stats);

  CMemoryBuffer from_host(32);
  from_host.writeInt(901);
  from_host.writeInt(5);
  ASSERT_TRUE(fireEvent(play::statistics::kId, &from_host, nullptr, player.get(), nullptr));
  CMemoryBuffer from_module(32);
  from_module.writeInt(902);
  play::fire(play::statistics{from_module, nullptr, nullptr, nullptr});
  EXPECT_EQ(listener.stat_kinds, (std::vector<int32_t>{901, 902})) << "each fire reaches the subscriber once";
  EXPECT_EQ(listener.stat_b, (std::vector<void*>{player.get(), nullptr}));

  // A second subscription bridges nothing twice.
  seat_listener other;
  play::subscription again = play::subscribe<&seat_listener::on_statistics>(&other);
  play::fire(play::statistics{from_module, nullptr, nullptr, nullptr});
  EXPECT_EQ(listener.stat_kinds.size(), 3u);
  EXPECT_EQ(other.stat_kinds, std::vector<int32_t>{902});

  stats.reset();
  again.reset();
  play::fire(play::statistics{from_module, nullptr, nullptr, nullptr});
  EXPECT_EQ(listener.stat_kinds.size(), 3u) << "an ended subscription hears no more records";
}

void throwing_listener(play::fish_hit&) { throw std::runtime_error("a subscriber's fault"); }
std::vector<int32_t> g_hits;
void counting_listener(play::fish_hit& hit) { g_hits.push_back(hit.kind_id); }

// An exception out of a subscriber leaves the event usable: a subscription made or ended
// after it takes effect.
// A currency change of the play reaches a typed subscriber while no one listens on the
// host's manager, and the host's subscriber while no typed one listens; with neither,
// nothing is told and the change still counts.
struct currency_listener {
  std::vector<std::pair<int32_t, int32_t>> seen;
  void on_change(play::currency_changed& change) { seen.emplace_back(change.kind, change.delta); }
};

TEST_F(PlaySeamsTest, ACurrencyChangeReachesEachSideWithoutTheOther) {
  constexpr int32_t kReasonKill = 30;
  constexpr int32_t kGoldKind = 1;
  seat(kPlainRoom);
  ASSERT_FALSE(eventHeard(play::currency_changed::kId));
  ASSERT_FALSE(play::has_typed_subscribers<play::currency_changed>());
  const int64_t gold = player->get_gold();
  ASSERT_TRUE(player->change_gold(5, kReasonKill, false)) << "heard by no one";
  EXPECT_EQ(player->get_gold(), gold + 5);

  currency_listener listener;
  {
    play::subscription typed = play::subscribe<&currency_listener::on_change>(&listener);
    EXPECT_TRUE(play::has_typed_subscribers<play::currency_changed>());
    ASSERT_TRUE(player->change_gold(7, kReasonKill, false));
  }
  EXPECT_FALSE(play::has_typed_subscribers<play::currency_changed>());
  EXPECT_EQ(listener.seen, (std::vector<std::pair<int32_t, int32_t>>{{kGoldKind, 7}}));

  std::vector<std::pair<int32_t, int32_t>> host_seen;
  const int handle = subscribeEvent(play::currency_changed::kId, [&](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
    const int32_t kind = buffer->readInt();
    host_seen.emplace_back(kind, buffer->readInt());
  });
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(player->change_gold(-3, kReasonKill, false));
  EXPECT_EQ(unsubscribeEvent(play::currency_changed::kId, handle), 0);
  EXPECT_EQ(host_seen, (std::vector<std::pair<int32_t, int32_t>>{{kGoldKind, -3}}));
  EXPECT_EQ(listener.seen.size(), 1u);
  EXPECT_EQ(player->get_gold(), gold + 9);
}

// A shot's host form (the shot rate; b = the player) reaches a subscriber on the host's
// manager, and a shot made while no one there listens is still fired.
TEST_F(PlaySeamsTest, AShotReachesTheHostsSubscriberWithItsRate) {
  seat_shooter(kPlainRoom);
  ASSERT_FALSE(eventHeard(play::shot_fired::kId));
  ASSERT_GT(fire_shot(), 0) << "heard by no one on the host's manager";
  std::vector<std::pair<int32_t, void*>> seen;
  const int handle = subscribeEvent(play::shot_fired::kId, [&](CMemoryBuffer* buffer, CEvent*, void* a, void* b, void*) {
    EXPECT_EQ(a, nullptr);
    seen.emplace_back(buffer->readInt(), b);
  });
  ASSERT_GT(handle, 0);
  ASSERT_GT(fire_shot(), 0);
  EXPECT_EQ(unsubscribeEvent(play::shot_fired::kId, handle), 0);
  ASSERT_GT(fire_shot(), 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, void*>>{{kShotRate * kRoomRate, player.get()}}));
}

TEST_F(PlaySeamsTest, ASubscribersExceptionLeavesLaterSubscriptionsWorking) {
  g_hits.clear();
  {
    play::subscription throwing = play::subscribe(&throwing_listener);
    EXPECT_THROW(play::fire(play::fish_hit{1, 10, false}), std::runtime_error);
  }
  play::subscription counting = play::subscribe(&counting_listener);
  play::fire(play::fish_hit{2, 10, false});
  EXPECT_EQ(g_hits, std::vector<int32_t>{2}) << "the one made after the exception hears, the ended one is gone";
}

// A typed subscriber that records its number when it hears and, the first time, does what
// its row asks.
struct walk_listener {
  int id = 0;
  std::vector<int>* ran = nullptr;
  std::function<void()> first;
  play::subscription held;
  void on_hit(play::fish_hit&) {
    ran->push_back(id);
    if (!first) return;
    std::function<void()> act = std::move(first);
    first = nullptr;
    act();
  }
};

// Subscriptions made or ended while a typed event walks its subscribers: an ended one is
// skipped from then on, a new one hears from the next fire on in its order, a nested fire
// of the same event walks them all, and a subscriber's exception leaves the changes made
// before it in place. Subscribers 1-3 listen in that order; 4 is the one a row subscribes.
TEST(PlayEventWalk, SubscriptionsChangedDuringAWalk) {
  struct walk_case {
    const char* name;
    std::function<void(std::vector<walk_listener>&)> act;  // subscriber 1's action
    bool throws;                                           // subscriber 2 throws once
    std::vector<int> walk;
    std::vector<int> next;
  };
  auto end = [](int n) { return [n](std::vector<walk_listener>& l) { l[n].held.reset(); }; };
  auto add_fourth = [](std::vector<walk_listener>& l) {
    l[4].held = play::subscribe<&walk_listener::on_hit>(&l[4], -1);
  };
  const walk_case cases[] = {
      {"ends a later one", end(3), false, {1, 2}, {1, 2}},
      {"ends itself", end(1), false, {1, 2, 3}, {2, 3}},
      {"ends an earlier one", [](std::vector<walk_listener>& l) { l[2].first = [&l] { l[1].held.reset(); }; }, false,
       {1, 2, 3}, {2, 3}},
      {"subscribes one ordered first", add_fourth, false, {1, 2, 3}, {4, 1, 2, 3}},
      {"fires again inside", [](std::vector<walk_listener>&) { play::fire(play::fish_hit{1, 10, false}); }, false,
       {1, 1, 2, 3, 2, 3}, {1, 2, 3}},
      {"changes, then a later one throws",
       [add_fourth, end](std::vector<walk_listener>& l) {
         end(3)(l);
         add_fourth(l);
       },
       true, {1, 2}, {4, 1, 2}},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> ran;
    std::vector<walk_listener> listeners(5);
    for (int n = 0; n < 5; ++n) {
      listeners[n].id = n;
      listeners[n].ran = &ran;
    }
    listeners[1].first = [&] { c.act(listeners); };
    if (c.throws) listeners[2].first = [] { throw std::runtime_error("a subscriber's fault"); };
    for (int n = 1; n <= 3; ++n) {
      listeners[n].held = play::subscribe<&walk_listener::on_hit>(&listeners[n]);
      ASSERT_TRUE(listeners[n].held);
    }
    if (c.throws) {
      EXPECT_THROW(play::fire(play::fish_hit{1, 10, false}), std::runtime_error);
    } else {
      play::fire(play::fish_hit{1, 10, false});
    }
    EXPECT_EQ(ran, c.walk);
    ran.clear();
    play::fire(play::fish_hit{1, 10, false});
    EXPECT_EQ(ran, c.next);
  }
}

}  // namespace
}  // namespace hit_test
