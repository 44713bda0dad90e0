/*
 * Prepares a bullet for one shot; hit flags, power and the bomb total are not touched here, so a
 * reused bullet needs renew() first.
 */
#include "game_brinemor/fish/logic_bullet.h"

#include "game_brinemor/tables/fish_baseinfo.h"

namespace fish_space {

void logic_bullet::init(int32_t bullet_id, player_id_t owner_id, int32_t rate, int32_t bullet_type) {
  bullet_id_ = bullet_id;
  owner_id_ = owner_id;
  rate_ = rate;
  bullet_type_ = bullet_type;
  life_ = kDefaultLife;
  if (bullet_type == kDrill) {
    if (const auto* row = Fish_BaseInfo::instance()->requireData(kDrillLifeKey)) life_ = row->mValue;
  }
  won_gold_ = 0;
  won_cap_ = 0;
  drill_score_ = 0;
}

}  // namespace fish_space
