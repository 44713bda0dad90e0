// The per-player check records: each change written at once ("$push" of a new check,
// positional "$set" of a known one) with 16-bit wrapping values, and nothing written
// before the map knows its owner.
#include <string>
#include <vector>

#include "game_brinemor/player/check_map.h"
#include "kill_fixture.h"
#include "sshare/db/db_names.h"

namespace kill_test {
namespace {

using fish_space::check_map;

constexpr int32_t kOwner = 9100;

class CheckMapTest : public KillTest {
 protected:
  // The searched text has no closing quote, so it matches both the bare array name of a push and
  // the dotted "checks.$" path of a positional set. The list keeps growing until clear_commands is
  // called.
  std::vector<std::string> check_writes() {
    std::vector<std::string> out;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("\"checks") != std::string::npos) out.push_back(c);
    }
    return out;
  }
};

TEST_F(CheckMapTest, EachChangeIsWrittenAtOnceAndValuesWrapAt16Bits) {
  boost::shared_ptr<check_map> checks = check_map::create();
  checks->set_key_value(kOwner);
  world.mongo().clear_commands();
  EXPECT_EQ(checks->get_check(40), 0);
  EXPECT_EQ(checks->size(), 0u) << "a look-up makes nothing";

  // The steps depend on their order: id 40 goes 1, 2, then 2 - 3 = -1, and id 42 must reach 32767
  // before one more turns it into -32768.
  struct step {
    const char* name;
    int32_t id;
    int16_t delta;
    int16_t value;
    const char* write;  // what the one write of the step holds
  } steps[] = {
      {"a new check is pushed", 40, 1, 1, "$push"},
      {"a known one is set in place", 40, 1, 2, "checks.$"},
      {"a new check from a negative delta", 41, -1, -1, "$push"},
      {"a negative delta lowers it", 40, -3, -1, "checks.$"},
      {"up to the top", 42, 32767, 32767, "$push"},
      {"one more wraps", 42, 1, -32768, "checks.$"},
  };
  std::size_t writes = 0;
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(checks->set_check(s.id, s.delta));
    EXPECT_EQ(checks->get_check(s.id), s.value);
    const std::vector<std::string> sent = check_writes();
    // Commands are not cleared between steps, so the total must grow by exactly one, which also
    // makes the last entry this step's write.
    ASSERT_EQ(sent.size(), ++writes);
    EXPECT_NE(sent.back().find(s.write), std::string::npos) << sent.back();
  }

  const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, kOwner));
  ASSERT_EQ(docs.size(), 1u);
  const std::string stored = docs[0].to_json();
  EXPECT_NE(stored.find("{ \"check_id\" : 40, \"check_value\" : -1 }"), std::string::npos) << stored;
  EXPECT_NE(stored.find("{ \"check_id\" : 41, \"check_value\" : -1 }"), std::string::npos) << stored;
  EXPECT_NE(stored.find("{ \"check_id\" : 42, \"check_value\" : -32768 }"), std::string::npos) << stored;
}

TEST_F(CheckMapTest, BeforeItsOwnerIsKnownAChangeStaysInMemory) {
  boost::shared_ptr<check_map> checks = check_map::create();
  world.mongo().clear_commands();
  (void)checks->set_check(40, 1);
  (void)checks->set_check(40, 1);
  // The second change adds to the first, 1 + 1 = 2, although no owner was set and nothing reached
  // the database.
  EXPECT_EQ(checks->get_check(40), 2);
  EXPECT_TRUE(check_writes().empty());
  EXPECT_TRUE(world.game_docs(tbl_brinemor_player).empty());
}

}  // namespace
}  // namespace kill_test
