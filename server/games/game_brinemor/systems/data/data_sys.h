// DataSys: the server-wide system of the turret levels' opening rates (type id 14),
// created by GlobalSysMgr::init. Its init ranks the OpenRate of every Fish_TurretLevelCFG
// row (ascending, repeats kept) and keeps each level's and each rate's position; the
// ranking reflects the table as loaded then and is not rebuilt on a reload. Host's
// calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game_brinemor/base/game_system.h"

class DataSys : public game_sys_base {
  GAME_SYS_TYPE(14)

 public:
  // Ranks the table's opening rates.
  void init() override;

  // The position of level `level`'s OpenRate in the ranking; -1 for an unknown level.
  int levelIndex(int level) const;
  // The position of `rate` in the ranking (a repeated rate: its last); -1 for a rate no
  // level opens at.
  int rateIndex(int rate) const;
  // The rate at `position`; 0 for a position below 0 or past the last.
  int rateAt(int position) const;
  // levelIndex(lowLevel) <= rateIndex(rate) <= levelIndex(highLevel).
  bool isRateBetweenLevels(int lowLevel, int highLevel, int rate) const;

 private:
  std::vector<int32_t> sortedOpenRates;
  std::map<int32_t, int32_t> levelRank;
  std::map<int32_t, int32_t> rateRank;
};
