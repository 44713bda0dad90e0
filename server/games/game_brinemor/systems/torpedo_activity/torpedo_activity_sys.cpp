#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/play/player_identity.h"

namespace {
// The warhead booked by its own record.
constexpr int32_t kWarhead96 = 96;
}  // namespace

void TorpedoActivitySys::init() {
  (void)subscriptions_.add(play::subscribe<&TorpedoActivitySys::on_warhead_paid>(this));
}

void TorpedoActivitySys::on_warhead_paid(play::warhead_paid& paid) {
  fish_space::HitRewardEventData& reward = paid.reward;
  i_game_player* host = play::identity_of(paid.player).get_host_player();
  reward.point = paid.warhead_id == kWarhead96 ? recordTorpedo96(paid.warhead_id, reward.gold, host, &reward.addpoint)
                                                : recordTorpedo(paid.warhead_id, reward.gold, host, &reward.addpoint);
}
