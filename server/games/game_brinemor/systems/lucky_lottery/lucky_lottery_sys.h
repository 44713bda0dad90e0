// LuckyLotterySys: the server-wide system of the lucky wheel (type id 41), created by
// GlobalSysMgr::init. It draws the wheel's slots (rows of M_LuckTurnCFG) for the players'
// lucky-draw tickets, pays the slots drawn and counts the draws per slot; the lucky-wheel
// handler calls lottery. Host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game_brinemor/base/game_system.h"

namespace fish_space {
class logic_player;
}

class LuckyLotterySys : public game_sys_base {
  GAME_SYS_TYPE(41)

 public:
  static constexpr int32_t kTicketItem = 155;
  static constexpr int32_t kReasonLuckyWheel = 132;
  // Slots with a draw counter: IDs 1 to kCountedSlots.
  static constexpr int32_t kCountedSlots = 10;

  // Result codes of lottery (e_msg_result_def).
  static constexpr int kDrawn = 1;
  static constexpr int kNoSlot = 2;
  static constexpr int kNoTicket = 86;

  // Spins the wheel once (`all` false) or once per ticket held (`all` true), one ticket
  // per spin. Every spin draws among the M_LuckTurnCFG rows present for IDs 1 to the
  // table's size, by Weight (a row of weight 0 or less is never drawn), appends the row's
  // ID to `drawn` and pays the row's Item × Count (reason 132). kNoTicket when the player
  // holds no ticket, kNoSlot when no row has a positive weight; both change nothing.
  // kDrawn after the spins.
  int lottery(fish_space::logic_player* player, bool all, std::vector<int32_t>& drawn);

  // Draws of slot `id` since the start; 0 for an id without a counter.
  int32_t slot_count(int32_t id) const;

  // The server-wide counter that received item 155 raises by its count.
  void add_received_count(int32_t count) { received_ += count; }
  int32_t get_received_count() const { return received_; }

 private:
  std::array<int32_t, kCountedSlots> slotCounts{};
  int32_t received_ = 0;
};
