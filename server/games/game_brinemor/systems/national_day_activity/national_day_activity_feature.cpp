// What the national day activity feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"

const feature& national_day_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(NationalDayActivitySys)};
  static const std::string* const collections[] = {
      &tbl_national_day_activity,
  };
  static const feature declaration{
      .name = "national_day_activity", .global_systems = systems, .collections = collections};
  return declaration;
}
