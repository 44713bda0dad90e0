#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"

#include <boost/make_shared.hpp>

#include <memory>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/room_rules.h"

namespace fish_dragon_grade {

namespace {
// The dragon rooms.
constexpr int32_t kRooms[] = {5, 7};
constexpr int32_t kDragonRoomType = 3;

// A room of the dragon rooms' type announces a kill's dimensity; its shots are not counted
// in the play statistics.
class dragon_type_rules : public play::room_rules {
 public:
  bool notices_dimensity() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
};

boost::shared_ptr<DragonPlayer> record_of(int32_t player_id) {
  const auto palace = GlobalSysMgr::get_instance()->get_sys<DragonGradeSys>();
  return palace ? palace->findPlayer(player_id) : boost::shared_ptr<DragonPlayer>();
}
// The records keep the stored documents' 32-bit ids.
int32_t held_by(player_id_t player_id) {
  const boost::shared_ptr<DragonPlayer> kept = record_of(static_cast<int32_t>(player_id));
  return kept ? kept->dimensity : 0;
}
bool add_exchange(player_id_t player_id) {
  const boost::shared_ptr<DragonPlayer> kept = record_of(static_cast<int32_t>(player_id));
  if (!kept) return false;
  kept->addExchangeCountEx();
  return true;
}
}  // namespace

void DragonGradeSys::register_type_rules() {
  (void)play::register_room_type_rules(kDragonRoomType, std::make_shared<dragon_type_rules>());
}

void DragonGradeSys::init() {
  const auto rules = std::make_shared<grade_room_rules<DragonGradeSys>>();
  for (int32_t room : kRooms) (void)play::register_room_rules(room, rules);
  play::register_palace_lookups({.dimensity = &held_by, .add_exchange = &add_exchange});
}

}  // namespace fish_dragon_grade
