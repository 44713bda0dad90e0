// LegendaryShopMgr: the per-player system of the legendary shop (type id 49), taken from
// its pool by create_player_systems. Two slots, each showing one offer of
// Fish_JuKunShopCFG drawn by card grade (Fish_JuKunCardCFG) and then by offer weight,
// bought with kun coins (item 93). Its init declares "LegendaryShopCheck" (the slots
// {"item_id", "shop_id", "received"}, written at once once the player's id is set: a new
// slot is pushed, a changed one set in place) and "shopFlushTime" (when the next free
// refresh is allowed; the room's system keeps it) on the player document; its load, run
// once the stored document is read (create_new for a new player), sets that id. The
// slots are emptied at midnight. Host's calling thread only.
#pragma once

#include <cstdint>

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

  // The slot's offer id; 0 when the slot is absent.
  int32_t getShopId(int32_t slot) const;
  // The slot's bought flag; false when the slot is absent.
  bool getReceived(int32_t slot) const;
  // Sets the flag of a present slot and writes it; false when the slot is absent.
  bool setReceived(int32_t slot, bool flag);
  // The slot shows the offer, not bought: a present slot is written in place, an absent
  // one made and pushed.
  void setSlot(int32_t slot, int32_t shop_id);
};

class LegendaryShopMgr : public game_sys_base, public EnableObjPool<LegendaryShopMgr>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(49)
 public:
  enum : std::size_t { LegendaryShopCheck, shopFlushTime };
  static constexpr int32_t kSlots = 2;
  static constexpr int32_t kKunCoin = 93;
  static constexpr int32_t kReasonShop = 133;

  void init() override;
  // Gives the shop map the player's id as its owner key; true.
  bool load() override;
  // The same for a new player, whose document has just been written whole.
  void create_new() override { (void)load(); }
  // Empties the shop: every slot removed, the field marked so that the next store writes
  // an empty array.
  void on_new_day() override;

  // Buys the slot's offer with NeedKunCoin kun coins (reason 133), pays ShopItem ×
  // ShopNumber and sets the slot bought; the room's "coinIncome" grows by the price.
  // 1 bought; 2 no such slot or offer; 86 too few kun coins. A refusal changes nothing.
  int buyItem(int32_t slot);
  // Draws new offers for both slots: type 0 the first filling, 1 the free refresh, 2 the
  // diamond refresh, 3 the token refresh, which puts a grade-3 offer into a slot drawn
  // at random. Slot 2 never shows slot 1's offer; a grade without an offer of weight
  // leaves its slot at offer 0. The caller checks and charges. 1.
  int flushShop(int32_t type);
  // The slot's offer id; 0 when the slot is absent.
  int32_t getShopCheck(int32_t slot);
  // The slot's bought flag; an absent slot is made empty, pushed and not bought.
  bool isReceived(int32_t slot);
  // When the next free refresh is allowed (seconds).
  int64_t get_flush_time();
  void set_flush_time(int64_t when);

  // The shop map; null before init.
  legendary_shop_check_map* get_shop_map();

 private:
  // The card grade drawn by Fish_JuKunCardCFG's weights; 0 when none has weight.
  static int32_t draw_grade();
  // An offer of the grade by weight, leaving out `taken`; 0 when none has weight.
  static int32_t draw_offer(int32_t grade, int32_t taken);
  void mark_slots_changed();
};
