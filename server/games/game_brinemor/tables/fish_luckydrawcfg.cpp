/*
 * Turns the flat lucky-draw table into one row list per star level, so that a lookup is a single
 * map search and not a table scan.
 */
#include "game_brinemor/tables/fish_luckydrawcfg.h"

bool LuckyDrawStarIndex::build(LuckyDrawStarIndex& index) {
  const Fish_LuckyDrawCFG* table = Fish_LuckyDrawCFG::instance();
  bool complete = true;
  const int rowCount = static_cast<int>(table->getSize());
  // Keys must run without gaps: with IDs 1, 2, 4, 5 and 6 the size is 5, so key 3 is reported
  // missing and row 6 is never visited.
  for (int key = 1; key <= rowCount; ++key) {
    const Fish_LuckyDrawCFGData* row = table->requireData(key);
    if (!row) {
      complete = false;
      continue;
    }
    // The first row of a level creates its list, so a level present in the map has at least one
    // row.
    index.mStarMap[row->mStarLvl].push_back(*row);
  }
  return complete;
}

const LuckyDrawStarIndex::Rows* LuckyDrawStarIndex::rowsOf(int starLvl) const {
  auto it = mStarMap.find(starLvl);
  return it == mStarMap.end() ? nullptr : &it->second;
}
