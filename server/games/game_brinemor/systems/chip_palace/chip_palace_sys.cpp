#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"

#include <memory>

#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace {

// The chip palace pays kills in chips: its outlay is the room's chip outlay and it books
// no boss outlay.
class chip_room_rules : public play::room_rules {
 public:
  bool pays_in_chips() const override { return true; }
};

}  // namespace

void ChipPalaceSys::init() {
  (void)play::register_room_type_rules(kChipRoomType, std::make_shared<chip_room_rules>());
}
