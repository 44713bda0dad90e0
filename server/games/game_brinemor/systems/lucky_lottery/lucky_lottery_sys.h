// LuckyLotterySys: the server-wide system of the lucky wheel (type id 41), created by
// GlobalSysMgr::init. It draws the wheel's slots (rows of M_LuckTurnCFG) for the players'
// lucky-draw tickets, pays the slots drawn and counts the draws per slot; the lucky-wheel
// handler calls lottery. Every 60 s of heartbeats it writes the tickets received and the
// draws per slot to the day's "pumpWelFareLotter" counters and starts them again at 0.
// Host's calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game_brinemor/base/game_system.h"

class WeightRandom;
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

  // Seconds of heartbeats between two writes of the counters.
  static constexpr double kWriteSeconds = 60.0;

  // Result codes of lottery (e_msg_result_def).
  static constexpr int kDrawn = 1;
  static constexpr int kNoSlot = 2;
  static constexpr int kNoTicket = 86;

  // Sets the counters and the write accumulator to 0.
  void init() override;
  // Adds the elapsed seconds; once they reach kWriteSeconds (exactly 60.0 included),
  // writes the non-zero counters (nothing when all are 0), then sets the counters and the
  // accumulator to 0.
  void heartbeat(double elapsed) override;

  // Spins the wheel once (`all` false) or once per ticket held (`all` true), taking one
  // ticket for each spin as it is drawn. Every spin draws among the M_LuckTurnCFG rows present for IDs 1 to the
  // table's size, by Weight (a row of weight 0 or less is never drawn), appends the row's
  // ID to `drawn` and pays the row's Item × Count (reason 132). kNoTicket when the player
  // holds no ticket, kNoSlot when no row has a positive weight; both change nothing.
  // kDrawn after the spins; kNoSlot when a draw fails, with the spins before it drawn and
  // paid and the tickets of the spins not drawn kept.
  int lottery(fish_space::logic_player* player, bool all, std::vector<int32_t>& drawn);

  // Draws of slot `id` since the last write; 0 for an id without a counter.
  int32_t slot_count(int32_t id) const;

  // The tickets (item 155) received since the last write, raised by each receipt's count.
  void add_received_count(int32_t count) { received_ += count; }
  int32_t get_received_count() const { return received_; }

 protected:
  // The index the wheel draws for one spin; virtual so tests can script the draws.
  virtual int drawSlot(const WeightRandom& wheel);

 private:
  std::array<int32_t, kCountedSlots> slotCounts{};
  int32_t received_ = 0;
  double sinceWrite_ = 0.0;
};
