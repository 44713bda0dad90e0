// FishPlayerChipPalaceProxy: the mode proxy of a player in the chip palace (rooms of
// RoomType 2), where chips are the currency of play, and the player's saved chip-palace
// record (collection "brinemorChipPalacePlayer", keyed by "playerId"). ChipPalaceSys makes
// it from its pool with createProxy (kind 1), loads it, copies the player's facts into it
// and hands it to the player on entry. A record is saved only while it has week chips or
// its "weekChip" has just changed. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/saved_rows.h"
#include "game_brinemor/systems/match_record.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class ChipExchangeItem : public row_object, public EnableObjPool<ChipExchangeItem> {
 public:
  enum : std::size_t { exchangeId, count };
  ChipExchangeItem();
};

// The exchanges made, in the order they were first made; written only inside the record.
class ChipExchangeArray : public game_object_array, public EnableObjPool<ChipExchangeArray> {
 public:
  std::string get_array_name() override { return "exchangeInfoList"; }
  std::string get_id_name() override { return "exchangeId"; }
  boost::shared_ptr<game_object> create_game_object(int32_t) override { return ChipExchangeItem::create(); }
};

class FishPlayerChipPalaceProxy : public match_record, public EnableObjPool<FishPlayerChipPalaceProxy> {
 public:
  enum : std::size_t { weekChip, weekTime, todayExchangeCount, nickName, iconCustom, isRobot, gender,
                       exchangeInfoList };

  FishPlayerChipPalaceProxy();

  // logic_player::change_chip with the low 32 bits of delta; true.
  bool changeGold(logic_player* player, int64_t delta, int32_t reason, bool notify) override;
  // The player's chip cache.
  int64_t getGold(logic_player* player) override;
  // Nothing while "weekChip" is unchanged and not above 0; else the changed fields.
  bool store() override;

  // Reads the record of the player ("playerId" := id); false (record unchanged) when none
  // is stored or the read fails.
  [[nodiscard]] bool load(int32_t id);
  // The record is the player id's ("playerId" := id), before its stored document is read.
  void keyed(int32_t id) { playerId = id; }

  ChipExchangeArray& exchanges() const { return list<ChipExchangeArray>(exchangeInfoList); }

 protected:
  bson_doc key_query() const override;
};

}  // namespace fish_space
