// The saved quest list of a player in "player_quest": nothing written before its owner is
// known; with one, a new quest pushed, a changed one set in place, a removed one pulled by
// "questId"; a stored quest read back keeps its flags and its dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_brinemor/systems/player_quests/quest_map.h"
#include "module_world.h"
#include "sshare/db/db_names.h"

namespace {

using fish_space::game_quest;
using fish_space::quest_map;

constexpr int32_t kOwner = 9300;
constexpr int64_t kChanged = 1773100800;  // seconds
// One day, 86400 seconds, after kChanged; two different values reveal it if the two date fields
// are swapped.
constexpr int64_t kEnds = 1773187200;

class QuestMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rows and recorded commands left by an earlier test would be counted by stored() and
    // quest_writes(), so both are emptied first.
    world.clear_game(tbl_player_quest);
    world.mongo().clear_commands();
  }
  // The update commands that mention the quest collection, in the order they were sent. The tests
  // rely on that order when they pick a command by index.
  std::vector<std::string> quest_writes() {
    std::vector<std::string> out;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find(tbl_player_quest) != std::string::npos) out.push_back(c);
    }
    return out;
  }
  // Builds a quest with each checked field set, but neither adds it to the list nor writes it; the
  // test calls add_obj and push_object itself. The cast is unchecked and relies on quest_map
  // creating game_quest objects.
  static boost::shared_ptr<game_quest> quest(quest_map& quests, int32_t id) {
    auto made = boost::static_pointer_cast<game_quest>(quests.create_game_object(id));
    made->set_int(game_quest::count, 3);
    made->set_int(game_quest::day, 2);
    made->set_int(game_quest::receiveIndex, 2);
    made->set_int(game_quest::received, 1);
    made->set_int(game_quest::changeTime, kChanged);
    made->set_int(game_quest::endTime, kEnds);
    return made;
  }
  bson_doc stored() {
    const auto docs = world.game_docs(tbl_player_quest, bson_doc().add(fld_playerId, kOwner));
    // Two documents for one owner give an empty result just as none does, so a duplicate fails the
    // test's check for a non-empty document.
    return docs.size() == 1 ? docs[0] : bson_doc();
  }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
};

TEST_F(QuestMapTest, WithoutAnOwnerItIsDisabledAndWritesNothing) {
  boost::shared_ptr<quest_map> quests = quest_map::create();
  EXPECT_FALSE(quests->is_bound());
  auto q = quest(*quests, 5);
  // The list in memory works without an owner; it is the three database operations after this that
  // have to refuse.
  ASSERT_TRUE(quests->add_obj(q));
  EXPECT_FALSE(quests->push_object(q));
  EXPECT_FALSE(q->store_game_object(true));
  EXPECT_FALSE(quests->pull_object(q));
  EXPECT_TRUE(quest_writes().empty());
  EXPECT_TRUE(world.game_docs(tbl_player_quest).empty());
}

TEST_F(QuestMapTest, AnOwnedListPushesSetsAndPullsItsQuests) {
  boost::shared_ptr<quest_map> quests = quest_map::create();
  // The second argument names the array inside the owner's document that holds the quests, as the
  // read back below shows.
  quests->set_owner(kOwner, "quests");
  EXPECT_TRUE(quests->is_bound());
  EXPECT_EQ(quests->get_owner_query(), bson_doc().add("playerId", kOwner));
  EXPECT_EQ(quests->get_collection(), "player_quest");
  EXPECT_EQ(quests->get_id_name(), "questId");

  auto first = quest(*quests, 5);
  auto second = quest(*quests, 6);
  ASSERT_TRUE(quests->add_obj(first) && quests->add_obj(second));
  ASSERT_TRUE(quests->push_object(first));
  ASSERT_TRUE(quests->push_object(second));
  // Changed only after the push, so the stored 9 can have come from nothing but the in-place write
  // that follows.
  first->set_int(game_quest::count, 9);
  ASSERT_TRUE(first->store_game_object(false));
  ASSERT_TRUE(quests->pull_object(second));
  const std::vector<std::string> sent = quest_writes();
  // Two pushes, one set and one pull, in this order: indexes 0 and 1 are the pushes, 2 the set and
  // 3 the pull.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[0].find("$push"), std::string::npos) << sent[0];
  EXPECT_NE(sent[2].find("quests.$"), std::string::npos) << sent[2];
  EXPECT_NE(sent[3].find("$pull"), std::string::npos) << sent[3];

  const bson_doc doc = stored();
  ASSERT_FALSE(doc.empty());
  const std::string json = doc.to_json();
  // The text match needs the two fields side by side in this order, so it ties the new count to
  // quest 5.
  EXPECT_NE(json.find("\"questId\" : 5, \"count\" : 9"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"questId\" : 6"), std::string::npos) << json;

  // Read back into a fresh list: flags and dates as stored.
  ASSERT_TRUE(doc.get("quests"));
  const bson_doc array = doc.get("quests")->sub_doc();
  // A BSON array is a document keyed by decimal positions; with quest 6 pulled, quest 5 is at "0".
  ASSERT_TRUE(array.get("0"));
  const bson_doc element = array.get("0")->sub_doc();
  ASSERT_TRUE(element.get("changeTime") && element.get("endTime"));
  EXPECT_EQ(element.get("changeTime")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(element.get("endTime")->type(), BSON_TYPE_DATE_TIME);
  // BSON dates count milliseconds while the quest fields hold seconds, hence the factor of 1000
  // here and its absence after the reread.
  EXPECT_EQ(element.get("changeTime")->date_ms(), kChanged * 1000);
  EXPECT_EQ(element.get("endTime")->date_ms(), kEnds * 1000);
  boost::shared_ptr<quest_map> reread = quest_map::create();
  reread->set_owner(kOwner, "quests");
  // from_bson takes the player's whole document and finds the array by the name given to
  // set_owner.
  ASSERT_TRUE(reread->from_bson(doc));
  const boost::shared_ptr<game_quest> back = reread->find(5);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->get_int(game_quest::received), 1);
  EXPECT_EQ(back->get_int(game_quest::receiveIndex), 2);
  EXPECT_EQ(back->get_int(game_quest::count), 9);
  EXPECT_EQ(back->get_int(game_quest::changeTime), kChanged);
  EXPECT_EQ(back->get_int(game_quest::endTime), kEnds);
}

}  // namespace
