#include "game_brinemor/player/item_bag.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

namespace {
const saved_row kItemRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"item_count", e_field_int32, nullptr},
    {"end_time", e_field_time, nullptr},
};
}  // namespace

logic_item::logic_item() : row_object(kItemRows, std::size(kItemRows)) {}

void logic_item_bag::set_owner(logic_player* owner, field_base* items_field) {
  owner_ = owner;
  items_field_ = items_field;
}

bool logic_item_bag::is_bound() { return get_key_value() != 0; }

int32_t logic_item_bag::get_key_value() {
  return owner_ && owner_->get_player() ? static_cast<int32_t>(owner_->get_player_id()) : 0;
}

bson_doc logic_item_bag::get_owner_query() { return bson_doc().add(get_key_name(), static_cast<int>(get_key_value())); }

int32_t logic_item_bag::get_item_count(int32_t id) const {
  boost::shared_ptr<logic_item> item = find_item(id);
  return item ? static_cast<int32_t>(item->get_int(logic_item::item_count)) : 0;
}

int64_t logic_item_bag::get_item_end_time(int32_t id) const {
  boost::shared_ptr<logic_item> item = find_item(id);
  return item ? item->get_int(logic_item::end_time) : 0;
}

int logic_item_bag::add_item(int32_t id, int32_t count) {
  if (count <= 0) return -1;
  if (boost::shared_ptr<logic_item> item = find_item(id)) {
    item->set_int(logic_item::item_count, item->get_int(logic_item::item_count) + count);
    store_item(item, false);
    return 1;
  }
  boost::shared_ptr<logic_item> item = boost::static_pointer_cast<logic_item>(create_game_object(id));
  if (!item) return -1;
  item->set_int(logic_item::item_count, count);
  (void)add_obj(item);
  store_item(item, true);
  return 1;
}

void logic_item_bag::store_item(const boost::shared_ptr<logic_item>& item, bool is_new) {
  const bool written = is_new ? push_object(item) : set_object(item);
  if (!written && items_field_) items_field_->set_changed(true);
}

}  // namespace fish_space
