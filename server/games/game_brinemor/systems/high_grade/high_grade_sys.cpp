#include "game_brinemor/systems/high_grade/high_grade_sys.h"

#include <memory>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace fish_high_grade {

namespace {

constexpr int32_t kRoom = 3;
// Kinds whose every attempt feeds the senior jackpot, and whose income the room books.
constexpr int32_t kKind703 = 703;
constexpr int32_t kSecondKinds[] = {27, 28};
// The kill task of the room's special boss.
constexpr int32_t kTaskSpecialBoss = 24;

bool second_kind(int32_t kind) {
  for (int32_t k : kSecondKinds) {
    if (k == kind) return true;
  }
  return false;
}

// Room 3: its special boss announces its group's countdown when it leaves and counts for
// the room's own kill task; its shots count for no ordinary fired-gold task.
class high_room_rules : public play::room_rules {
 public:
  bool announces_boss_countdown() const override { return true; }
  bool counts_gold_fired_task() const override { return false; }
  void add_kill_quests(fish_space::logic_player& player, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const override {
    if (fish.mID == room.mSpecialBoss) fish_space::item_owner_of(player).add_task_progress(kTaskSpecialBoss, 1, 0, 0);
  }
};

}  // namespace

void HighGradeSys::init() {
  (void)subscriptions_.add(play::subscribe<&HighGradeSys::on_fish_hit>(this));
  (void)subscriptions_.add(
      play::subscribe<&HighGradeSys::on_fish_destroyed>(this, play::fish_destroyed::claim));
  register_rules();
}

void HighGradeSys::register_rules() { (void)play::register_room_rules(kRoom, std::make_shared<high_room_rules>()); }

void HighGradeSys::on_fish_hit(play::fish_hit& hit) {
  if (hit.kind_id == kKind703 || second_kind(hit.kind_id)) addJackpot(hit.kind_id, hit.bullet_rate * (hit.violent ? 2 : 1));
}

void HighGradeSys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  if (destroyed.kind_id == kKind703) {
    addKind703Income(destroyed.income);
  } else if (second_kind(destroyed.kind_id)) {
    addSecondIncome(destroyed.income);
  } else {
    return;
  }
  destroyed.claimed = true;
}

}  // namespace fish_high_grade
