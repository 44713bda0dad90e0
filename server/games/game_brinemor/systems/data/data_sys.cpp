/*
 * Sorts the opening rates of the turret level table and answers position questions from two maps
 * built over that order, so a query never walks the table. init has to run before the queries;
 * until then both maps are empty, levels and rates give -1 and rateAt gives 0.
 */
#include "game_brinemor/systems/data/data_sys.h"

#include <algorithm>

#include "game_brinemor/tables/fish_turretlevelcfg.h"

void DataSys::init() {
  sortedOpenRates.clear();
  levelRank.clear();
  rateRank.clear();
  auto& rows = Fish_TurretLevelCFG::instance()->getMapData();
  for (const auto& [id, row] : rows) sortedOpenRates.push_back(row.mOpenRate);
  std::sort(sortedOpenRates.begin(), sortedOpenRates.end());
  // Equal rates overwrite each other here, so the last position stays: 10, 20, 20, 30 gives rate
  // 20 the position 2.
  for (std::size_t i = 0; i < sortedOpenRates.size(); ++i) rateRank[sortedOpenRates[i]] = static_cast<int32_t>(i);
  // A second pass, because rateIndex reads the finished rateRank; levels with the same rate share
  // one position.
  for (const auto& [id, row] : rows) {
    const int position = rateIndex(row.mOpenRate);
    if (position != -1) levelRank[row.mID] = position;
  }
}

int DataSys::levelIndex(int level) const {
  const auto found = levelRank.find(level);
  return found == levelRank.end() ? -1 : found->second;
}

int DataSys::rateIndex(int rate) const {
  const auto found = rateRank.find(rate);
  return found == rateRank.end() ? -1 : found->second;
}

int DataSys::rateAt(int position) const {
  if (position < 0 || position >= static_cast<int>(sortedOpenRates.size())) return 0;
  return sortedOpenRates[static_cast<std::size_t>(position)];
}

bool DataSys::isRateBetweenLevels(int lowLevel, int highLevel, int rate) const {
  const int at = rateIndex(rate);
  return levelIndex(lowLevel) <= at && at <= levelIndex(highLevel);
}
