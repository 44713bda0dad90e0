// Golden-fish lottery prizes by star level, rows 1 to N; read through LuckyDrawStarIndex.
// Loaded from "../Config/Fish_LuckyDrawCFG.xml"; game thread only.
#pragma once

#include "sshare/tables/xml_table.h"

#define Fish_LuckyDrawCFG_FIELDS(F)  \
  F(Int, Index)                      \
  F(IntList, PinValue)               \
  F(Int, StarLvl)                    \
  F(Int, ItemType)                   \
  F(Int, ItemCount)                  \
  F(Int, ItemValue)                  \
  F(IntList, NormalProb)             \
  F(IntList, NoChipProb)

BRINE_XML_TABLE(Fish_LuckyDrawCFG, Index, Fish_LuckyDrawCFG_FIELDS)

#include <map>
#include <vector>

// The lucky-draw rows grouped by star level, copied once at start-up; the golden-fish lottery
// reads this index, not the table. Owned by the lobby; game thread only.
class LuckyDrawStarIndex {
 public:
  using Rows = std::vector<Fish_LuckyDrawCFGData>;
  using StarMap = std::map<int, Rows>;

  // Appends a copy of the rows with keys 1 to getSize() of Fish_LuckyDrawCFG, in key order,
  // to the list of their `StarLvl`; the index is not cleared first. A key without a row is
  // a table error: it is logged and skipped. Returns false when a key was missing.
  [[nodiscard]] static bool build(LuckyDrawStarIndex& index);

  // The rows of a star level, or null when the level has none.
  const Rows* rowsOf(int starLvl) const;
  const StarMap& starMap() const { return mStarMap; }

 private:
  StarMap mStarMap;
};
