/*
 * Declares the saved fields of the red envelopes and sets a player's manager to its starting
 * state.
 */
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"

namespace {
using fish_space::saved_row;
// The order must match RedEnvelopeItem's enum, whose values index these rows.
const saved_row kItemRows[] = {
    {"roomid", e_field_int8, nullptr},
    {"geer", e_field_int8, nullptr},
    {"acc", e_field_int32, nullptr},
};
// Same order as RedEnvelopeMgr's enum.
const saved_row kEnvelopeRows[] = {
    {"redpacketCheck", e_field_map, fish_space::make_pooled_map<RedEnvelopeMap>},
    {"CurRedEnvelopeRoomIndex", e_field_int8, nullptr},
    {"CurRedEnvelopeGeer", e_field_int8, nullptr},
};
}  // namespace

RedEnvelopeItem::RedEnvelopeItem() : row_object(kItemRows, std::size(kItemRows)) {}

void RedEnvelopeMgr::init() {
  declare_on_player(*this, kEnvelopeRows, std::size(kEnvelopeRows));
  pendingAcc = 0;
  flushTimer = 0.0;
  takeEnvelopeRooms();
}
