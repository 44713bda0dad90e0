/*
 * Runs a scene's fish manager and generator manager together over a port that records what they
 * send. The generator manager reserves its ids and creates its fish through the fish manager, so
 * both draw on one id counter. tick() moves the fish before it runs the generators, so fish
 * released in a tick miss that tick's fish heartbeat. The tests let fish leave by expiry, removal,
 * bombing and clearing, then compare the map, the counts, the packets and event 35.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fish_def.pb.h"
#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/fish/fish_generator_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "scene_recorder.h"

namespace {

using fish_space::fish_create_info;
using fish_space::fish_generator_mgr;
using fish_space::fish_mgr;
using fish_space::fish_ptr;

constexpr uint16_t kCreateFish = fish_protocols::e_mst_l2c_bc_create_fish;
constexpr uint16_t kCreateGenerator = fish_protocols::e_mst_l2c_bc_create_generator;
constexpr int32_t kRoute30s = 1;  // LifeTime 30
constexpr int32_t kRoute3s = 2;   // LifeTime 3

// Leaves the other fields at their defaults: no tag, no owner and no reason. Tests set those on
// the returned value before they create the fish.
fish_create_info request(int32_t kind, int32_t route = kRoute30s) {
  fish_create_info info;
  info.kind_id = kind;
  info.route_id = route;
  return info;
}

// A scene's two managers over a recording port, with event 35 recorded.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fish_test::loadSceneTables();
    // The event manager is a process-wide pointer, here to a member of the fixture. It has to be
    // set before a fish can leave, or the event would have nowhere to go.
    set_event_manager(&events_);
    (void)events_.registerEvent(fish_mgr::kEventFishLeft, "int");
    (void)events_.subscribe(fish_mgr::kEventFishLeft, [this](CMemoryBuffer* buffer, CEvent*, void* mgr, void* fish, void*) {
      EXPECT_EQ(mgr, &fishes_);
      // Manager and fish arrive as untyped pointers, so this cast has to match what the fish
      // manager passes. The id is copied because the fish is on its way out.
      left_.push_back({buffer->readInt(), static_cast<fish_space::logic_fish*>(fish)->get_id()});
    });
  }
  // Takes the pointer out while events_ still exists; the members, fishes_ among them, are
  // destroyed after this.
  void TearDown() override { set_event_manager(nullptr); }

  fish_ptr create(const fish_create_info& info) { return fishes_.create_fish(info); }
  void tick(double dt, int times = 1) {
    for (int i = 0; i < times; ++i) {
      fishes_.heartbeat(dt);
      generators_.heartbeat(static_cast<float>(dt));
    }
  }

  CEventManager events_;
  // The order of these members matters: the managers are given pointers to scene_ and fishes_,
  // which must be built before them and destroyed after them.
  fish_test::scene_recorder scene_;
  fish_mgr fishes_{&scene_};
  fish_generator_mgr generators_{&scene_, &fishes_};
  std::vector<std::pair<int, uint32_t>> left_;  // {kind in the buffer, instance id}
};

TEST_F(SceneTest, IdsComeFromOneCounterAndTheCreationIsAnnounced) {
  int32_t out = 0;
  fish_create_info first = request(5);
  first.out_id = &out;
  ASSERT_TRUE(create(first));
  EXPECT_EQ(out, 1);
  // The whole block is taken when the generator is created, although none of its fish swim yet, so
  // the next single fish gets 7.
  ASSERT_TRUE(generators_.create_generator(205, 0, 4, false));  // 5 fish: ids 2 to 6
  EXPECT_EQ(generators_.get_generators()[0]->getStartId(), 2);
  fish_ptr next = create(request(5));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->get_id(), 7u);

  fish_test::error_lines errors;
  EXPECT_FALSE(create(request(999)));
  EXPECT_EQ(errors.lines, std::vector<std::string>{"logic_fish::init_fish，找不到鱼[999] 对应的 Fish_FishCFG数据"});
  EXPECT_FALSE(create(request(5, 12345))) << "an unknown route";
  EXPECT_EQ(create(request(5))->get_id(), 9u) << "the missing kind used id 8, the unknown route none";

  // The three packets are for ids 1, 7 and 9. Neither the reserved block nor the two refused
  // requests announce a fish.
  const auto sent = scene_.sent_of<fish_protocols::packetl2c_bc_create_fish>(kCreateFish);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]->fish_info().id(), 1);
  EXPECT_EQ(sent[0]->fish_info().fish_id(), 5);
  EXPECT_EQ(sent[0]->fish_info().route_id(), kRoute30s);
  EXPECT_FALSE(sent[0]->has_reason());
  EXPECT_FALSE(sent[0]->has_ownerplayerid());

  fish_create_info called = request(5);
  called.reason = 1;
  called.owner_id = 42;
  ASSERT_TRUE(create(called));
  const auto* last = scene_.sent_of<fish_protocols::packetl2c_bc_create_fish>(kCreateFish).back();
  EXPECT_EQ(last->reason(), 1);
  EXPECT_EQ(last->ownerplayerid(), 42);
}

TEST_F(SceneTest, ACalledFishNamesItsOwnerInTheMessagesThirtyTwoBits) {
  struct owner_case {
    const char* name;
    int64_t owner;
    bool sent;
    int32_t shown;
  };
  // The owner has 64 bits but the message field 32, read as signed. 2^31 + 42 therefore shows as
  // the lowest int32 plus 42, and 2^32 + 42 as plain 42. Owner 0 leaves the field out.
  const owner_case cases[] = {
      {"none", 0, false, 0},
      {"31 bits", 42, true, 42},
      {"2^31 + 42", (int64_t{1} << 31) + 42, true, std::numeric_limits<int32_t>::min() + 42},
      {"2^32 + 42", (int64_t{1} << 32) + 42, true, 42},
  };
  for (const owner_case& c : cases) {
    SCOPED_TRACE(c.name);
    fish_create_info called = request(5);
    called.reason = 1;
    called.owner_id = c.owner;
    ASSERT_TRUE(create(called));
    const auto* last = scene_.sent_of<fish_protocols::packetl2c_bc_create_fish>(kCreateFish).back();
    EXPECT_EQ(last->has_ownerplayerid(), c.sent);
    EXPECT_EQ(last->ownerplayerid(), c.shown);
  }
}

TEST_F(SceneTest, FishExpireAfterRouteLifeAndNotWhileFrozen) {
  // A fish lives two seconds longer than its route: 30 gives 32 and 3 gives 5. It goes in the tick
  // that reaches the limit exactly, here the 64th of half a second.
  ASSERT_TRUE(create(request(5)));           // 32 s
  ASSERT_TRUE(create(request(5, kRoute3s)));  // 5 s
  tick(0.5, 63);
  EXPECT_EQ(fishes_.get_fish_count(), 1) << "31.5 s";
  tick(0.5);
  EXPECT_EQ(fishes_.get_fish_count(), 0) << "32.0 s";

  fish_ptr late = create(request(5, kRoute3s));
  late->update_time(4.0);  // 1 s left
  fishes_.set_freeze_time(5.0);
  // Five ticks use up the freeze exactly. Even the one that ends it does not move the fish, so the
  // elapsed time stays at 4; the next tick brings it to 5 and removes it.
  tick(1.0, 5);
  EXPECT_EQ(fishes_.get_fish_count(), 1) << "frozen";
  EXPECT_FALSE(fishes_.is_frozen());
  EXPECT_DOUBLE_EQ(late->get_elapsed(), 4.0f);
  tick(1.0);
  EXPECT_EQ(fishes_.get_fish_count(), 0) << "the first tick after the freeze";
}

TEST_F(SceneTest, PauseIsCutToTwentySecondsWhileTheFreezeRunsFull) {
  fishes_.set_freeze_time(25.0);
  generators_.set_pause(25.0);
  EXPECT_DOUBLE_EQ(generators_.get_pause(), 20.0);
  ASSERT_TRUE(generators_.create_generator(205, 0, 1, false));
  // The twentieth tick brings the pause to its end but releases nothing. The generator runs in the
  // one after, and its five fish appear although the school is still frozen.
  tick(1.0, 20);
  EXPECT_EQ(fishes_.get_fish_count(), 0) << "paused for 20 s";
  EXPECT_TRUE(fishes_.is_frozen());
  tick(1.0);
  EXPECT_EQ(fishes_.get_fish_count(), 5) << "the generator runs at 21 s";
  EXPECT_TRUE(fishes_.is_frozen()) << "the fish stay frozen until 25 s";
  tick(1.0, 4);
  EXPECT_FALSE(fishes_.is_frozen());
}

TEST_F(SceneTest, KindSevenTenLeavingRaisesEventThirtyFive) {
  fish_ptr killed = create(request(710));
  fishes_.remove_fish(killed->get_id());
  EXPECT_TRUE(left_.empty()) << "a kill does not raise it";

  const uint32_t expiring = create(request(710, kRoute3s))->get_id();
  // One step of 5 s covers the short route's 3 s plus the extra two, so the fish expires in this
  // tick.
  tick(5.0);
  ASSERT_EQ(left_.size(), 1u);
  EXPECT_EQ(left_[0], std::make_pair(710, expiring));

  const uint32_t cleared = create(request(710))->get_id();
  ASSERT_TRUE(create(request(5)));
  // Clearing raises the event for the kind 710 fish but not for the kind 5 fish beside it, so
  // left_ grows from one entry to two.
  fishes_.clear();
  ASSERT_EQ(left_.size(), 2u);
  EXPECT_EQ(left_[1], std::make_pair(710, cleared));
  EXPECT_EQ(fishes_.get_fish_count(), 0);
  EXPECT_EQ(fishes_.count_by_kind(710), 0);
  EXPECT_EQ(fishes_.count_by_kind(5), 0);
}

// A handler of event 35 that removes a later fish and creates one: the tick skips the
// removed fish, moves the new one like every fish after the leaving one, and the counts
// follow.
TEST_F(SceneTest, EventThirtyFiveHandlerMayChangeTheSchoolDuringTheTick) {
  const uint32_t leaving = create(request(710, kRoute3s))->get_id();
  const uint32_t removed = create(request(5, kRoute3s))->get_id();
  fish_ptr staying = create(request(5));
  fish_ptr added;
  (void)events_.subscribe(fish_mgr::kEventFishLeft, [&](CMemoryBuffer*, CEvent*, void*, void*, void*) {
    // Runs in the middle of fishes_.heartbeat(), so the walk over the school must survive an erase
    // and an insert. The fish removed here was due to expire in this same tick, and must not be
    // counted out twice.
    fishes_.remove_fish(removed);
    added = create(request(5));
  });
  tick(5.0);
  ASSERT_EQ(left_.size(), 1u);
  EXPECT_EQ(left_[0].second, leaving);
  ASSERT_TRUE(added);
  EXPECT_EQ(fishes_.get_fish_count(), 2);
  EXPECT_FALSE(fishes_.find_fish(removed));
  EXPECT_DOUBLE_EQ(staying->get_elapsed(), 5.0);
  EXPECT_DOUBLE_EQ(added->get_elapsed(), 5.0) << "created after the leaving fish, moved in the same tick";
  EXPECT_EQ(fishes_.count_by_kind(5), 2);
  EXPECT_EQ(fishes_.count_by_kind(710), 0);
  // 5 + 27 = 32 s, the full life on the long route. The added fish leaves together with the older
  // one because it was given the whole 5 s of the tick it was created in.
  tick(27.0);
  EXPECT_EQ(fishes_.get_fish_count(), 0) << "both at 32 s";
}

TEST_F(SceneTest, TagGroupsAndCounts) {
  fish_create_info tagged = request(5);
  tagged.tag = 3;
  tagged.spawn_kind = fish_mgr::kTagSpawnKind;
  fish_ptr earlier = create(tagged);
  fish_ptr later = create(tagged);
  // The group holds one fish, the latest created with the tag, while the count covers both.
  EXPECT_EQ(fishes_.get_tag_group(3), later);
  EXPECT_EQ(fishes_.count_by_tag(3), 2);
  fishes_.remove_fish(earlier->get_id());
  EXPECT_FALSE(fishes_.get_tag_group(3)) << "either leaving empties the group";
  EXPECT_EQ(fishes_.count_by_tag(3), 1);
  EXPECT_EQ(fishes_.count_by_tag(0), 0);
  ASSERT_TRUE(create(request(5)));
  EXPECT_EQ(fishes_.count_by_tag(0), 0) << "untagged fish are not counted";

  fish_create_info flagged = request(30);
  flagged.called = 1;
  fish_ptr boss = create(flagged);
  EXPECT_TRUE(boss->is_check_fish()) << "kind 30 is a counted boss";
  EXPECT_EQ(scene_.bosses_created, std::vector<int32_t>{30});
  // Flagged means created with `called` set, which is the boss alone. The two unflagged fish are
  // `later` and the untagged one, as `earlier` has been removed.
  EXPECT_EQ(fishes_.count_flagged(), 1);
  EXPECT_EQ(fishes_.count_unflagged(), 2);
  EXPECT_EQ(fishes_.find_fish_by_kind(5), later);
  // The boss on record is given as a kind, 30. Removing the fish of that kind sets it back to 0
  // through the port.
  scene_.current_boss = 30;
  fishes_.remove_fish(boss->get_id());
  EXPECT_EQ(scene_.current_boss, 0);
}

// The look-up answers as the map does, whatever ids share an index slot and however the
// fish left: expiry, removal, bombing, reserved ids and a clear.
TEST_F(SceneTest, TheStoredFishOfEveryIdIsTheMapsThroughCreationsAndRemovals) {
  // Compares look-up and map for each id below `top`, absent ones included. Addresses are
  // compared, not values: stored_fish() has to return the map's own entry, and an empty pointer
  // for an id the map does not hold.
  const auto agrees = [this](const char* step) {
    const fish_mgr::fish_map& stored = fishes_.get_fishes();
    const uint32_t top = 2000;  // past every id the test makes
    for (uint32_t id = 0; id < top; ++id) {
      const auto it = stored.find(id);
      const fish_ptr& found = fishes_.stored_fish(id);
      if (it == stored.end()) {
        EXPECT_FALSE(found) << step << ": id " << id;
      } else {
        EXPECT_EQ(&found, &it->second) << step << ": id " << id;
      }
    }
  };
  // More fish than index slots, every third on a short route, every seventh of kind 20
  // (which a bombing leaves).
  for (int i = 0; i < 700; ++i) ASSERT_TRUE(create(request(i % 7 == 0 ? 20 : 5, i % 3 == 0 ? kRoute3s : kRoute30s)));
  agrees("created");
  // Removes 140 fish, ids 2, 7, 12 and so on, across both kinds and both routes, which leaves
  // scattered gaps in the index before the expiry below.
  for (uint32_t id = 2; id < 700; id += 5) fishes_.remove_fish(id);
  agrees("removed");
  tick(5.0);
  agrees("expired");
  fishes_.remove_bombable();
  agrees("bombed");
  (void)fishes_.reserve_ids(300);
  // The 300 reserved ids get no fish, so the new ones start after a gap and the look-up must
  // answer empty for the whole block.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(create(request(5)));
  agrees("created after a reserved block");
  fishes_.clear();
  agrees("cleared");
  ASSERT_TRUE(create(request(5)));
  agrees("created after the clear");
}

TEST_F(SceneTest, BombRemovalLowersOnlyTheRemovedFishsCounts) {
  fish_ptr a = create(request(20, kRoute3s));
  ASSERT_TRUE(create(request(20)));
  fish_create_info tagged = request(5);
  tagged.tag = 9;
  ASSERT_TRUE(create(tagged));
  ASSERT_TRUE(create(request(5)));
  // Kind 20 withstands the bombing and kind 5 does not, so two of the four fish stay. The tag
  // count has to fall with its fish.
  fishes_.remove_bombable();
  EXPECT_EQ(fishes_.get_fish_count(), 2);
  EXPECT_EQ(fishes_.count_by_kind(20), 2);
  EXPECT_EQ(fishes_.count_by_kind(5), 0);
  EXPECT_EQ(fishes_.count_by_tag(9), 0);
  // The short-lived kind 20 fish expires here and takes its count from 2 to 1. Had the bombing
  // already lowered that count, it would now be too small.
  tick(5.0);
  EXPECT_EQ(fishes_.count_by_kind(20), 1) << "never below the fish that swim";

  fish_ptr heads = create(request(16));  // "0101"
  // Counted from zero at the left of "0101", head 2 meets a '0' and the fish stays, while head 3
  // meets a '1' and it goes.
  fishes_.remove_by_bullet_head(2);
  EXPECT_TRUE(fishes_.find_fish(heads->get_id()));
  fishes_.remove_by_bullet_head(3);
  EXPECT_FALSE(fishes_.find_fish(heads->get_id()));
}

TEST_F(SceneTest, GeneratorsReserveAnnounceAndEndWithTheirCounts) {
  // Takes id 1, so the first generator's block is 2 to 13 and the second one starts at 14.
  ASSERT_TRUE(create(request(5)));
  ASSERT_TRUE(generators_.create_generator(212, 7, 2, true));
  ASSERT_TRUE(generators_.create_generator(801, 0, 2, false));
  // An unknown generator is refused without a packet and without using up ids: two packets are
  // sent, and the next single fish further down gets 16.
  EXPECT_FALSE(generators_.create_generator(4242, 0, 2, false));
  const auto sent = scene_.sent_of<fish_protocols::packetl2c_bc_create_generator>(kCreateGenerator);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]->generator_id(), 212);
  EXPECT_EQ(sent[0]->start_id(), 2);
  EXPECT_EQ(sent[0]->route_id(), 7);
  EXPECT_TRUE(sent[0]->is_flash());
  EXPECT_FALSE(sent[0]->has_is_red());
  EXPECT_EQ(sent[1]->start_id(), 14) << "12 ids reserved before it";
  EXPECT_EQ(sent[1]->route_id(), 0);
  EXPECT_EQ(generators_.count_by_group(2), 2);
  EXPECT_EQ(generators_.count_by_generator_id(212), 1);
  EXPECT_EQ(fishes_.get_fish_count(), 1) << "the fish appear when the generators run";

  tick(0.1);
  EXPECT_EQ(generators_.get_generator_count(), 0) << "both released everything in their first tick";
  EXPECT_EQ(generators_.count_by_group(2), 0);
  EXPECT_EQ(generators_.count_by_generator_id(212), 0);
  // The single fish plus 12 from generator 212 and 2 from 801.
  EXPECT_EQ(fishes_.get_fish_count(), 15);
  EXPECT_EQ(create(request(5))->get_id(), 16u);

  fish_protocols::msg_scene_info info;
  fishes_.fill_fish_infos(info);
  ASSERT_EQ(info.fish_infos_size(), 16);
  const auto& first = info.fish_infos(0);
  EXPECT_EQ(first.id(), 1);
  EXPECT_EQ(first.fish_id(), 5);
  // The single fish was moved by 0.1 s in the tick above, which is sent as 100.
  EXPECT_FLOAT_EQ(first.life_time(), 100.0f) << "elapsed x 1000";
  EXPECT_EQ(std::vector<float>(first.route_param().begin(), first.route_param().end()),
            (std::vector<float>{2, kRoute30s}));
  // The entries come in id order, so index 13 is id 14, the first of generator 801's two fish.
  // Their parameters start with 1 where the table route's start with 2, and the two differ in the
  // third value alone, 300 against 500.
  const auto& s = info.fish_infos(13);
  const auto& s1 = info.fish_infos(14);
  EXPECT_EQ(s.id(), 14);
  EXPECT_EQ(s.fish_id(), 20);
  EXPECT_EQ(std::vector<float>(s.route_param().begin(), s.route_param().end()),
            (std::vector<float>{1, 400, 300, 0, 100}));
  EXPECT_EQ(s1.id(), 15);
  EXPECT_EQ(std::vector<float>(s1.route_param().begin(), s1.route_param().end()),
            (std::vector<float>{1, 400, 500, 0, 100}));
}

TEST_F(SceneTest, ClearEndsEveryGenerator) {
  // One generator id in two groups, so clear() has to bring down two group counts and the id count
  // they share.
  ASSERT_TRUE(generators_.create_generator(501, 0, 3, false));
  ASSERT_TRUE(generators_.create_generator(501, 0, 4, false));
  tick(0.1);
  EXPECT_EQ(generators_.get_generator_count(), 2) << "waves run for two seconds";
  generators_.clear();
  EXPECT_EQ(generators_.get_generator_count(), 0);
  EXPECT_EQ(generators_.count_by_group(3), 0);
  EXPECT_EQ(generators_.count_by_group(4), 0);
  EXPECT_EQ(generators_.count_by_generator_id(501), 0);
  // Taken after the clear, when fish already released may still swim. Some may leave during the
  // next 3 s, so the check is for no more fish and not for the same number.
  const int32_t before = fishes_.get_fish_count();
  tick(3.0);
  EXPECT_LE(fishes_.get_fish_count(), before) << "a cleared generator releases nothing";
}

}  // namespace
