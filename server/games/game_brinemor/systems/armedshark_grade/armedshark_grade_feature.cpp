// What the armedshark grade feature brings to the module (base/feature.h): its room's
// system, the palace's packet family and the room's cards (items 151 to 153), which the
// system counts as received.
#include "game_brinemor/base/feature.h"

#include <cstddef>

#include "game_brinemor/base/global_sys_mgr.h"

#include "game_brinemor/systems/armedshark_grade/armedshark_grade_packets.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

namespace {

// which counts the three cards from 0, so item 152 arrives as 1. The count goes to the system, not
// to the item's owner; it is narrowed to 32 bits on the way, and without the system it is dropped.
void count_received(std::size_t which, int64_t count) {
  if (auto sys = GlobalSysMgr::get_instance()->get_sys<fish_armedshark_grade::ArmedSharkGradeSys>()) {
    sys->add_received_item(which, static_cast<int32_t>(count));
  }
}

}  // namespace

// The tables the declaration points to are function-local statics, set up by the first call at the
// latest, so the returned reference and its tables stay valid after the call. A new table here has
// to be static too. Fields left out of the initializer keep their defaults.
const feature& armedshark_grade_feature() {
  static const item_effect_line item_effects[] = {
      {151, [](fish_space::item_owner&, int64_t count, int32_t) { count_received(0, count); }},
      {152, [](fish_space::item_owner&, int64_t count, int32_t) { count_received(1, count); }},
      {153, [](fish_space::item_owner&, int64_t count, int32_t) { count_received(2, count); }},
  };
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_armedshark_grade::ArmedSharkGradeSys)};
  static const char* const tables[] = {
      "Fish_GiantSharkBomber",
      "Fish_GiantSharkIntegral",
      "Fish_GiantSharkImmediateDecapitation",
      "Fish_GiantSharkLevel",
      "Fish_GiantSharkRanking",
      "Fish_GiantSharkCardReward",
  };
  static const std::string* const collections[] = {
      &tbl_pumpSharkRoomBomb,
      &tbl_pumpSharkRoomBombDetail,
      &tbl_pumpSharkRoomBombPoint,
      &tbl_pumpSharkRoomLottery,
      &tbl_pumpSharkRoomEnergyDrop,
      &tbl_brinemorArmedSharkPlayer,
      &tbl_brinemorArmedSharkRoomRank,
  };
  // An index that starts with playerId does not serve a search by genTime alone, so the player
  // collection has a second one for that. The 1s mean ascending order.
  static const db_index_spec indexes[] = {
      {tbl_brinemorArmedSharkPlayer, {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
      {tbl_brinemorArmedSharkPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorArmedSharkRoomRank, {{"genTime", 1}}, "_genTime_"},
  };
  static const feature declaration{.name = "armedshark_grade",
                                   .global_systems = systems,
                                   .packets = &armedshark_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .item_effects = item_effects};
  return declaration;
}
