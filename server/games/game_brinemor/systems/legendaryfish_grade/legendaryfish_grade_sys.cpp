#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"

namespace fish_legendaryfish_grade {

namespace {

constexpr int32_t kRoom = 8;
constexpr int32_t kHoopTorpedo = 96;

// The legendary room: corrections set the player's points; its special boss gathers the
// shooters' contributions and announces its group's countdown when it leaves.
class legendary_room_rules : public grade_room_rules<LegendaryFishGradeSys> {
 public:
  bool announces_boss_countdown() const override { return true; }
  bool feeds_special_boss() const override { return true; }
};

}  // namespace

void LegendaryFishGradeSys::init() {
  (void)play::register_room_rules(kRoom, std::make_shared<legendary_room_rules>());
  (void)subscriptions_.add(play::subscribe<&LegendaryFishGradeSys::on_item_composed>(this));
}

void LegendaryFishGradeSys::on_item_composed(play::item_composed& composed) {
  if (composed.item_id == kHoopTorpedo) addComposeCount(composed.count);
}

}  // namespace fish_legendaryfish_grade
