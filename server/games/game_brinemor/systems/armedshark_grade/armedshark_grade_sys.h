// ArmedSharkGradeSys: the server-wide system of the armed-shark special rooms (type id 32), created by
// GlobalSysMgr::init; its init subscribes the players' energy drops, which it records.
// Host's calling thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"

namespace fish_armedshark_grade {

class ArmedSharkGradeSys : public game_sys_base {
  GAME_SYS_TYPE(32)

 public:
  void init() override;

  // The server-wide counters of received items 151, 152 and 153 (16 bits, wrapping).
  void add_received_item(std::size_t which, int32_t count) {
    received_[which] = static_cast<uint16_t>(received_[which] + count);
  }
  uint16_t get_received_item(std::size_t which) const { return received_[which]; }
  static constexpr std::size_t kReceivedKinds = 3;

 private:
  void on_energy_drop(play::shark_energy_dropped& drop);

  std::array<uint16_t, kReceivedKinds> received_{};
  play::subscriptions subscriptions_;
};

}  // namespace fish_armedshark_grade
