/*
 * Draws a reward from one config row: the gold first, then one roll for tickets if the row's drop
 * list is long enough.
 */
#include "game_brinemor/items/bullethead_draw.h"

#include <cstddef>
#include <vector>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace {
// TelephoneDrop: {unused, least tickets, most tickets, chance in ten-thousandths}.
constexpr std::size_t kTicketDropSize = 4;
}  // namespace

bullethead_draw draw_bullethead_reward(const Fish_BulletHeadCFGData& row, fish_space::item_owner& player) {
  auto* random = enable_random<mt19937>::get_instance();
  bullethead_draw drawn;
  drawn.gold = random->rand(row.mGoldUseMin, row.mGoldUseMax);
  const std::vector<int>& drop = row.mTelephoneDrop;
  if (drop.size() < kTicketDropSize) return drawn;
  const int roll = random->rand_10000();
  // With a chance of 2500, a roll of 2499 wins and a roll of 2500 does not.
  if (roll < drop[3]) {
    drawn.ticket_won = true;
    // tickets takes what the player's limit returns, not the number drawn.
    drawn.tickets = player.roll_tombola_drop(random->rand(drop[1], drop[2]), false);
  }
  get_logger()->infoFmt("鱼雷掉落话费概率:%d 随机数:%d 掉落数量:%d", drop[3], roll, drawn.tickets);
  return drawn;
}
