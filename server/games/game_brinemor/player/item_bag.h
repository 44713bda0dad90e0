// The player's item bag: the saved collection "items" of {"item_id", "item_count",
// "end_time"} in the player document, keyed by item id. Once the bag has its owner, an
// added or changed item is written at once; a write that fails marks the owner's "items"
// field so that the next store of the player writes the whole array. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/player/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class logic_player;

class logic_item : public row_object, public EnableObjPool<logic_item> {
 public:
  enum : std::size_t { item_id, item_count, end_time };
  logic_item();
};

class logic_item_bag : public row_container<logic_item>, public EnableObjPool<logic_item_bag> {
 public:
  logic_item_bag() : row_container<logic_item>("items", "item_id") {}

  // Binds the bag to its player and to the player's "items" field.
  void set_owner(logic_player* owner, field_base* items_field);
  // Bound while the owner has a host player with an id.
  bool is_bound() override;
  int32_t get_key_value() override;
  bson_doc get_owner_query() override;

  boost::shared_ptr<logic_item> find_item(int32_t id) const { return find(static_cast<uint32_t>(id)); }
  // The count held; 0 when absent.
  int32_t get_item_count(int32_t id) const;
  // The end time held (seconds); 0 when absent or without end.
  int64_t get_item_end_time(int32_t id) const;
  // Adds a positive count (a new item is made). 1 when done, -1 when no item could be made
  // or the count is not positive.
  int add_item(int32_t id, int32_t count);

 private:
  void store_item(const boost::shared_ptr<logic_item>& item, bool is_new);

  logic_player* owner_ = nullptr;
  field_base* items_field_ = nullptr;
};

}  // namespace fish_space
