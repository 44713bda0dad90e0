// The draw of a bullet head's reward, shared by the torpedo opened in the bag
// (systems/torpedo/), the colour egg (item_kinds) and the leave settlement of the player,
// through the player's tombola limit (item_owner). Game thread only.
#pragma once

#include <cstdint>

struct Fish_BulletHeadCFGData;
namespace fish_space {
class item_owner;
}

// What a bullet-head row draws for a player: gold within its GoldUseMin and GoldUseMax,
// then, with a TelephoneDrop of four entries {unused, least, most, chance in
// ten-thousandths}, a roll below the chance wins tickets through the player's tombola
// limit (logged).
struct bullethead_draw {
  int32_t gold = 0;
  bool ticket_won = false;
  int32_t tickets = 0;
};
bullethead_draw draw_bullethead_reward(const Fish_BulletHeadCFGData& row, fish_space::item_owner& player);
