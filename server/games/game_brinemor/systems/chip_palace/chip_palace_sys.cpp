#include "game_brinemor/systems/chip_palace/chip_palace_sys.h"

#include <memory>

#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace {

// The chip palace pays kills in chips: its outlay is the room's chip outlay and it books
// no boss outlay but its boss kills' chips; golden fish pay whole, a paid kill raises no
// reward event, its shots count for no ordinary fired-gold task nor the play statistics,
// warheads miss, and its big kills have their own notice.
class chip_room_rules : public play::room_rules {
 public:
  bool pays_in_chips() const override { return true; }
  bool splits_golden_fish() const override { return false; }
  bool books_boss_kill_gold() const override { return true; }
  bool fires_reward_event() const override { return false; }
  bool counts_gold_fired_task() const override { return false; }
  const char* big_kill_notice_key() const override { return "BCGetChip"; }
  bool refuses_warheads() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
};

}  // namespace

void ChipPalaceSys::register_rules() {
  (void)play::register_room_type_rules(kChipRoomType, std::make_shared<chip_room_rules>());
}
