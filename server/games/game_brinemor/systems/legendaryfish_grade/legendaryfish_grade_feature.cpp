// What the legendaryfish grade feature brings to the module (base/feature.h): its room's
// system, the player's kun shop (created seventh of the player's systems), the palace's
// packet family and the count of item 94 received as a gift of the compose tasks.
#include "game_brinemor/base/feature.h"

#include "game_brinemor/base/global_sys_mgr.h"

#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_packets.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"

namespace {

constexpr int32_t kReasonComposeTask = 21;

// Tied to item 94 by item_effects below. Five pieces received for reason 21 add 5 to the room's
// counter; a count of zero or less, or another reason, adds nothing, and neither does a gift that
// arrives while the room's system is not there.
void count_gift(fish_space::item_owner&, int64_t count, int32_t reason) {
  if (count <= 0 || reason != kReasonComposeTask) return;
  if (auto sys = GlobalSysMgr::get_instance()->get_sys<fish_legendaryfish_grade::LegendaryFishGradeSys>()) {
    sys->counters().HoopTorpedoChipFromGift += static_cast<int32_t>(count);
  }
}

}  // namespace

// The tables are static locals, built on the first call and kept until the program ends, so the
// returned reference and the addresses held in them stay valid for later callers.
const feature& legendaryfish_grade_feature() {
  static const item_effect_line item_effects[] = {{94, &count_gift}};
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_legendaryfish_grade::LegendaryFishGradeSys)};
  static const system_line player_systems[] = {BRINE_PLAYER_SYSTEM_AT(LegendaryShopMgr, 10)};
  static const char* const tables[] = {
      "Fish_JuKunFuHuaJiFenCFG",
      "Fish_JuKunPaiHangCFG",
      "Fish_JuKunEggCFG",
      "Fish_JuKunCardCFG",
      "Fish_JuKunShopCFG",
  };
  static const std::string* const collections[] = {
      &tbl_brinemorLegendaryFishPlayer,
      &tbl_brinemorLegendaryFishRank,
      &tbl_brinemorLegendaryFishRoomRank,
  };
  // The compound index starts with genTime, so it can serve lookups by day or by day and player,
  // but not by player alone; on the player collection the _playerId_ index covers that case.
  static const db_index_spec indexes[] = {
      {tbl_brinemorLegendaryFishPlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorLegendaryFishPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorLegendaryFishPlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorLegendaryFishRank, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorLegendaryFishRoomRank, {{"genTime", 1}}, "_genTime_"},
  };
  // Designated initialisers have to follow the member order of feature, so a new entry goes where
  // its member is declared, not simply at the end.
  static const feature declaration{.name = "legendaryfish_grade",
                                   .global_systems = systems,
                                   .player_systems = player_systems,
                                   .packets = &legendaryfish_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .item_effects = item_effects};
  return declaration;
}
