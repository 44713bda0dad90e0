// What the national day activity feature brings to the module (base/feature.h): its
// system, its packet family, its tables and its records' collection.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/national_day_activity/national_day_activity_packets.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_records.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"

const feature& national_day_activity_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(NationalDayActivitySys)};
  static const char* const tables[] = {
      "M_ActivityNationalDayDrawLottery",
      "M_ActivitySetWord",
  };
  static const std::string* const collections[] = {
      &tbl_national_day_activity,
  };
  static const feature declaration{.name = "national_day_activity",
                                   .global_systems = systems,
                                   .packets = &national_day_activity_packet_lines,
                                   .tables = tables,
                                   .collections = collections};
  return declaration;
}
