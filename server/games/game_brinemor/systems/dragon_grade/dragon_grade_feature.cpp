// What the dragon grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_packets.h"

#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "sshare/frame/saturate.h"

namespace {

constexpr int32_t kWeekPointsItem = 232;
constexpr int32_t kDimensityCategory = 18;

// Received dimensity and week points reach the palace's record and never the bag.
void gain(fish_space::item_owner& player, int32_t amount, int32_t points, int32_t reason) {
  // Without the system the gain is dropped and nothing goes to the bag instead. Source 0 keeps
  // such gains out of the room's payout statistics.
  const auto sys = GlobalSysMgr::get_instance()->get_sys<fish_dragon_grade::DragonGradeSys>();
  if (sys) sys->addDimensity(player.get_host_player(), fish_dragon_grade::kDimensityItem, amount, &points, 0, false, reason);
}
void gain_week_points(fish_space::item_owner& player, int64_t count, int32_t reason) {
  // The amount of 0 raises the week points and leaves the dimensity balance alone. A count beyond
  // 32 bits is capped at the limit and does not wrap.
  gain(player, 0, saturate_int32(count), reason);
}
void gain_dimensity(fish_space::item_owner& player, int32_t, int64_t count, int32_t reason) {
  // Received dimensity counts in full for the week as well: 50 units add 50 to the balance and 50
  // week points.
  gain(player, saturate_int32(count), saturate_int32(count), reason);
}

}  // namespace

// The declaration refers to the arrays around it, so they are static too and live as long as it
// does. All of them are built once, at the first call.
const feature& dragon_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_dragon_grade::DragonGradeSys)};
  static const item_effect_line item_effects[] = {{kWeekPointsItem, &gain_week_points, true}};
  static const category_effect_line category_effects[] = {{kDimensityCategory, &gain_dimensity}};
  static const char* const tables[] = {
      "Fish_SquamaExchangeCFG",
      "Fish_SquamaRankRewardCFG",
      "Fish_SquamaDragonSlayerCFG",
      "Fish_SquamaDragonArrowCFG",
  };
  // Holds the addresses of the name strings and not copies, so the strings must outlive the
  // declaration.
  static const std::string* const collections[] = {
      &tbl_pumpDimensitySlayer,
      &tbl_pumpExcute,
      &tbl_pumpExcuteDetail,
      &tbl_brinemorDragonPalacePlayer,
      &tbl_brinemorDragonRoomRank,
  };
  // The first index sorts by weekCount and then by playerId, so it also serves a search by
  // weekCount alone.
  static const db_index_spec indexes[] = {
      {tbl_brinemorDragonPalacePlayer, {{"weekCount", 1}, {"playerId", 1}}, "_weekCount_playerId_"},
      {tbl_brinemorDragonPalacePlayer, {{"weekDimensityHistory", 1}}, "_weekDimensityHistory_"},
      {tbl_brinemorDragonRoomRank, {{"weekCount", 1}}, "_weekCount_"},
  };
  static const feature declaration{.name = "dragon_grade",
                                   .global_systems = systems,
                                   .packets = &dragon_grade_packet_lines,
                                   .tables = tables,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .item_effects = item_effects,
                                   .category_effects = category_effects,
                                   .init = [](const feature_setup&) {
                                     // A static call, so the type rules can be registered without
                                     // an instance of the system.
                                     fish_dragon_grade::DragonGradeSys::register_type_rules();
                                   }};
  return declaration;
}
