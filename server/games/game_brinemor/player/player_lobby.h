// What a player asks of the lobby it entered: the host's texts and mail, the golden-fish
// lottery's prize index, the inner players' list and the dice game's winner lists. The lobby (logic_lobby) implements
// it; the player's item use, lottery and tick reach the lobby through nothing else.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"

class logic_lobby;
class room_lobby;

namespace fish_space {

class logic_player;

// One dice-game winner of a winner list.
struct dice_record {
  std::string nickname;
  uint32_t player_id = 0;
  int32_t value = 0;
};

class player_lobby {
 public:
  virtual ~player_lobby() = default;
  // The host's text for the key; null without the host's engine or a text for it.
  virtual const char* host_text(const std::string& key) = 0;
  // The host delivers a mail without attachments to the player; nothing without the
  // host's engine.
  virtual void send_player_mail(const std::string& title, const char* sender, const std::string& content,
                                player_id_t player_id) = 0;
  // The prize rows of the golden-fish lottery by star level.
  virtual const LuckyDrawStarIndex& lucky_draw_index() const = 0;
  // Whether the id is one of the lobby's inner players.
  virtual bool is_inside_player(player_id_t player_id) const = 0;
  // The dice winners: list 1 of the rooms of RoomType 3, list 0 of the others (any other
  // index is list 0), oldest first; a list keeps its last 15.
  virtual void add_dice_record(int list, uint32_t player_id, const std::string& nickname, int32_t value) = 0;
  virtual const std::deque<dice_record>& get_dice_records(int list) const = 0;
};

// The lobby's door (lobby/logic_lobby.cpp); null for no lobby.
player_lobby* lobby_door(logic_lobby* lobby);
// The same lobby as its rooms and tables see it (lobby/room_lobby.h, lobby/logic_lobby.cpp);
// null for no lobby.
room_lobby* room_lobby_door(logic_lobby* lobby);
// That door of the lobby a player entered through, for the room its table is in; null
// before the entry (player/player_doors.cpp).
room_lobby* room_lobby_of(const logic_player& player);

}  // namespace fish_space
