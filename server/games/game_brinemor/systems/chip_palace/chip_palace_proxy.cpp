/*
 * Describes the saved fields of a player's chip-palace record and routes the mode's gold calls to
 * the chip wallet. Loading sets the player id first, and the key query is built from that id.
 */
#include "game_brinemor/systems/chip_palace/chip_palace_proxy.h"

#include "game_brinemor/play/player_wallet.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"

namespace fish_space {

namespace {

const saved_row kExchangeRows[] = {
    {"exchangeId", e_field_int32, nullptr},
    {"count", e_field_int32, nullptr},
};

// The rows stand in the order of the record's enum, whose values are used as field indexes; a row
// added or moved here must be matched there.
const record_row kChipPalaceRows[] = {
    {"weekChip", e_field_int32},
    {"weekTime", e_field_time},
    {"todayExchangeCount", e_field_int32},
    {"nickName", e_field_string},
    {"iconCustom", e_field_int16},
    {"isRobot", e_field_bool},
    {"gender", e_field_int32},
    {"exchangeInfoList", e_field_array, nullptr, make_record_array<ChipExchangeArray>},
};

}  // namespace

ChipExchangeItem::ChipExchangeItem() : row_object(kExchangeRows, std::size(kExchangeRows)) {}

FishPlayerChipPalaceProxy::FishPlayerChipPalaceProxy()
    : match_record(tbl_brinemorChipPalacePlayer, kChipPalaceRows, std::size(kChipPalaceRows), false) {}

bool FishPlayerChipPalaceProxy::changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) {
  if (player) (void)play::wallet_of(*player).change_chip(static_cast<int32_t>(delta), reason, notify ? 1 : 0);
  // True also for a null player, where nothing is changed; the wallet's own result is not passed
  // on.
  return true;
}

int64_t FishPlayerChipPalaceProxy::getGold(logic_player* player) { return player ? play::wallet_of(*player).get_chip() : 0; }

bool FishPlayerChipPalaceProxy::store() {
  // The changed test comes first so that week chips just set to 0 still reach the database, while
  // an untouched record with none is skipped.
  if (!field(weekChip).is_changed() && get_int(weekChip) <= 0) return true;
  return match_record::store();
}

bool FishPlayerChipPalaceProxy::load(int32_t id) {
  playerId = id;
  return load_by_key();
}

bson_doc FishPlayerChipPalaceProxy::key_query() const { return bson_doc().add("playerId", static_cast<int>(playerId)); }

}  // namespace fish_space
