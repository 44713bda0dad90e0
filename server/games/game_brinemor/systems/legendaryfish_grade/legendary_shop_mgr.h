// LegendaryShopMgr: the per-player system of the player's legendary shop (type id 49),
// taken from its pool by create_player_systems. Its init declares "LegendaryShopCheck"
// (the two slots {"item_id", "shop_id", "received"}, written at once once the player's id
// is set) and "shopFlushTime" on the player document; its load, run once the player's
// stored document is read, sets that id. Host's calling thread only.
#pragma once

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class shop_check : public fish_space::row_object, public EnableObjPool<shop_check> {
 public:
  enum : std::size_t { item_id, shop_id, received };
  shop_check();
};

class legendary_shop_check_map : public fish_space::row_container<shop_check>,
                                 public EnableObjPool<legendary_shop_check_map> {
 public:
  legendary_shop_check_map() : fish_space::row_container<shop_check>("LegendaryShopCheck", "item_id") {}
  // The owner's player id; element changes are written at once from then on.
  void setOwnerId(int32_t player_id) { set_key_value(player_id); }
};

class LegendaryShopMgr : public game_sys_base, public EnableObjPool<LegendaryShopMgr>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(49)
 public:
  enum : std::size_t { LegendaryShopCheck, shopFlushTime };
  void init() override;
  // Gives the shop map the player's id as its owner key; true.
  bool load() override;
  // The shop map; null before init.
  legendary_shop_check_map* get_shop_map();
};
