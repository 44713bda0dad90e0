// What the legendaryfish grade feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"

const feature& legendaryfish_grade_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(fish_legendaryfish_grade::LegendaryFishGradeSys)};
  static const char* const tables[] = {
      "Fish_JuKunFuHuaJiFenCFG",
      "Fish_JuKunPaiHangCFG",
      "Fish_JuKunEggCFG",
      "Fish_JuKunCardCFG",
      "Fish_JuKunShopCFG",
  };
  static const feature declaration{.name = "legendaryfish_grade", .global_systems = systems, .tables = tables};
  return declaration;
}
