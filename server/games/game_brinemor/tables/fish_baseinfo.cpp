/*
 * Looks up named constants and copies four of them into globals, which needs Fish_BaseInfo loaded
 * first. A missing key gives 0 from base_info_value but leaves a global at its initial value.
 */
#include "game_brinemor/tables/fish_baseinfo.h"

namespace {
constexpr float kMillisecondsPerSecond = 1000.0f;
}  // namespace

int g_MinOutFish = 25;
int g_MaxOutFish = 45;
float g_OutFishInterval = 1.0f;
int g_OutFishCount = 3;

int32_t base_info_value(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

void initOutFishParams() {
  const Fish_BaseInfo* table = Fish_BaseInfo::instance();
  if (const auto* row = table->getData("MinOutFish")) g_MinOutFish = row->mValue;
  if (const auto* row = table->getData("MaxOutFish")) g_MaxOutFish = row->mValue;
  if (const auto* row = table->getData("OutFishInterval")) {
    // The float divisor keeps the fraction: 1500 gives 1.5 seconds.
    g_OutFishInterval = static_cast<float>(row->mValue) / kMillisecondsPerSecond;
  }
  if (const auto* row = table->getData("OutFishCount")) g_OutFishCount = row->mValue;
}
