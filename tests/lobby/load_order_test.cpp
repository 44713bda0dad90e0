// The start-up load order names every table once, each one the module's table list holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game_brinemor/tables/load_order.h"
#include "game_brinemor/tables/table_list.h"

namespace {

TEST(LoadOrder, EveryTableOnceAndKnownToTheTableList) {
  std::vector<std::string> tables;
  std::vector<std::string> steps;
// The load order is a macro that applies one of these two to each entry in turn, so the names
// arrive as strings in load order.
#define BRINE_NAME_TABLE(Name) tables.push_back(#Name);
#define BRINE_NAME_STEP(step) steps.push_back(#step);
  BRINE_TABLE_LOAD_ORDER(BRINE_NAME_TABLE, BRINE_NAME_STEP)
#undef BRINE_NAME_TABLE
#undef BRINE_NAME_STEP
  EXPECT_EQ(tables.front(), "Fish_RoomCFG");
  EXPECT_EQ(tables.back(), "M_BankGiftCFG");
  // A set drops repeats, so a smaller size means a repeated name.
  EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()).size(), tables.size()) << "a table loaded twice";
  for (const std::string& name : tables) EXPECT_NE(find_table(name), nullptr) << name;
  // The steps are compared as a whole list, so their order and number count, though not their
  // place between the tables.
  EXPECT_EQ(steps, (std::vector<std::string>{"route_table", "out_fish_params", "lucky_draw_index", "balance_config",
                                             "field_params", "inside_ids"}));
}

}  // namespace
