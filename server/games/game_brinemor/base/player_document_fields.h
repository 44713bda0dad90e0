// What a per-player system keeps of the fields it declares on its player's document: the
// holders by the index of its row list. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/module/game_sys_base.h"

namespace fish_space {

class player_document_fields {
 public:
  field_base& field(std::size_t index) { return *fields_.at(index); }
  std::size_t field_count() const { return fields_.size(); }

 protected:
  // Declares the rows on the document of the system's player; nothing while the system
  // is not registered with a player.
  void declare_on_player(game_sys_base& sys, const saved_row* rows, std::size_t count);

 private:
  std::vector<boost::shared_ptr<field_base>> fields_;
};

// A map field's container, made from its class's pool.
template <class Map>
boost::shared_ptr<game_object_map> make_pooled_map() {
  return Map::create();
}

}  // namespace fish_space
