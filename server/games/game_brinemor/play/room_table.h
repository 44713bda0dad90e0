// What a room asks of one of its tables. logic_table implements it; the room owns its
// tables through this door and a factory hands them to the room at construction.
// Host's calling thread only.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

class room_player;
class table_room;

class room_table {
 public:
  virtual ~room_table() = default;
  virtual bool has_free_seat() const = 0;
  // Seats the player; 1 on success, another e_msg_result_def value on refusal. The table
  // tells the room (table_room::leave_table) when the player leaves its seat.
  virtual int enter_table(room_player& player, uint8_t flag) = 0;
  virtual void heartbeat(double elapsed) = 0;
  // Module exit: the table's scene and fish go, the table stores itself.
  virtual void release() = 0;
  virtual void bc_change_jackpot(int64_t jackpot) = 0;
  // The seated players' pool factors (the room's recompute): kind 2 resets "ModeFixRate",
  // any other kind the big-pool factor, its bullet count and "EarnRateState".
  virtual void reset_fix_rates(int32_t kind) = 0;
  // percent × 0.01 (single precision): mode 1 into "BigPoolFixRate" with state and a
  // non-zero bullet count, any other mode into "ModeFixRate".
  virtual void set_fix_rates(int32_t percent, int32_t state, int32_t mode, int32_t bullet_count) = 0;
  // Sends the boss information (16192) to every seated player at once.
  virtual void bc_boss_info() = 0;
  // The room rebuilt its spawn rows or the fish tables were reloaded.
  virtual void reload_cfg() {}
};

// Makes the table `table_id` of `room`; empty when none can be made.
using room_table_factory = boost::function<boost::shared_ptr<room_table>(uint16_t table_id, table_room& room)>;
