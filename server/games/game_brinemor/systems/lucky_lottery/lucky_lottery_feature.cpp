// What the lucky lottery feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/lucky_lottery/lucky_lottery_packets.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"

const feature& lucky_lottery_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(LuckyLotterySys)};
  static const std::string* const collections[] = {
      &tbl_pumpWelFareLotter,
  };
  static const feature declaration{.name = "lucky_lottery",
                                   .global_systems = systems,
                                   .packets = &lucky_lottery_packet_lines,
                                   .collections = collections};
  return declaration;
}
