// Saved objects whose fields come from a row list (document name, type code, and for a
// map field the container it holds): the elements of the player's saved collections
// (checks, items, turret and wing units, skills, shop slots, red envelopes) and the
// fields the per-player systems declare on the player document. One reader and writer
// per type code serves every list. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sshare/db/game_object.h"
#include "sshare/db/db_names.h"
#include "sshare/db/game_object_map.h"

namespace fish_space {

// One declared field. make_map is set for map fields (code 10) only.
struct saved_row {
  const char* name;
  int code;
  boost::shared_ptr<game_object_map> (*make_map)();
};

// The fields of `rows` declared on `owner`, one holder per row, in row order; a map row
// declares a new container made by its make_map.
std::vector<boost::shared_ptr<field_base>> declare_rows(game_object& owner, const saved_row* rows, std::size_t count);

// Generic access to a declared scalar field by its type code: integers, bools and times as
// 64-bit integers, doubles as doubles. Setting marks the field changed.
long long field_int(const field_base& field);
void set_field_int(field_base& field, long long value);
double field_double(const field_base& field);
void set_field_double(field_base& field, double value);
// The container held by a map field.
game_object_map* field_container(const field_base& field);

// A game_object whose fields are a row list; the first row is its id.
class row_object : public game_object {
 public:
  row_object(const saved_row* rows, std::size_t count) : rows_(rows), count_(count) { init_game_object(); }

  void init_game_object() override { fields_ = declare_rows(*this, rows_, count_); }
  uint32_t get_id() override { return static_cast<uint32_t>(get_int(0)); }

  long long get_int(std::size_t index) const { return field_int(*fields_.at(index)); }
  void set_int(std::size_t index, long long value) { set_field_int(*fields_.at(index), value); }
  game_object_map* get_map(std::size_t index) const { return field_container(*fields_.at(index)); }
  field_base& field(std::size_t index) { return *fields_.at(index); }

 private:
  const saved_row* rows_;
  std::size_t count_;
  std::vector<boost::shared_ptr<field_base>> fields_;
};

// A saved collection of one row_object kind inside the player document ("brinemor_player",
// key "player_id"). Element changes are written at once while the owner key value is set.
template <class Element>
class row_container : public game_object_container {
 public:
  row_container(const char* array_name, const char* id_name) : id_name_(id_name) {
    set_array_name(array_name);
    set_collection(tbl_brinemor_player);
    set_key_name(fld_player_id);
  }
  std::string get_id_name() override { return id_name_; }
  // A pooled element with its id set and marked changed.
  boost::shared_ptr<game_object> create_game_object(int32_t id) override {
    boost::shared_ptr<Element> element = Element::create();
    if (element) element->set_int(0, id);
    return element;
  }
  boost::shared_ptr<Element> find(uint32_t id) const { return boost::static_pointer_cast<Element>(find_obj(id)); }
  // The element under id, not shared; null when absent.
  Element* peek(uint32_t id) const { return static_cast<Element*>(peek_obj(id)); }

 private:
  std::string id_name_;
};

}  // namespace fish_space
