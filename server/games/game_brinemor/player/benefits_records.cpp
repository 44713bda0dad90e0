/*
 * Turns each event into one log_count call made of a key record, which names the counter, and a
 * record of the amounts to add. The genTime field of both keys is left unset here.
 */
#include "game_brinemor/player/benefits_records.h"

const std::string tbl_pumpPlayAd = "pumpPlayAd";
const std::string tbl_pumpTriggerBrokenGift = "pumpTriggerBrokenGift";

namespace fish_space {

void write_play_ad(db_log& db, log_player* player, int gold) {
  // Checked first because the key is built from the player's ID.
  if (!player) return;
  (void)log_count(db, tbl_pumpPlayAd, play_ad_day{.playerId = log_player_id(player->get_player_id())},
                  play_ad_counts{.doubleBenifitsCount = 1, .doubleBenifitsGold = gold});
}

void write_trigger_broken_gift(db_log& db, int channel, int turret_rate) {
  (void)log_count(db, tbl_pumpTriggerBrokenGift,
                  broken_gift_day{.channel = log_channel(channel), .turretRate = turret_rate},
                  broken_gift_counts{.triggerCount = 1});
}

}  // namespace fish_space
