// PlayerLottery: the per-player system of the player's golden-fish lottery (type id 35),
// taken from its pool by create_player_systems. Its init declares "goldfishkillcount",
// "lotteryPool", "m_lotteryCount" and "lotteryValuePool" (int32) on the player document.
// A golden-fish kill that splits its gold hands the lottery its share. Host's calling
// thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/player/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class PlayerLottery : public game_sys_base, public EnableObjPool<PlayerLottery>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(35)
 public:
  enum : std::size_t { goldfishkillcount, lotteryPool, m_lotteryCount, lotteryValuePool };
  void init() override;
  // One golden-fish kill: "goldfishkillcount" + 1, "lotteryPool" and "lotteryValuePool"
  // + amount (marked changed), then the seated player is told the count and the pool.
  // Nothing while the system has no player.
  void add_golden_fish_kill(int32_t amount);
};
