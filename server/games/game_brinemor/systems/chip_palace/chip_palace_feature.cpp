// What the chip palace feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"
#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"

const feature& chip_palace_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(ChipPalaceSys)};
  static const mode_line modes[] = {
      {fish_space::FishPlayerProxyBase::kKindChipPalace, fish_space::make_pooled_proxy<fish_space::FishPlayerChipPalaceProxy>,
       true, true},
  };
  static const feature declaration{.name = "chip_palace",
                                   .global_systems = systems,
                                   .modes = modes,
                                   .init = [](const feature_setup&) { ChipPalaceSys::register_rules(); }};
  return declaration;
}
