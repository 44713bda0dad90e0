// ArmedSharkGradeSys: the server-wide system of the armed-shark special rooms (type id 32), created by
// GlobalSysMgr::init. Host's calling thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game_brinemor/systems/game_system.h"

namespace fish_armedshark_grade {

class ArmedSharkGradeSys : public game_sys_base {
  GAME_SYS_TYPE(32)

 public:
  // The server-wide counters of received items 151, 152 and 153 (16 bits, wrapping).
  void add_received_item(std::size_t which, int32_t count) {
    received_[which] = static_cast<uint16_t>(received_[which] + count);
  }
  uint16_t get_received_item(std::size_t which) const { return received_[which]; }
  static constexpr std::size_t kReceivedKinds = 3;

 private:
  std::array<uint16_t, kReceivedKinds> received_{};
};

}  // namespace fish_armedshark_grade
