// What the chip palace feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"
#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"

// The tables and the declaration are function statics, built on the first call, so the returned
// reference and what it points to stay valid until the program ends.
const feature& chip_palace_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(ChipPalaceSys)};
  static const mode_line modes[] = {
      {fish_space::FishPlayerProxyBase::kKindChipPalace, fish_space::make_pooled_proxy<fish_space::FishPlayerChipPalaceProxy>,
       true, true},
  };
  static const std::string* const collections[] = {
      &tbl_brinemorChipPalacePlayer,
      &tbl_brinemorChipPalaceRank,
  };
  // In a key, 1 sorts ascending and -1 descending: weekChip -1 with weekTime 1 lists the highest
  // chips first and, among equal chips, the earlier time first.
  static const db_index_spec indexes[] = {
      {tbl_brinemorChipPalacePlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorChipPalacePlayer, {{"weekChip", -1}, {"weekTime", 1}}, "_weekChip_weekTime_"},
      {tbl_brinemorChipPalacePlayer, {{"weekChip", 1}}, "_weekChipScale_"},
      {tbl_brinemorChipPalaceRank, {{"week", 1}}, "_week_"},
      {tbl_brinemorChipPalaceRank, {{"id", 1}}, "_id_"},
  };
  // The init step registers the room type's rules through a static function, so it needs no
  // ChipPalaceSys object to exist yet.
  static const feature declaration{.name = "chip_palace",
                                   .global_systems = systems,
                                   .collections = collections,
                                   .indexes = indexes,
                                   .modes = modes,
                                   .init = [](const feature_setup&) { ChipPalaceSys::register_rules(); }};
  return declaration;
}
