// What the torpedo feature brings to the module (base/feature.h).
#include "game_brinemor/base/feature.h"

#include "game_brinemor/systems/torpedo/torpedo_records.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"

// Every object here is static, so the returned reference stays valid. The collection is listed by
// address, so its name string need not be constructed yet.
const feature& torpedo_feature() {
  static const system_line systems[] = {BRINE_GLOBAL_SYSTEM(TorpedoSys)};
  static const std::string* const collections[] = {
      &tbl_brinemorBulletHead,
  };
  static const feature declaration{.name = "torpedo", .global_systems = systems, .collections = collections};
  return declaration;
}
