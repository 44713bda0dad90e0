// The per-player systems that keep fields in the player document. Each declares its
// fields in its init hook, which the player's registry runs (in type-id order) before the
// player declares its own, so the systems' fields lead the document. Their behaviour
// beyond these fields belongs to the systems' own rooms. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

#include "game_brinemor/player/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_sys_base.h"

namespace fish_space {

// The fields a system declared on its player's document, by the index of its row list.
class player_document_fields {
 public:
  field_base& field(std::size_t index) { return *fields_.at(index); }
  std::size_t field_count() const { return fields_.size(); }

 protected:
  // Declares the rows on the document of the system's player; nothing without a player.
  void declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count);

 private:
  std::vector<boost::shared_ptr<field_base>> fields_;
};

}  // namespace fish_space

// One room's red-envelope progress: {"roomid", "geer", "acc"}.
class RedEnvelopeItem : public fish_space::row_object, public EnableObjPool<RedEnvelopeItem> {
 public:
  enum : std::size_t { roomid, geer, acc };
  RedEnvelopeItem();
};
// Its owner key is never set: changes reach the document with the player's store.
class RedEnvelopeMap : public fish_space::row_container<RedEnvelopeItem>, public EnableObjPool<RedEnvelopeMap> {
 public:
  RedEnvelopeMap() : fish_space::row_container<RedEnvelopeItem>("redpacketCheck", "roomid") {}
};

// One shop slot of the legendary shop: {"item_id" (slot), "shop_id", "received"}.
class shop_check : public fish_space::row_object, public EnableObjPool<shop_check> {
 public:
  enum : std::size_t { item_id, shop_id, received };
  shop_check();
};
class legendary_shop_check_map : public fish_space::row_container<shop_check>, public EnableObjPool<legendary_shop_check_map> {
 public:
  legendary_shop_check_map() : fish_space::row_container<shop_check>("LegendaryShopCheck", "item_id") {}
  // The owner's player id; element changes are written at once from then on.
  void setOwnerId(int32_t player_id) { set_key_value(player_id); }
};

// Alms: "hasReceiveAlmsCount", "recvBenefitTime", "LastRecvBenefitDateTime".
class BenefitsMgr : public EnableObjPool<BenefitsMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(7)
 public:
  enum : std::size_t { hasReceiveAlmsCount, recvBenefitTime, LastRecvBenefitDateTime };
  void init() override;
};

// Room weight gears: "DailyOutlay" and the nine gift and new-player counters.
class RoomWeightMgr : public EnableObjPool<RoomWeightMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(8)
 public:
  enum : std::size_t { DailyOutlay };
  void init() override;
};

// The golden-fish lottery: "goldfishkillcount", "lotteryPool", "m_lotteryCount",
// "lotteryValuePool".
class PlayerLottery : public game_sys_base, public EnableObjPool<PlayerLottery>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(35)
 public:
  enum : std::size_t { goldfishkillcount, lotteryPool, m_lotteryCount, lotteryValuePool };
  void init() override;
};

// Red envelopes: "redpacketCheck" (a RedEnvelopeMap), "CurRedEnvelopeRoomIndex",
// "CurRedEnvelopeGeer".
class RedEnvelopeMgr : public EnableObjPool<RedEnvelopeMgr>, public game_sys_base, public fish_space::player_document_fields {
  GAME_SYS_TYPE(43)
 public:
  enum : std::size_t { redpacketCheck, CurRedEnvelopeRoomIndex, CurRedEnvelopeGeer };
  void init() override;
};

// The legendary shop: "LegendaryShopCheck" (its legendary_shop_check_map) and
// "shopFlushTime".
class LegendaryShopMgr : public game_sys_base, public EnableObjPool<LegendaryShopMgr>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(49)
 public:
  enum : std::size_t { LegendaryShopCheck, shopFlushTime };
  void init() override;
  // The shop map, null before init.
  legendary_shop_check_map* get_shop_map();
};

