// The rules of the giant-shark room (RoomID 6): the start-up's binding step declares the
// system's jackpot on the room's document (ArmedSharkGradeSys::bindRoomJackpot), and the
// room shows that jackpot. Registered by ArmedSharkGradeSys::init; the rules keep nothing
// and ask the system when called. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/play/room_rules.h"

namespace fish_armedshark_grade {

class shark_room_rules final : public play::room_rules {
 public:
  void bind_room(play::room_binding& room) const override;
  // The system's jackpot; 0 without the system.
  int64_t jackpot(int32_t room_id) const override;
};

}  // namespace fish_armedshark_grade
