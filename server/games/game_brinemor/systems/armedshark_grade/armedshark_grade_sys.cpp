#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"

namespace fish_armedshark_grade {

void ArmedSharkGradeSys::init() {
  (void)subscriptions_.add(play::subscribe<&ArmedSharkGradeSys::on_energy_drop>(this));
}

void ArmedSharkGradeSys::on_energy_drop(play::shark_energy_dropped& drop) {
  if (fish_space::db_log* log = log_db()) {
    fish_space::write_shark_room_energy_drop(*log, &drop.player, drop.energy_drop, drop.kill_count);
  }
}

}  // namespace fish_armedshark_grade
