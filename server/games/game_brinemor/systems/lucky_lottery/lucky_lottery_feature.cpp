// What the lucky lottery feature brings to the module (base/feature.h): its system and the
// lottery item (155), which the system counts as received.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_packets.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"

// Builds the declaration once, on the first call, and returns the same object afterwards; the
// arrays it points to are static too, so they stay valid for as long as it does. Item 155 is tied
// to a callback that adds the receipt's count to LuckyLotterySys, whose heartbeat later writes the
// sum as ticketOutlay. A count below 1 is ignored, and so is a receipt while the system is absent.
const feature& lucky_lottery_feature() {
  static const item_effect_line item_effects[] = {
      {155,
       [](fish_space::item_owner&, int64_t count, int32_t) {
         if (count < 1) return;
         if (auto sys = GlobalSysMgr::get_instance()->get_sys<LuckyLotterySys>()) {
           sys->add_received_count(static_cast<int32_t>(count));
         }
       }},
  };
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(LuckyLotterySys)};
  static const std::string* const collections[] = {
      &tbl_pumpWelFareLotter,
  };
  static const feature declaration{.name = "lucky_lottery",
                                   .global_systems = systems,
                                   .packets = &lucky_lottery_packet_lines,
                                   .collections = collections,
                                   .item_effects = item_effects};
  return declaration;
}
