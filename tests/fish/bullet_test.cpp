/*
 * Checks the rules of a single bullet: reuse of its memory, its value, its remaining life, the
 * width of its counters and the drill's life from a table. Bullets come from
 * logic_bullet::create(), which hands a released block out again, so state left by an earlier
 * bullet must not show in the next. The drill test also depends on the process-wide Fish_BaseInfo
 * rows and puts back the one it removes.
 */
#include <gtest/gtest.h>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "scene_recorder.h"

namespace {

using fish_space::logic_bullet;

TEST(LogicBullet, ReusedBlockStartsAsAFreshBullet) {
  // Holds an address for comparison and must not be dereferenced, since the bullet is released at
  // the end of the block.
  const logic_bullet* first = nullptr;
  {
    auto used = logic_bullet::create();
    used->init(1, 7, 50, logic_bullet::kOrdinary);
    used->set_power(5);
    used->set_violent(true);
    used->set_hit();
    first = used.get();
  }
  auto next = logic_bullet::create();
  EXPECT_EQ(next.get(), first) << "the released block is handed out next";
  next->init(2, 7, 50, logic_bullet::kOrdinary);
  EXPECT_EQ(next->get_power(), 1);
  EXPECT_FALSE(next->is_violent());
  EXPECT_FALSE(next->is_hit());
  EXPECT_DOUBLE_EQ(next->get_life(), logic_bullet::kDefaultLife);
}

TEST(LogicBullet, ValueIsRateTimesPowerDoubledWhenViolent) {
  struct Case {
    int32_t rate;
    uint8_t power;
    bool violent;
    int32_t value;
  };
  // 50 x 2 is 100, doubled to 200 when violent; a rate of 0 stays 0 whatever the power.
  const Case cases[] = {{50, 2, true, 200}, {50, 2, false, 100}, {30, 1, false, 30}, {0, 3, true, 0}};
  for (const Case& c : cases) {
    auto bullet = logic_bullet::create();
    bullet->init(1, 1, c.rate, logic_bullet::kOrdinary);
    bullet->set_power(c.power);
    bullet->set_violent(c.violent);
    EXPECT_EQ(bullet->get_value(), c.value) << c.rate << " x " << int(c.power) << " violent " << c.violent;
  }
}

TEST(LogicBullet, HitAndExplosionSetTheirLives) {
  auto bullet = logic_bullet::create();
  bullet->init(1, 1, 10, logic_bullet::kDrill);
  // Uses up 14 s first, so that the 8.0 below must be a life set anew and not what was left.
  bullet->update_life(14.0);
  bullet->set_exploded();
  EXPECT_DOUBLE_EQ(bullet->get_life(), 8.0);
  // The latest call decides the life: the hit lowers 8 to 3 but keeps the exploded flag, and
  // another explosion raises it to 8 again.
  bullet->set_hit();
  EXPECT_TRUE(bullet->is_exploded());
  EXPECT_TRUE(bullet->is_hit());
  EXPECT_DOUBLE_EQ(bullet->get_life(), 3.0);
  bullet->set_exploded();
  EXPECT_DOUBLE_EQ(bullet->get_life(), 8.0);
  // Life counts as over at exactly zero.
  bullet->update_life(8.0);
  EXPECT_TRUE(bullet->is_life_over());
}

TEST(LogicBullet, WideFieldsReadBackTheirLow32Bits) {
  auto bullet = logic_bullet::create();
  // 2^32 + 5 has 5 in its low half. The bomb total reaches 4294967294, which the add returns in
  // full and the getter reads back as -2.
  bullet->set_score_cap((int64_t{1} << 32) + 5);
  EXPECT_EQ(bullet->get_score_cap(), 5);
  bullet->add_bomb_total(INT32_MAX);
  EXPECT_EQ(bullet->add_bomb_total(INT32_MAX), int64_t{2} * INT32_MAX);
  EXPECT_EQ(bullet->get_bomb_total(), -2);
  bullet->set_won_gold(-3);
  bullet->add_won_gold(-4);
  EXPECT_EQ(bullet->get_won_gold(), -7);
  bullet->set_drill_score(-9);
  EXPECT_EQ(bullet->get_drill_score(), -9);
}

TEST(LogicBullet, DrillLivesItsBftRowOrTenSecondsWithATableError) {
  fish_test::loadSceneTables();
  fish_test::error_lines errors;
  auto drill = logic_bullet::create();
  // Set before init() so that the zeros below prove that init() clears them for a drill.
  drill->set_won_gold(40);
  drill->set_won_cap(100);
  drill->set_drill_score(6);
  drill->init(1, 1, 10, logic_bullet::kDrill);
  EXPECT_DOUBLE_EQ(drill->get_life(), 15.0);
  EXPECT_EQ(drill->get_won_gold(), 0);
  EXPECT_EQ(drill->get_won_cap(), 0);
  EXPECT_EQ(drill->get_drill_score(), 0);
  EXPECT_TRUE(errors.lines.empty());

  auto& rows = Fish_BaseInfo::instance()->getMapData();
  auto saved = rows.at(logic_bullet::kDrillLifeKey);
  rows.erase(logic_bullet::kDrillLifeKey);
  auto other = logic_bullet::create();
  other->init(2, 1, 10, logic_bullet::kDrill);
  // Put back before the checks, because a failed ASSERT would return early and leave the shared
  // table without the row.
  rows.emplace(logic_bullet::kDrillLifeKey, saved);
  EXPECT_DOUBLE_EQ(other->get_life(), logic_bullet::kDefaultLife);
  ASSERT_EQ(errors.lines.size(), 1u);
  EXPECT_NE(errors.lines[0].find("Bft"), std::string::npos) << errors.lines[0];
}

}  // namespace
