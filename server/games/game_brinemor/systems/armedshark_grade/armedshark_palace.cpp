// ArmedSharkGradeSys's palace actions: the key lottery and the bomb aircraft. Both refuse
// (2) until their settlements are written.
#include <cstdint>
#include <vector>

#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

namespace fish_armedshark_grade {

int ArmedSharkGradeSys::keyLottery(fish_space::logic_player*, int32_t, int32_t& gold) {
  gold = 0;
  return 2;
}

int ArmedSharkGradeSys::callBomb(fish_space::logic_player*, int32_t, int32_t, const std::vector<int32_t>&,
                                 SharkBombResult&) {
  return 2;
}

}  // namespace fish_armedshark_grade
